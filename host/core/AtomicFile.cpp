#include "core/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/Errors.h"

namespace auhost
{

namespace
{

std::string systemError(const std::string& what, const std::string& path)
{
  return what + " " + path + ": " + std::strerror(errno);
}

std::string octal(mode_t mode)
{
  char text[8];
  std::snprintf(text, sizeof(text), "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// The temporary files a signal must remove. A signal handler can reach nothing but globals,
// so the paths are copied here, whole, before a slot is armed; the handler only reads them.
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSlots = 4;

struct TempSlot
{
  std::atomic<bool> armed{false};
  char path[PATH_MAX] = {};
};

TempSlot gSlots[kSlots];
int gArmedSlots = 0; // touched only with the signals blocked, on the thread that writes files
struct sigaction gPrevious[std::size(kCleanupSignals)];
bool gInstalled[std::size(kCleanupSignals)] = {};

static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler reads the slots");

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

/** Blocks the cleanup signals on this thread for the scope's length. */
class SignalsBlocked
{
public:
  SignalsBlocked()
  {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kCleanupSignals)
      sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
  sigset_t previous_;
};

/** The first armed slot installs the handler (where the signal is not ignored); the last
 *  disarmed one puts the previous dispositions back. Call with the signals blocked. */
void installHandlers()
{
  if (gArmedSlots++ > 0)
    return;
  for (size_t i = 0; i < std::size(kCleanupSignals); ++i)
  {
    struct sigaction current
    {
    };
    sigaction(kCleanupSignals[i], nullptr, &current);
    gInstalled[i] = current.sa_handler != SIG_IGN;
    if (!gInstalled[i])
      continue;
    struct sigaction action
    {
    };
    action.sa_handler = &removeTempFilesAndReraise;
    sigemptyset(&action.sa_mask);
    for (int s : kCleanupSignals)
      sigaddset(&action.sa_mask, s);
    sigaction(kCleanupSignals[i], &action, &gPrevious[i]);
  }
}

void restoreHandlers()
{
  if (--gArmedSlots > 0)
    return;
  for (size_t i = 0; i < std::size(kCleanupSignals); ++i)
    if (gInstalled[i])
      sigaction(kCleanupSignals[i], &gPrevious[i], nullptr);
}

std::string folderOf(const std::string& path)
{
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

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
    if (!S_ISLNK(st.st_mode))
    {
      target.kind = S_ISREG(st.st_mode)   ? WriteTarget::Kind::kRegular
                    : S_ISDIR(st.st_mode) ? WriteTarget::Kind::kFolder
                                          : WriteTarget::Kind::kOther;
      target.mode = st.st_mode & 07777;
      target.owner = st.st_uid;
      target.group = st.st_gid;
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

AtomicFile::AtomicFile(std::string target)
{
  const size_t slash = target.rfind('/');
  if (target.substr(slash == std::string::npos ? 0 : slash + 1).empty())
    throw Error("not a file name: '" + target + "'");
  target_ = resolveWriteTarget(target);
  if (target_.kind == WriteTarget::Kind::kOther)
  {
    direct_ = true;
    return;
  }
  if (target_.kind == WriteTarget::Kind::kRegular && (target_.mode & 0222) == 0)
    throw Error("not replacing " + target_.path + ": it is read-only (mode " + octal(target_.mode) + ")");

  const std::string& path = target_.path;
  const std::string pattern = folderOf(path) + "." + path.substr(path.rfind('/') + 1) + ".auhost-XXXXXX";
  if (pattern.size() >= PATH_MAX)
    throw Error("cannot write " + target + ": the path is too long");
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');

  const SignalsBlocked blocked;
  for (int i = 0; i < kSlots; ++i)
    if (!gSlots[i].armed.load(std::memory_order_relaxed))
    {
      slot_ = i;
      break;
    }
  const int fd = mkstemp(buffer.data());
  if (fd < 0)
    throw Error(systemError("cannot write in the folder of", target));
  close(fd);
  temp_ = buffer.data();
  if (slot_ >= 0)
  {
    std::memcpy(gSlots[slot_].path, buffer.data(), buffer.size());
    installHandlers();
    gSlots[slot_].armed.store(true, std::memory_order_release);
  }
}

AtomicFile::~AtomicFile()
{
  if (direct_)
    return;
  const SignalsBlocked blocked;
  if (!committed_)
    unlink(temp_.c_str());
  if (slot_ >= 0)
  {
    gSlots[slot_].armed.store(false, std::memory_order_release);
    restoreHandlers();
  }
}

void AtomicFile::commit()
{
  if (direct_)
    return;
  if (target_.kind == WriteTarget::Kind::kRegular)
  {
    // The owner first: changing it clears the set-id bits that the mode then puts back.
    if (chown(temp_.c_str(), target_.owner, target_.group) != 0 &&
        chown(temp_.c_str(), static_cast<uid_t>(-1), target_.group) != 0)
    {
      // Neither owner nor group may be given away here: the file stays ours.
    }
    chmod(temp_.c_str(), target_.mode);
  }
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

void writeFileAtomically(const std::string& target, const std::string& bytes)
{
  AtomicFile file(target);
  const int fd = open(file.path().c_str(), file.direct() ? O_WRONLY | O_CLOEXEC : O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0)
    throw Error(systemError("cannot write", target));
  size_t done = 0;
  while (done < bytes.size())
  {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
    {
      const int error = errno;
      close(fd);
      errno = error;
      throw Error(systemError("cannot write", target));
    }
    done += static_cast<size_t>(n);
  }
  if (close(fd) != 0)
    throw Error(systemError("cannot write", target));
  file.commit();
}

} // namespace auhost
