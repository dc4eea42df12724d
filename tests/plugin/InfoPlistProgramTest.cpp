// korva_info_plist, the program that writes the bundle's Info.plist from the configuration:
// what it fills in, that the build's file is its output, and bad templates.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace korva::test
{

namespace
{

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& file)
{
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

class InfoPlistProgram : public ::testing::Test
{
protected:
  InfoPlistProgram()
  {
    std::string pattern = (fs::temp_directory_path() / "korva_info_plist_XXXXXX").string();
    if (!mkdtemp(pattern.data()))
      throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
  }
  ~InfoPlistProgram() override { fs::remove_all(dir_); }

  struct Outcome
  {
    int exitCode;
    std::string errors;
  };

  /** Runs the program on `arguments` (quoted by the caller), stderr captured. */
  Outcome Run(const std::string& arguments) const
  {
    const fs::path errors = dir_ / "stderr.txt";
    const std::string command = Quoted(KORVA_INFO_PLIST_PROGRAM) + " " + arguments + " 2>" + Quoted(errors);
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(errors)};
  }

  fs::path Write(const std::string& name, const std::string& text) const
  {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return dir_ / name;
  }

  fs::path dir_;
};

} // namespace

TEST_F(InfoPlistProgram, FillsInTheConfigurationsIdentity)
{
  const fs::path in = Write("in.txt", "@AU_TYPE@ @AU_SUBTYPE@ @AU_MANUFACTURER@ [@AU_NAME@] @AU_VERSION@ @VERSION@ "
                                      "@BUNDLE_ID@ @BUNDLE_NAME@ @BUNDLE_EXECUTABLE@\n");
  const fs::path out = dir_ / "out.txt";
  const Outcome outcome = Run(Quoted(in) + " " + Quoted(out) + " Binary");
  ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
  EXPECT_EQ(outcome.errors, "");
  EXPECT_EQ(ReadFile(out),
            "aufx Krz2 Vrnh [Vornhalde: KORVA] 262144 4.0.0 com.vornhalde.audiounit.KORVA KORVA Binary\n");

  // The bundle's Info.plist is the program's output for the plug-in's template.
  const fs::path plist = dir_ / "Info.plist";
  ASSERT_EQ(Run(Quoted(KORVA_INFO_PLIST_TEMPLATE) + " " + Quoted(plist) + " KORVA").exitCode, 0);
  const std::string built = ReadFile(fs::path(KORVA_BUNDLE_DIR) / "Contents" / "Info.plist");
  EXPECT_FALSE(built.empty());
  EXPECT_EQ(ReadFile(plist), built);
}

TEST_F(InfoPlistProgram, ABadTemplateFailsWithOneLineAndLeavesTheOutputAlone)
{
  const fs::path out = Write("out.txt", "before");
  const struct
  {
    const char* name;
    std::string arguments;
    int exitCode;
    std::string errors;
  } cases[] = {
    {"unknown name", Quoted(Write("a.in", "x @AU_NAME@ @NOPE@ y").string()) + " " + Quoted(out) + " E", 1,
     "korva_info_plist: " + (dir_ / "a.in").string() + ": no value for @NOPE@\n"},
    {"@ left open", Quoted(Write("b.in", "x @AU_NAME@ @open").string()) + " " + Quoted(out) + " E", 1,
     "korva_info_plist: " + (dir_ / "b.in").string() + ": the @ at byte 12 is not closed\n"},
    {"no template", Quoted((dir_ / "none.in").string()) + " " + Quoted(out) + " E", 1,
     "korva_info_plist: cannot read " + (dir_ / "none.in").string() + "\n"},
    {"output folder missing", Quoted(Write("c.in", "x").string()) + " " + Quoted((dir_ / "no" / "out").string()) + " E",
     1, "korva_info_plist: cannot write " + (dir_ / "no" / "out").string() + "\n"},
    {"no executable name", Quoted(Write("d.in", "x").string()) + " " + Quoted(out), 2,
     "usage: korva_info_plist TEMPLATE OUTPUT EXECUTABLE\n"},
  };
  for (const auto& c : cases)
  {
    const Outcome outcome = Run(c.arguments);
    EXPECT_EQ(outcome.exitCode, c.exitCode) << c.name;
    EXPECT_EQ(outcome.errors, c.errors) << c.name;
    EXPECT_EQ(ReadFile(out), "before") << c.name;
  }
  EXPECT_FALSE(fs::exists(dir_ / "no"));
}

} // namespace korva::test
