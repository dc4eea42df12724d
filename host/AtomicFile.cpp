/*
 * Creates a uniquely named file beside the target, lets the caller fill it, then renames it over
 * the target. Sharing the folder keeps both on one file system, which rename needs. Whatever fails
 * before the rename leaves the target alone, and the destructor removes the leftover.
 */
#include "AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Errors.h"

namespace auhost
{

namespace
{

std::string systemError(const std::string& what, const std::string& path)
{
  return what + " " + path + ": " + std::strerror(errno);
}

} // namespace

AtomicFile::AtomicFile(std::string target)
  : target_(std::move(target))
{
  // "out/a.wav" gives the pattern "out/.a.wav.auhost-XXXXXX"; "out/" has no name and is refused.
  const size_t slash = target_.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  if (name.empty())
    throw Error("not a file name: '" + target_ + "'");
  std::string pattern = folder + "." + name + ".auhost-XXXXXX";
  // mkstemp writes the chosen name into its argument, hence the writable, terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = mkstemp(buffer.data());
  if (fd < 0)
    throw Error(systemError("cannot write in the folder of", target_));
  close(fd);
  temp_ = buffer.data();
}

AtomicFile::~AtomicFile()
{
  if (!committed_)
    unlink(temp_.c_str());
}

void AtomicFile::commit()
{
  // mkstemp makes the file private; give it what any new file would get.
  const mode_t mask = umask(0);
  // umask can only be read by setting it, so it is put back at once. A mask of 022 gives 0644.
  umask(mask);
  chmod(temp_.c_str(), 0666 & ~mask);
  if (rename(temp_.c_str(), target_.c_str()) != 0)
    throw Error(systemError("cannot write", target_));
  committed_ = true;
}

void writeFileAtomically(const std::string& target, const std::string& bytes)
{
  AtomicFile file(target);
  FILE* f = std::fopen(file.path().c_str(), "wb");
  if (!f)
    throw Error(systemError("cannot write", target));
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose flushes buffered data, so its result counts as well.
  if (std::fclose(f) != 0 || !written)
    throw Error(systemError("cannot write", target));
  file.commit();
}

} // namespace auhost
