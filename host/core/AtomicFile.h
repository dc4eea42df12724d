// Writing a file so that its path never holds a half-written version: the data goes to a
// temporary file in the same folder, renamed over the target only once it is complete.
// Symbolic links are followed (the file they lead to is replaced); a device or a FIFO is
// written straight into, since renaming over it would destroy it.
#pragma once

#include <string>
#include <sys/types.h>

namespace auhost
{

/** What writing to a path lands on. */
struct WriteTarget
{
  enum class Kind
  {
    kAbsent,  // nothing there yet: a new file
    kRegular, // an existing file, replaced
    kFolder,
    kOther, // a device, a FIFO, a socket: written into, never replaced
  };

  std::string path; // symbolic links followed
  Kind kind = Kind::kAbsent;
  mode_t mode = 0; // permission bits of an existing target
  uid_t owner = 0;
  gid_t group = 0;
};

/** `path` with its symbolic links followed, and what is there. A link to nothing leads to a
 *  new file where it points. Throws Error for a loop of links. [host-thread] */
WriteTarget resolveWriteTarget(const std::string& path);

/** What a failed write(2) says: the system's text, and for EPIPE that the reader left.
 *  [any-thread] */
std::string writeFailureText(int error);

/** One file being written, through a temporary file beside a regular (or new) target, or
 *  straight into a device or FIFO. [host-thread, one at a time] */
class AtomicFile
{
public:
  /** Follows `target`'s links. For a regular or new target it makes the temporary file (empty)
   *  beside it. Throws Error for a file that no one may write (it is left as it is) or a
   *  folder that takes no new file. While it lives, a signal whose default action ends auhost removes the
   *  temporary file before ending it as the signal would have, and SIGPIPE and SIGXFSZ are
   *  ignored, so that a write to a reader that left or past the file size limit fails and
   *  is reported instead. */
  explicit AtomicFile(std::string target);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  /** The file to write to: the temporary file, or the target itself when direct(). */
  const std::string& path() const { return road_ == Road::kDirect ? target_.path : temp_; }

  /** Writes go straight into the target (a device or FIFO). */
  bool direct() const { return road_ == Road::kDirect; }

  /** Opens path() for writing: the temporary file emptied, the target without creating or
   *  truncating it (a FIFO waits here for its reader). Returns the descriptor, which the
   *  caller closes. Throws Error. */
  int openForWriting() const;

  /** Renames the temporary file over the target, with the replaced file's permissions (and
   *  owner, where the system permits) or a new file's. Nothing to do when direct(). Throws
   *  Error. */
  void commit();

private:
  enum class Road
  {
    kDirect, // into the target as it is
    kRename, // the temporary file renamed over the target
  };

  void makeTemporary();
  void release();

  std::string given_; // as the user named it, for messages
  WriteTarget target_;
  Road road_ = Road::kDirect;
  std::string temp_;
  int slot_ = -1;          // the signal handler's record of temp_
  bool released_ = false;  // signals and the temporary file given back
  bool committed_ = false; // temp_ is gone into the target
};

/** Writes `bytes` to `target` through an AtomicFile. Throws Error. */
void writeFileAtomically(const std::string& target, const std::string& bytes);

} // namespace auhost
