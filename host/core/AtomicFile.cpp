#include "core/AtomicFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <linux/magic.h>
#include <pwd.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

#include "core/Errors.h"

namespace auhost
{

namespace
{

std::string systemError(const std::string& what, const std::string& path, int error = errno)
{
  return what + " " + path + ": " + std::strerror(error);
}

std::string octal(mode_t mode)
{
  char text[8];
  std::snprintf(text, sizeof(text), "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

std::string userName(uid_t uid)
{
  const passwd* entry = getpwuid(uid);
  return entry ? entry->pw_name : std::to_string(uid);
}

std::string groupName(gid_t gid)
{
  const group* entry = getgrgid(gid);
  return entry ? entry->gr_name : std::to_string(gid);
}

// ---- signals

// The temporary files a signal must remove. A signal handler can reach nothing but globals,
// so the paths are copied here, whole, before a slot is armed; the handler only reads them.
constexpr int kSlots = 4;

struct TempSlot
{
  std::atomic<bool> armed{false};
  char path[PATH_MAX] = {};
};

TempSlot gSlots[kSlots];
// Touched only with the signals blocked, on the thread that writes files.
int gUsers = 0; // live AtomicFiles
struct sigaction gPrevious[NSIG];
bool gTaken[NSIG] = {};

static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler reads the slots");

// The signals whose default action ends the process and that can be caught, the real-time
// ones too. SIGPIPE and SIGXFSZ are not among them: they are ignored instead, so that a write
// fails with EPIPE or EFBIG and is reported.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                                  SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT,
                                  SIGXCPU, SIGSYS,  SIGVTALRM, SIGPROF, SIGIO,   SIGPWR};
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};

template <class F>
void forEachEndingSignal(F f)
{
  for (int s : kEndingSignals)
    f(s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
    f(s);
}

sigset_t endingSignals()
{
  sigset_t set;
  sigemptyset(&set);
  forEachEndingSignal([&set](int s) { sigaddset(&set, s); });
  return set;
}

extern "C" void removeTempFilesAndReraise(int signal)
{
  for (TempSlot& slot : gSlots)
    if (slot.armed.load(std::memory_order_acquire))
      unlink(slot.path);
  struct sigaction fallback
  {
  };
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
}

/** Blocks the ending signals on this thread for the scope's length. */
class SignalsBlocked
{
public:
  SignalsBlocked()
  {
    const sigset_t set = endingSignals();
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
  sigset_t previous_;
};

/** The first live AtomicFile installs the handler and ignores SIGPIPE and SIGXFSZ; the last
 *  puts the previous dispositions back. Only a signal at its default action is taken: one
 *  that someone handles or ignores is left to them. Call with the signals blocked. */
void installHandlers()
{
  if (gUsers++ > 0)
    return;
  struct sigaction action
  {
  };
  action.sa_handler = &removeTempFilesAndReraise;
  action.sa_mask = endingSignals();
  struct sigaction ignore
  {
  };
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  auto take = [](int s, const struct sigaction& with) {
    struct sigaction current
    {
    };
    sigaction(s, nullptr, &current);
    gTaken[s] = (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
    if (gTaken[s])
      sigaction(s, &with, &gPrevious[s]);
  };
  forEachEndingSignal([&](int s) { take(s, action); });
  for (int s : kIgnoredSignals)
    take(s, ignore);
}

void restoreHandlers()
{
  if (--gUsers > 0)
    return;
  for (int s = 1; s < NSIG; ++s)
    if (gTaken[s])
    {
      sigaction(s, &gPrevious[s], nullptr);
      gTaken[s] = false;
    }
}

// ---- paths

std::string folderOf(const std::string& path)
{
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

/** A link in /proc, where the kernel's links to open files live (/dev/stdout and /dev/fd lead
 *  there): what it says is no path to rename over, and it may name no path at all
 *  ("pipe:[1234]"). */
bool isKernelLink(const std::string& link)
{
  const std::string folder = folderOf(link);
  struct statfs fs
  {
  };
  return statfs(folder.empty() ? "." : folder.c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

/** The descriptor of auhost's own that the kernel's link `link` (".../fd/N") leads to, if it
 *  is `behind`; else -1. */
int ownDescriptor(const std::string& link, const struct stat& behind)
{
  const std::string name = nameOf(link);
  int fd = -1;
  const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), fd);
  struct stat st;
  if (ec != std::errc() || end != name.data() + name.size() || fd < 0 || fstat(fd, &st) != 0 ||
      st.st_dev != behind.st_dev || st.st_ino != behind.st_ino)
    return -1;
  return fd;
}

void describe(WriteTarget& target, const struct stat& st)
{
  target.kind = S_ISREG(st.st_mode)   ? WriteTarget::Kind::kRegular
                : S_ISDIR(st.st_mode) ? WriteTarget::Kind::kFolder
                                      : WriteTarget::Kind::kOther;
  target.mode = st.st_mode & 07777;
  target.owner = st.st_uid;
  target.group = st.st_gid;
  target.links = st.st_nlink;
}

/** Whether a sticky `folder` keeps this user from renaming over or removing a file of
 *  `owner`'s: only the owner of either (or root) may. */
bool stickyForbids(const std::string& folder, uid_t owner)
{
  struct stat st;
  const uid_t self = geteuid();
  return stat(folder.empty() ? "." : folder.c_str(), &st) == 0 && (st.st_mode & S_ISVTX) != 0 && self != 0 &&
         self != st.st_uid && self != owner;
}

/** Makes the empty private file "<folder>.<name>.auhost-XXXXXX", `name` cut short where the
 *  whole would be longer than the folder's longest file name (or the path than PATH_MAX), and
 *  records it in `slot`. Returns its path, or "" with errno set. Call with the signals
 *  blocked. */
std::string makeTempFile(const std::string& folder, const std::string& name, int slot)
{
  constexpr std::string_view kSuffix = ".auhost-XXXXXX";
  long nameMax = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  if (nameMax <= 0)
    nameMax = NAME_MAX;
  const size_t room =
    folder.size() < PATH_MAX ? std::min<size_t>(static_cast<size_t>(nameMax), PATH_MAX - 1 - folder.size()) : 0;
  if (room < 1 + kSuffix.size())
  {
    errno = ENAMETOOLONG;
    return {};
  }
  size_t keep = std::min(name.size(), room - 1 - kSuffix.size());
  while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
    --keep; // never half a UTF-8 character
  std::string path = folder + "." + name.substr(0, keep);
  path += kSuffix;
  const int fd = mkstemp(path.data());
  if (fd < 0)
    return {};
  close(fd);
  if (slot >= 0)
  {
    std::memcpy(gSlots[slot].path, path.c_str(), path.size() + 1);
    gSlots[slot].armed.store(true, std::memory_order_release);
  }
  return path;
}

} // namespace

int writeAll(int fd, const void* bytes, size_t size)
{
  const auto* p = static_cast<const char*>(bytes);
  while (size > 0)
  {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return n < 0 ? errno : EIO;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

std::string temporaryFolder()
{
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? dir : "/tmp";
}

WriteTarget resolveWriteTarget(const std::string& path)
{
  constexpr int kMaxLinks = 40; // as the kernel's own limit
  WriteTarget target;
  target.path = path;
  for (int hops = 0;; ++hops)
  {
    struct stat st;
    if (lstat(target.path.c_str(), &st) != 0)
      return target; // nothing there (or nothing we may see): writing will tell
    if (S_ISLNK(st.st_mode) && isKernelLink(target.path))
    {
      struct stat behind;
      if (stat(target.path.c_str(), &behind) != 0)
        return target;
      describe(target, behind);
      target.openFile = true;
      if (target.kind == WriteTarget::Kind::kOther)
        target.descriptor = ownDescriptor(target.path, behind);
      target.path = path;
      return target;
    }
    if (!S_ISLNK(st.st_mode))
    {
      describe(target, st);
      return target;
    }
    if (hops == kMaxLinks)
      throw Error("cannot write " + path + ": too many levels of symbolic links");
    std::vector<char> link(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    const ssize_t n = readlink(target.path.c_str(), link.data(), link.size());
    if (n < 0 || static_cast<size_t>(n) >= link.size())
      throw Error(systemError("cannot follow the link", target.path));
    const std::string to(link.data(), static_cast<size_t>(n));
    target.path = to.front() == '/' ? to : folderOf(target.path) + to;
  }
}

std::string writeFailureText(int error)
{
  if (error == EPIPE)
    return std::string("the reader went away (") + std::strerror(error) + ")";
  return std::strerror(error);
}

AtomicFile::AtomicFile(std::string target)
  : given_(std::move(target))
{
  if (nameOf(given_).empty())
    throw Error("not a file name: '" + given_ + "'");
  target_ = resolveWriteTarget(given_);
  switch (target_.kind)
  {
    case WriteTarget::Kind::kFolder: throw Error(systemError("cannot write", target_.path, EISDIR));
    case WriteTarget::Kind::kOther:
    {
      const SignalsBlocked blocked;
      installHandlers();
      road_ = Road::kDirect;
      return;
    }
    case WriteTarget::Kind::kAbsent: makeTemporary(false); return;
    case WriteTarget::Kind::kRegular: break;
  }

  // Read-only is what this user may not write, as the system decides, and also a file that no
  // one is to write (no write permission at all), which even root, who could, leaves alone.
  if ((target_.mode & 0222) == 0)
    throw Error("not replacing " + target_.path + ": it is read-only (mode " + octal(target_.mode) + ")");
  if (faccessat(AT_FDCWD, target_.path.c_str(), W_OK, AT_EACCESS) != 0)
  {
    const int error = errno;
    std::string text = "not replacing " + target_.path + ": " + std::strerror(error);
    if (error == EACCES || error == EPERM)
      text +=
        " (mode " + octal(target_.mode) + ", owner " + userName(target_.owner) + ":" + groupName(target_.group) + ")";
    throw Error(text);
  }
  // A rename would break other hard links, or cannot be made in a sticky folder that is not
  // this user's; nor can a kernel's link to an open file be renamed over.
  const bool inPlace = target_.links > 1 || target_.openFile || stickyForbids(folderOf(target_.path), target_.owner);
  makeTemporary(inPlace);
}

/** The temporary file beside the target, or, for a copy in place where the target's folder
 *  takes no new file (or is not known: a kernel's link), in $TMPDIR. A rename that cannot give
 *  it the target's owner and group becomes a copy in place. */
void AtomicFile::makeTemporary(bool inPlace)
{
  const std::string folder = target_.openFile ? std::string() : folderOf(target_.path);
  const std::string name = nameOf(target_.path);
  if (target_.kind == WriteTarget::Kind::kAbsent && folder.size() + 16 >= PATH_MAX)
    throw Error("cannot write " + given_ + ": the path is too long");

  const SignalsBlocked blocked;
  for (int i = 0; i < kSlots; ++i)
    if (!gSlots[i].armed.load(std::memory_order_relaxed))
    {
      slot_ = i;
      break;
    }
  installHandlers();
  std::string failure;
  if (!target_.openFile)
  {
    temp_ = makeTempFile(folder, name, slot_);
    if (temp_.empty())
      failure = systemError("cannot write in the folder of", given_);
  }
  if (temp_.empty() && target_.kind == WriteTarget::Kind::kRegular)
  {
    std::string elsewhere = temporaryFolder();
    if (elsewhere.back() != '/')
      elsewhere += '/';
    temp_ = makeTempFile(elsewhere, name, slot_);
    if (temp_.empty() && failure.empty())
      failure = systemError("cannot make a temporary file for " + given_ + " in", elsewhere);
    inPlace = true;
  }
  if (temp_.empty())
  {
    restoreHandlers();
    slot_ = -1;
    throw Error(failure);
  }
  // The owner first: changing it clears the set-id bits that the mode then puts back.
  if (!inPlace && target_.kind == WriteTarget::Kind::kRegular &&
      chown(temp_.c_str(), target_.owner, target_.group) != 0)
    inPlace = true;
  road_ = inPlace ? Road::kInPlace : Road::kRename;
}

AtomicFile::~AtomicFile() { release(); }

void AtomicFile::release()
{
  if (released_)
    return;
  released_ = true;
  const SignalsBlocked blocked;
  if (!temp_.empty() && !committed_ && !kept_)
    unlink(temp_.c_str());
  if (slot_ >= 0)
    gSlots[slot_].armed.store(false, std::memory_order_release);
  restoreHandlers();
}

int AtomicFile::openForWriting() const
{
  int fd = -1;
  if (road_ != Road::kDirect)
    fd = open(temp_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  else if (target_.descriptor >= 0)
    fd = fcntl(target_.descriptor, F_DUPFD_CLOEXEC, 0); // a pipe reopened by name would wait for a reader that left
  else
    fd = open(target_.path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0)
    throw Error(systemError("cannot write", given_));
  return fd;
}

void AtomicFile::commit()
{
  if (road_ == Road::kRename)
  {
    if (target_.kind == WriteTarget::Kind::kRegular)
      chmod(temp_.c_str(), target_.mode);
    else
    {
      // mkstemp makes the file private; give it what any new file would get.
      const mode_t mask = umask(0);
      umask(mask);
      chmod(temp_.c_str(), 0666 & ~mask);
    }
    const SignalsBlocked blocked;
    if (rename(temp_.c_str(), target_.path.c_str()) != 0)
      throw Error(systemError("cannot write", target_.path));
    committed_ = true;
  }
  else if (road_ == Road::kInPlace)
    copyIntoTarget();
  release();
}

/** The target opened as it is and overwritten from the start with the temporary file, then cut
 *  to its length and flushed to the disk, so that it keeps its owner, mode and links. With the
 *  signals held, so that none ends auhost halfway: one that comes ends it once the copy is
 *  done. Where the copy fails after it has changed the target, the temporary file is all that
 *  holds the render: it stays, and the message says where. */
void AtomicFile::copyIntoTarget()
{
  const SignalsBlocked blocked;
  const int from = open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0)
    throw Error(systemError("cannot read back", temp_));
  const int to = open(target_.path.c_str(), O_WRONLY | O_CLOEXEC);
  if (to < 0)
  {
    const int error = errno;
    close(from);
    throw Error(systemError("cannot write", given_, error));
  }
  constexpr size_t kBufferBytes = size_t{1} << 20;
  std::vector<char> buffer(kBufferBytes);
  off_t length = 0;
  int error = 0;
  bool changed = false;
  for (;;)
  {
    const ssize_t n = read(from, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
    {
      error = n < 0 ? errno : 0;
      break;
    }
    // A write that fails may still have written part.
    changed = true;
    if ((error = writeAll(to, buffer.data(), static_cast<size_t>(n))) != 0)
      break;
    length += n;
  }
  if (error == 0 && ftruncate(to, length) != 0)
    error = errno;
  if (error == 0 && fsync(to) != 0)
    error = errno;
  if (close(to) != 0 && error == 0)
    error = errno;
  close(from);
  if (error == 0)
  {
    unlink(temp_.c_str());
    committed_ = true;
    return;
  }
  if (!changed)
    throw Error("cannot write " + given_ + ": " + writeFailureText(error));
  kept_ = true;
  if (slot_ >= 0)
    gSlots[slot_].armed.store(false, std::memory_order_release); // before a held signal comes
  throw Error("cannot write " + given_ + " in place: " + writeFailureText(error) +
              "; it is left incomplete, and the whole of it is kept in " + temp_);
}

void writeFileAtomically(const std::string& target, const std::string& bytes)
{
  AtomicFile file(target);
  const int fd = file.openForWriting();
  if (const int error = writeAll(fd, bytes.data(), bytes.size()); error != 0)
  {
    close(fd);
    throw Error("cannot write " + target + ": " + writeFailureText(error));
  }
  if (close(fd) != 0)
    throw Error(systemError("cannot write", target));
  file.commit();
}

} // namespace auhost
