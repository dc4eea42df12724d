// Writing a file so that its path never holds a half-written version: the data goes to a
// temporary file, and only once it is complete does it take the target's place, by a rename
// or, where a rename would lose what the target keeps (its owner or group, its other hard
// links) or is not allowed, by a copy into the target. Symbolic links are followed; a
// device, FIFO or socket is written straight into, since renaming over it would destroy it.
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

  /** Symbolic links followed; up to a link the kernel makes for an open file
   *  (/dev/stdout, /dev/fd/N, /proc/self/fd/N), which names no place to rename over: then the
   *  path as given, which the kernel resolves. */
  std::string path;
  Kind kind = Kind::kAbsent;
  mode_t mode = 0; // permission bits of an existing target
  uid_t owner = 0;
  gid_t group = 0;
  nlink_t links = 1;
  bool openFile = false; // reached through a kernel's link to an open file
  int descriptor = -1;   // auhost's own descriptor that such a link leads to, when kOther
};

/** `path` with its symbolic links followed, and what is there. A link to nothing leads to a
 *  new file where it points. Throws Error for a loop of links. [host-thread] */
WriteTarget resolveWriteTarget(const std::string& path);

/** What a failed write(2) says: the system's text, and for EPIPE that the reader left.
 *  [any-thread] */
std::string writeFailureText(int error);

/** Writes all of `size` bytes to `fd`, again after an interruption. Returns 0, or the error.
 *  [any-thread] */
int writeAll(int fd, const void* bytes, size_t size);

/** The folder for auhost's temporary files: $TMPDIR, else /tmp. [any-thread] */
std::string temporaryFolder();

/** One file being written, through a temporary file for a regular (or new) target, or
 *  straight into a device, FIFO or socket. [host-thread, one at a time] */
class AtomicFile
{
public:
  /** Follows `target`'s links and decides, before anything is written, how the target will
   *  be written; for a regular or new target it makes the temporary file (empty). Throws
   *  Error for a file this user may not write (it is left as it is) or a folder that takes
   *  no new file. While it lives, a signal whose default action ends auhost removes the
   *  temporary file before ending it as the signal would have, and SIGPIPE and SIGXFSZ are
   *  ignored, so that a write to a reader that left or past the file size limit fails and
   *  is reported instead. */
  explicit AtomicFile(std::string target);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  /** The file to write to: the temporary file, or the target itself when direct(). */
  const std::string& path() const { return road_ == Road::kDirect ? target_.path : temp_; }

  /** Writes go straight into the target (a device, FIFO or socket). */
  bool direct() const { return road_ == Road::kDirect; }

  /** Opens path() for writing: the temporary file emptied, the target without creating or
   *  truncating it (a FIFO waits here for its reader). Returns the descriptor, which the
   *  caller closes. Throws Error. */
  int openForWriting() const;

  /** Puts the complete temporary file in the target's place: renamed over it, with the
   *  replaced file's permissions or a new file's, or copied into it. Nothing to do when
   *  direct(). Throws Error; should the copy fail once it has begun, the target is left
   *  incomplete and the temporary file is kept, as the message says. */
  void commit();

private:
  enum class Road
  {
    kDirect,  // into the target as it is
    kRename,  // the temporary file renamed over the target
    kInPlace, // the temporary file copied into the target, which keeps owner, mode and links
  };

  void makeTemporary(bool inPlace);
  void copyIntoTarget();
  void release();

  std::string given_; // as the user named it, for messages
  WriteTarget target_;
  Road road_ = Road::kDirect;
  std::string temp_;
  int slot_ = -1;          // the signal handler's record of temp_
  bool released_ = false;  // signals and the temporary file given back
  bool committed_ = false; // temp_ is gone into the target
  bool kept_ = false;      // temp_ holds the only whole copy and stays
};

/** Writes `bytes` to `target` through an AtomicFile. Throws Error. */
void writeFileAtomically(const std::string& target, const std::string& bytes);

} // namespace auhost
