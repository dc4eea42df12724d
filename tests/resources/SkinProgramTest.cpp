// korva_skin, the program that draws the images: the build's files are exactly what it
// draws on any run, and bad input stops it with one line on stderr.

#include "GoldenLayout.h"
#include "PngImage.h"
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace korva::test
{
namespace
{

// Runs the skin program through the shell in a scratch folder and judges it by its exit code, its
// error text and the files it leaves. One test compares a fresh drawing with the built images,
// another feeds it bad arguments, and the last compares the bundled font with its source.
Outcome runSkin(const std::string& arguments, const ScratchDir& scratch)
{
  return runProgram(KORVA_SKIN_PROGRAM, arguments, scratch);
}

TEST(SkinProgram, DrawsTheBuildsFilesByteForByte)
{
  const ScratchDir scratch;
  const fs::path out = scratch.path() / "out";
  const Outcome outcome = runSkin(quoted(out) + " " + quoted(KORVA_FONT_DIR), scratch);
  ASSERT_EQ(outcome.exitCode, 0) << outcome.stderrText;
  for (const golden::Strip& image : golden::strips)
    for (int scale : {1, 2, 3})
    {
      const std::string file = golden::scaledFile(image.file, scale);
      const std::string built = readFile(resourcesDir / file);
      // readFile() returns an empty string for a file it cannot open, so without this two absent
      // files would compare equal.
      ASSERT_FALSE(built.empty()) << file;
      EXPECT_TRUE(built == readFile(out / file)) << file << " differs between runs";
    }
}

TEST(SkinProgram, BadInputFailsWithOneLineNamingTheProblem)
{
  const ScratchDir scratch;
  // A regular file in the place of a parent folder makes creating anything beneath it fail.
  const fs::path notADirectory = scratch.path() / "file";
  std::ofstream(notADirectory) << "x";
  struct Case
  {
    std::string arguments;
    std::string_view mentions;
  };
  const Case cases[] = {
    {"", "usage"},
    {quoted(scratch.path() / "out"), "usage"},
    {quoted(scratch.path() / "out") + " " + quoted(scratch.path() / "no-fonts"), "Roboto-Regular.ttf"},
    {quoted(notADirectory / "out") + " " + quoted(KORVA_FONT_DIR), "cannot create"},
  };
  for (const Case& c : cases)
  {
    const Outcome outcome = runSkin(c.arguments, scratch);
    EXPECT_NE(outcome.exitCode, 0) << c.arguments;
    EXPECT_NE(outcome.stderrText.find(c.mentions), std::string::npos) << outcome.stderrText;
    // The first newline must be the last character. Empty text would pass this line, but the
    // search for the expected words has already failed it.
    EXPECT_EQ(outcome.stderrText.find('\n'), outcome.stderrText.size() - 1)
      << "one line expected: " << outcome.stderrText;
  }
  EXPECT_FALSE(fs::exists(scratch.path() / "out")) << "nothing is written when the fonts are missing";
}

TEST(FontFile, IsAnExactCopyOfRobotoRegular)
{
  const std::string copy = readFile(resourcesDir / "Roboto-Regular.ttf");
  ASSERT_GE(copy.size(), 4u);
  // The explicit length is needed because the signature contains zero bytes, at which a plain
  // literal would be cut.
  EXPECT_EQ(copy.substr(0, 4), std::string("\x00\x01\x00\x00", 4)) << "TrueType signature";
  EXPECT_TRUE(copy == readFile(fs::path(KORVA_FONT_DIR) / "Roboto-Regular.ttf"));
}

} // namespace
} // namespace korva::test
