// How auhost writes a status: Apple's name and the code, four-character codes as characters,
// and a status without a name as its code alone.
#include <gtest/gtest.h>

#include "core/Errors.h"

namespace
{

TEST(StatusText, NamesTheStatusAndWritesItsCode)
{
  const std::pair<OSStatus, const char*> rows[] = {
    {-10851, "kAudioUnitErr_InvalidPropertyValue (-10851)"},
    {-66743, "kAudioUnitErr_InvalidParameterValue (-66743)"},
    {-50, "kAudio_ParamError (-50)"},
    {static_cast<OSStatus>(0x80008002), "badComponentSelector (-2147450878)"},
    {0x21696E66, "kAudioComponentBundleErr_NoInfoPlist ('!inf')"},
    {0x21707468, "kAudio_BadFilePathError ('!pth')"},
    {-12345, "-12345"},         // no name
    {0x666D743F, "'fmt?'"},     // no name, four printable characters
    {0x666D7400, "1718449152"}, // not all printable
    {1, "1"},
  };
  for (const auto& [status, text] : rows)
    EXPECT_EQ(auhost::statusText(status), text) << status;
}

TEST(StatusText, CheckSaysWhatWasBeingDone)
{
  EXPECT_NO_THROW(auhost::check(noErr, "resetting the unit"));
  try
  {
    auhost::check(-10851, "setting the maximum frames to 100000");
    ADD_FAILURE() << "no Error";
  }
  catch (const auhost::Error& e)
  {
    EXPECT_STREQ(e.what(), "setting the maximum frames to 100000: kAudioUnitErr_InvalidPropertyValue (-10851)");
  }
}

} // namespace
