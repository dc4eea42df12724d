// One of the build's own programs (the skin program, the Info.plist writer) run as the build
// runs it, in a scratch folder, its standard error captured.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace korva::test
{

namespace fs = std::filesystem;

inline std::string readFile(const fs::path& file)
{
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/** `p` in single quotes, for a shell command line. */
inline std::string quoted(const fs::path& p)
{
  std::string q(1, '\'');
  q += p.string();
  q += '\'';
  return q;
}

/** A new folder under the system's temporary folder, removed with all it holds. */
class ScratchDir
{
public:
  explicit ScratchDir(const std::string& prefix = "korva")
  {
    std::string pattern = (fs::temp_directory_path() / (prefix + "_XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
      throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchDir() { fs::remove_all(path_); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const fs::path& path() const { return path_; }

private:
  fs::path path_;
};

struct Outcome
{
  int exitCode; // -1 when it did not exit by itself
  std::string stderrText;
};

/** Runs `program` with `arguments` (quoted by the caller) through the shell, its standard error
 *  kept in a file of `scratch`. */
inline Outcome runProgram(const fs::path& program, const std::string& arguments, const ScratchDir& scratch)
{
  const fs::path errors = scratch.path() / "stderr.txt";
  const std::string command = quoted(program) + " " + arguments + " 2>" + quoted(errors);
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(errors)};
}

} // namespace korva::test
