/*
 * Turns the parameters a unit declares into quick lookups, working out the double-precision ends
 * and the unused id once in the constructor, so that the query methods only read what it stored.
 */
#include "validate/DeclaredParameters.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace auhost::validate
{

namespace
{

// Printing without a precision gives the fewest digits that still read back as the same float.
double shortestDecimal(Float32 v)
{
  char text[32];
  const auto written = std::to_chars(text, text + sizeof(text), v);
  double d = v;
  std::from_chars(text, written.ptr, d);
  return d;
}

} // namespace

DeclaredParameters::DeclaredParameters(std::vector<ParameterInfo> list)
  : list_(std::move(list))
{
  for (const ParameterInfo& p : list_)
  {
    exact_.push_back({shortestDecimal(p.min), shortestDecimal(p.max)});
    unlisted_ = std::max(unlisted_, p.id + 1);
  }
}

long DeclaredParameters::indexOf(AudioUnitParameterID id) const noexcept
{
  // Ids that equal their positions are found at once; with ids 10 and 20, id 20 is past the size
  // and the scan finds position 1.
  if (id < list_.size() && list_[id].id == id)
    return static_cast<long>(id);
  for (size_t i = 0; i < list_.size(); ++i)
    if (list_[i].id == id)
      return static_cast<long>(i);
  return -1;
}

bool DeclaredParameters::integer(size_t index) const noexcept
{
  const AudioUnitParameterUnit unit = list_[index].unit;
  return unit == kAudioUnitParameterUnit_Indexed || unit == kAudioUnitParameterUnit_Boolean;
}

double DeclaredParameters::fitted(size_t index, double v) const noexcept
{
  // Rounding comes first: in a range of 0 to 3, 3.6 becomes 4 and then 3.
  if (integer(index))
    v = std::round(v);
  if (v < exact_[index].min)
    v = exact_[index].min;
  if (v > exact_[index].max)
    v = exact_[index].max;
  return v;
}

bool DeclaredParameters::inRange(AudioUnitParameterID id, Float32 v) const noexcept
{
  const long i = indexOf(id);
  // A NaN fails both comparisons, so it counts as out of range.
  return i >= 0 && v >= list_[static_cast<size_t>(i)].min && v <= list_[static_cast<size_t>(i)].max;
}

} // namespace auhost::validate
