// korva_info_plist, the program that writes the bundle's Info.plist from the configuration:
// what it fills in, that the build's file is its output, and bad templates.
#include <string>

#include <gtest/gtest.h>

#include "ProgramRun.h"

namespace korva::test
{

namespace
{

class InfoPlistProgram : public ::testing::Test
{
protected:
  /** Runs the program on `arguments` (quoted by the caller). */
  Outcome run(const std::string& arguments) const { return runProgram(KORVA_INFO_PLIST_PROGRAM, arguments, scratch_); }

  // Binary mode keeps newlines as given, and the temporary stream is closed at the end of its
  // statement, so the file is complete before a program reads it.
  fs::path write(const std::string& name, const std::string& text) const
  {
    std::ofstream(scratch_.path() / name, std::ios::binary) << text;
    return scratch_.path() / name;
  }

  // Must stay declared before dir_, which is a reference to the path held in here.
  const ScratchDir scratch_{"korva_info_plist"};
  const fs::path& dir_ = scratch_.path();
};

} // namespace

TEST_F(InfoPlistProgram, FillsInTheConfigurationsIdentity)
{
  const fs::path in = write("in.txt", "@AU_TYPE@ @AU_SUBTYPE@ @AU_MANUFACTURER@ [@AU_NAME@] @AU_VERSION@ @VERSION@ "
                                      "@BUNDLE_ID@ @BUNDLE_NAME@ @BUNDLE_EXECUTABLE@\n");
  const fs::path out = dir_ / "out.txt";
  const Outcome outcome = run(quoted(in) + " " + quoted(out) + " Binary");
  ASSERT_EQ(outcome.exitCode, 0) << outcome.stderrText;
  EXPECT_EQ(outcome.stderrText, "");
  // The square brackets come from the template. 262144 is 4 * 65536, the packed form of version
  // 4.0.0.
  EXPECT_EQ(readFile(out),
            "aufx Krz2 Vrnh [Vornhalde: KORVA] 262144 4.0.0 com.vornhalde.audiounit.KORVA KORVA Binary\n");

  // The bundle's Info.plist is the program's output for the plug-in's template.
  const fs::path plist = dir_ / "Info.plist";
  // The executable name is the third argument and must match the one the build passed, or the two
  // files would differ.
  ASSERT_EQ(run(quoted(KORVA_INFO_PLIST_TEMPLATE) + " " + quoted(plist) + " KORVA").exitCode, 0);
  const std::string built = readFile(fs::path(KORVA_BUNDLE_DIR) / "Contents" / "Info.plist");
  // Without this, two unreadable or empty files could compare as equal.
  EXPECT_FALSE(built.empty());
  EXPECT_EQ(readFile(plist), built);
}

TEST_F(InfoPlistProgram, ABadTemplateFailsWithOneLineAndLeavesTheOutputAlone)
{
  // The output already has content, so a program that opened or truncated it before checking its
  // input would be caught.
  const fs::path out = write("out.txt", "before");
  // The templates are all written while this table is built, before the first run. Some put a
  // valid name ahead of the error, so partial output would show. Byte offsets count from 0: in "x
  // @AU_NAME@ @open" the first name spans bytes 2 to 10 and the open @ is byte 12. A wrong
  // argument count exits with 2, the other failures with 1.
  const struct
  {
    const char* name;
    std::string arguments;
    int exitCode;
    std::string errors;
  } cases[] = {
    {"unknown name", quoted(write("a.in", "x @AU_NAME@ @NOPE@ y")) + " " + quoted(out) + " E", 1,
     "korva_info_plist: " + (dir_ / "a.in").string() + ": no value for @NOPE@\n"},
    {"@ left open", quoted(write("b.in", "x @AU_NAME@ @open")) + " " + quoted(out) + " E", 1,
     "korva_info_plist: " + (dir_ / "b.in").string() + ": the @ at byte 12 is not closed\n"},
    {"no template", quoted(dir_ / "none.in") + " " + quoted(out) + " E", 1,
     "korva_info_plist: cannot read " + (dir_ / "none.in").string() + "\n"},
    {"output folder missing", quoted(write("c.in", "x")) + " " + quoted(dir_ / "no" / "out") + " E", 1,
     "korva_info_plist: cannot write " + (dir_ / "no" / "out").string() + "\n"},
    {"no executable name", quoted(write("d.in", "x")) + " " + quoted(out), 2,
     "usage: korva_info_plist TEMPLATE OUTPUT EXECUTABLE\n"},
  };
  for (const auto& c : cases)
  {
    const Outcome outcome = run(c.arguments);
    EXPECT_EQ(outcome.exitCode, c.exitCode) << c.name;
    EXPECT_EQ(outcome.stderrText, c.errors) << c.name;
    EXPECT_EQ(readFile(out), "before") << c.name;
  }
  // The failed write must not have created the missing folder either.
  EXPECT_FALSE(fs::exists(dir_ / "no"));
}

} // namespace korva::test
