// The ELF header, the program header table and every segment's file range, checked against
// the file's size.
#include "ElfImage.h"

#include <cerrno>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace apple::detail
{
namespace
{

// Checks an ELF file's structure from its headers and returns the first problem as text, or an
// empty string when none is found. The descriptor belongs to a small non-copyable wrapper that
// closes it when the check returns. Checks run from the magic bytes to the full header, the
// program header table and each segment's file range, and later steps rely on sizes accepted
// earlier. Segment contents are not read.
class File
{
public:
  explicit File(const std::string& path)
    : mFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
  {
  }
  ~File()
  {
    if (mFd >= 0)
      ::close(mFd);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  int fd() const { return mFd; }

  // True when all of [offset, offset + size) was read.
  bool read(void* out, size_t size, uint64_t offset) const
  {
    auto* to = static_cast<char*>(out);
    while (size > 0)
    {
      // pread may return fewer bytes than asked, so the loop advances until size reaches 0. An
      // interrupted call is retried; a return of 0 means end of file and fails the read.
      const ssize_t n = ::pread(mFd, to, size, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        return false;
      to += n;
      size -= static_cast<size_t>(n);
      offset += static_cast<uint64_t>(n);
    }
    return true;
  }

private:
  int mFd;
};

const char* segmentName(uint32_t type)
{
  switch (type)
  {
    case PT_LOAD: return "PT_LOAD";
    case PT_DYNAMIC: return "PT_DYNAMIC";
    case PT_INTERP: return "PT_INTERP";
    case PT_NOTE: return "PT_NOTE";
    case PT_PHDR: return "PT_PHDR";
    case PT_TLS: return "PT_TLS";
    case PT_GNU_EH_FRAME: return "PT_GNU_EH_FRAME";
    case PT_GNU_RELRO: return "PT_GNU_RELRO";
    case PT_GNU_PROPERTY: return "PT_GNU_PROPERTY";
    default: return nullptr;
  }
}

std::string segmentText(size_t index, uint32_t type)
{
  const char* name = segmentName(type);
  return "segment " + std::to_string(index) + " (" + (name ? name : "type " + std::to_string(type)) + ")";
}

// [offset, offset + size) lies within a file of fileSize bytes (no overflow).
bool within(uint64_t offset, uint64_t size, uint64_t fileSize)
{
  // The subtraction cannot wrap because the first test ran. In a file of 1000 bytes, offset 900
  // leaves 100, so a size of 200 is refused.
  return offset <= fileSize && size <= fileSize - offset;
}

std::string pastTheEnd(uint64_t fileSize)
{
  return " runs past the end of the file (" + std::to_string(fileSize) + " bytes)";
}

} // namespace

std::string elfImageProblem(const std::string& path)
{
  const File file(path);
  struct stat st;
  if (file.fd() < 0 || fstat(file.fd(), &st) != 0)
    return std::strerror(errno);
  // A directory can be opened read-only too, so a successful open is not enough.
  if (!S_ISREG(st.st_mode))
    return "not a regular file";
  const auto size = static_cast<uint64_t>(st.st_size);

  Elf64_Ehdr header{};
  // The magic is read by itself first, so a short file of another kind is reported as not ELF
  // rather than as truncated.
  if (size < SELFMAG || !file.read(header.e_ident, SELFMAG, 0) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
    return "not an ELF file";
  if (size < sizeof header || !file.read(&header, sizeof header, 0))
    return "truncated: " + std::to_string(size) + " bytes, too short for an ELF header";
  if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
      header.e_ident[EI_VERSION] != EV_CURRENT || header.e_version != EV_CURRENT)
    return "not a 64-bit little-endian ELF file of the current version";
  if (header.e_type != ET_DYN)
    return "not an ELF shared object";
  if (header.e_machine != EM_X86_64)
    return "not built for x86-64";
  // The entry size must match exactly because the table is read straight into an array of
  // Elf64_Phdr; a larger ELF header is tolerated.
  if (header.e_ehsize < sizeof header || header.e_phentsize != sizeof(Elf64_Phdr))
    return "corrupt ELF header: header sizes " + std::to_string(header.e_ehsize) + " and " +
           std::to_string(header.e_phentsize);
  // PN_XNUM marks a count kept elsewhere in the file, which is not followed here.
  if (header.e_phnum == 0 || header.e_phnum == PN_XNUM)
    return "corrupt ELF header: no program header table";

  const uint64_t tableSize = uint64_t{header.e_phnum} * sizeof(Elf64_Phdr);
  // Checked before the vector is allocated and filled, so the table is known to fit in the file.
  if (!within(header.e_phoff, tableSize, size))
    return "truncated or corrupt: the program header table of " + std::to_string(tableSize) + " bytes at offset " +
           std::to_string(header.e_phoff) + pastTheEnd(size);
  std::vector<Elf64_Phdr> segments(header.e_phnum);
  if (!file.read(segments.data(), tableSize, header.e_phoff))
    return "cannot read the program header table";

  bool loads = false;
  for (size_t i = 0; i < segments.size(); ++i)
  {
    const Elf64_Phdr& s = segments[i];
    if (s.p_type == PT_LOAD)
      loads = true;
    // Tests p_filesz, not p_memsz, since a segment may occupy more memory than file bytes, as
    // zero-filled data does.
    if (!within(s.p_offset, s.p_filesz, size))
      return "truncated or corrupt: " + segmentText(i, s.p_type) + " of " + std::to_string(s.p_filesz) +
             " bytes at offset " + std::to_string(s.p_offset) + pastTheEnd(size);
  }
  if (!loads)
    return "corrupt ELF file: no PT_LOAD segment";
  return {};
}

} // namespace apple::detail
