// The parameters as the unit declares them (its parameter list and each one's info), read once
// for the checks that try many values on them.
#pragma once

#include <vector>

#include "core/Instance.h"

namespace auhost::validate
{

/** The declared parameters in the list's order. Made on a host thread; once made, its
 *  methods allocate nothing and may be called on a render thread. [any-thread] */
class DeclaredParameters
{
public:
  DeclaredParameters() = default;
  explicit DeclaredParameters(std::vector<ParameterInfo> list);

  const std::vector<ParameterInfo>& list() const noexcept { return list_; }
  size_t size() const noexcept { return list_.size(); }
  bool empty() const noexcept { return list_.empty(); }
  const ParameterInfo& operator[](size_t index) const noexcept { return list_[index]; }

  /** The position of the parameter `id` in the list, or -1 for an id the list lacks. */
  long indexOf(AudioUnitParameterID id) const noexcept;
  /** An id the list lacks: one past the largest it holds. */
  AudioUnitParameterID unlisted() const noexcept { return unlisted_; }

  /** Whether the parameter at `index` takes whole numbers only (indexed or boolean). */
  bool integer(size_t index) const noexcept;
  /** The parameter's range in double precision: the shortest decimals that its declared 32-bit
   *  ends round from (0.7, not 0.699999988), as a unit that holds its values in doubles has it. */
  double exactMin(size_t index) const noexcept { return exact_[index].min; }
  double exactMax(size_t index) const noexcept { return exact_[index].max; }
  /** A finite value as such a unit stores it: whole numbers rounded half away from zero, then
   *  clamped into the exact range. */
  double fitted(size_t index, double v) const noexcept;
  /** Whether `v` is a number within the declared range of the parameter `id`. */
  bool inRange(AudioUnitParameterID id, Float32 v) const noexcept;

private:
  struct Exact
  {
    double min, max;
  };
  std::vector<ParameterInfo> list_;
  std::vector<Exact> exact_;
  AudioUnitParameterID unlisted_ = 0;
};

} // namespace auhost::validate
