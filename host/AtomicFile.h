// Writing a file so that its path never holds a half-written version: the data goes to a
// temporary file in the same folder, renamed over the target only once it is complete.
#pragma once

#include <string>

namespace auhost
{

/** A temporary file beside `target`; commit() renames it to `target`, and a destructor
 *  without commit() removes it, leaving whatever `target` held before. */
class AtomicFile
{
public:
  explicit AtomicFile(std::string target);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  /** The temporary file to write to (it exists, empty). */
  const std::string& path() const { return temp_; }

  /** Gives the file the permissions a new file gets and renames it to the target. Throws Error. */
  void commit();

private:
  std::string target_;
  std::string temp_;
  bool committed_ = false;
};

/** Writes `bytes` to `target` through an AtomicFile. Throws Error. */
void writeFileAtomically(const std::string& target, const std::string& bytes);

} // namespace auhost
