// The component registry and the instance lifecycle: registering, wildcard counts, opening
// and closing on the factory road, and every way an open can fail.
#include <AudioUnit/AudioUnit.h>
#include <CoreServices/Components.h>
#include <gtest/gtest.h>

#include "RecordingUnit.h"
#include "TestSupport.h"

#include <vector>

using namespace apple::test;

namespace
{

// Opens, closes, counts and queries components whose factory and entry functions report to one
// shared recorder. Each test starts from a reset recorder, makes its calls and then compares the
// recorder's counts and pointers with what the host side was given. Registrations are not undone
// between tests, so wildComponents() adds its four just once and the exact counts use a
// manufacturer code of their own.
constexpr OSType kWild = 0x57696C64; // 'Wild': only this file registers with it
constexpr OSType kAufx = kAudioUnitType_Effect, kAumu = kAudioUnitType_MusicDevice;
constexpr OSType kOne = 0x6F6E6520, kTwo = 0x74776F20; // 'one ', 'two '

// Four registrations to search, made once per process.
const std::vector<AudioComponent>& wildComponents()
{
  // Were the lambda to run on each call, four more would be added each time and "manufacturer
  // only" would count 8 instead of 4.
  static const std::vector<AudioComponent> components = [] {
    // Two types by two subtypes, so a search by either one finds 2 and by both finds 1. Only the
    // third has a flag set, for the mask cases.
    const AudioComponentDescription descs[] = {
      {kAufx, kOne, kWild, 0, 0}, {kAufx, kTwo, kWild, 0, 0}, {kAumu, kOne, kWild, 1, 0}, {kAumu, kTwo, kWild, 0, 0}};
    std::vector<AudioComponent> out;
    for (const auto& d : descs)
      out.push_back(AudioComponentRegister(&d, nullptr, 7, recordingFactory));
    return out;
  }();
  return components;
}

class Components : public testing::Test
{
protected:
  void SetUp() override { recorder().reset(); }
};

} // namespace

TEST_F(Components, CountTreatsZeroFieldsAsWildcards)
{
  // This call also makes the registrations, so it has to come before the counts when the test runs
  // alone.
  ASSERT_EQ(wildComponents().size(), 4u);
  struct Case
  {
    const char* name;
    AudioComponentDescription desc;
    UInt32 expected;
  };
  // Flags are compared only in the bits that the mask selects: flags 1 with mask 1 finds the one
  // flagged component, flags 1 with mask 0 finds all 4.
  const Case cases[] = {
    {"manufacturer only", {0, 0, kWild, 0, 0}, 4},
    {"type", {kAumu, 0, kWild, 0, 0}, 2},
    {"subtype", {0, kTwo, kWild, 0, 0}, 2},
    {"exact", {kAufx, kTwo, kWild, 0, 0}, 1},
    {"no match", {kAumu, 0x6E6F6E65, kWild, 0, 0}, 0},
    {"flags under mask", {0, 0, kWild, 1, 1}, 1},
    {"flags without mask ignored", {0, 0, kWild, 1, 0}, 4},
  };
  for (const Case& k : cases)
  {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(AudioComponentCount(&k.desc), k.expected);
  }
  // A lower bound, since a null description counts whatever else the process has registered too.
  EXPECT_GE(AudioComponentCount(nullptr), 4u);
}

TEST_F(Components, RegistrationsAnswerTheirNameDescriptionAndVersion)
{
  AudioComponent c = recordingFactoryComponent();
  CF<CFStringRef> name;
  ASSERT_EQ(AudioComponentCopyName(c, name.out()), noErr);
  EXPECT_EQ(text(name), "Recording: factory");
  AudioComponentDescription desc{};
  ASSERT_EQ(AudioComponentGetDescription(c, &desc), noErr);
  EXPECT_EQ(desc.componentSubType, 0x72636679u);
  UInt32 version = 0;
  ASSERT_EQ(AudioComponentGetVersion(c, &version), noErr);
  EXPECT_EQ(version, 0x00010000u);

  CF<CFStringRef> unnamed;
  // This one was registered with a null name, which reads back as an empty string and not as an
  // error.
  ASSERT_EQ(AudioComponentCopyName(wildComponents()[0], unnamed.out()), noErr);
  EXPECT_EQ(text(unnamed), "");

  int bogus = 0;
  auto* notRegistered = reinterpret_cast<AudioComponent>(&bogus);
  EXPECT_EQ(AudioComponentGetVersion(notRegistered, &version), kAudio_ParamError);
  EXPECT_EQ(AudioComponentGetDescription(c, nullptr), kAudio_ParamError);
  EXPECT_EQ(AudioComponentRegister(nullptr, nullptr, 0, recordingFactory), nullptr);
  // desc was filled in above, so the null factory is the only thing wrong here.
  EXPECT_EQ(AudioComponentRegister(&desc, nullptr, 0, nullptr), nullptr);
}

TEST_F(Components, InstanceNewOpensWithTheRecordAndDisposeCloses)
{
  AudioComponent c = recordingFactoryComponent();
  AudioComponentInstance unit = nullptr;
  ASSERT_EQ(AudioComponentInstanceNew(c, &unit), noErr);
  Recorder& r = recorder();
  EXPECT_EQ(r.factoryCalls, 1);
  EXPECT_EQ(r.factoryDesc.componentSubType, 0x72636679u); // the factory saw the description
  EXPECT_EQ(r.opens, 1);
  EXPECT_EQ(r.openInstance, unit); // Open received the instance the host holds
  EXPECT_EQ(AudioComponentInstanceGetComponent(unit), c);

  // Every method receives the interface as self.
  ASSERT_EQ(AudioUnitInitialize(unit), noErr);
  ASSERT_EQ(r.calls.size(), 1u);
  EXPECT_EQ(r.calls[0].self, r.openSelf);

  // Taken before the dispose; afterwards it is only compared, not followed.
  void* const self = r.openSelf;
  EXPECT_EQ(AudioComponentInstanceDispose(unit), 77); // Close's own status
  EXPECT_EQ(r.closes, 1);
  EXPECT_EQ(r.closeSelf, self);
  // The handle is now a stale address, which has to be refused without a second Close, so closes
  // stays at 1.
  EXPECT_EQ(AudioComponentInstanceDispose(unit), kAudio_ParamError); // not live any more
  EXPECT_EQ(r.closes, 1);
}

TEST_F(Components, FailedOpensReportAStatusAndKeepNothing)
{
  AudioComponent c = recordingFactoryComponent();
  struct Case
  {
    const char* name;
    FactoryMode mode;
    OSStatus expected;
    int opens;
  };
  // The first two fail before Open is reached, hence 0 opens; the third reaches Open and hands
  // back Open's own status.
  const Case cases[] = {
    {"factory returns NULL", FactoryMode::kReturnNull, kAudioUnitErr_FailedInitialization, 0},
    {"interface without Lookup", FactoryMode::kNoLookup, kAudioUnitErr_FailedInitialization, 0},
    {"Open fails", FactoryMode::kOpenFails, -4321, 1},
  };
  for (const Case& k : cases)
  {
    SCOPED_TRACE(k.name);
    recorder().reset();
    recorder().factoryMode = k.mode;
    // Starts as a non-null pointer, so finding null afterwards proves that the failed call cleared
    // it.
    AudioComponentInstance unit = reinterpret_cast<AudioComponentInstance>(&recorder());
    EXPECT_EQ(AudioComponentInstanceNew(c, &unit), k.expected);
    EXPECT_EQ(unit, nullptr);
    EXPECT_EQ(recorder().opens, k.opens);
    EXPECT_EQ(recorder().closes, 0); // a failed Open is not followed by Close
  }

  AudioComponentInstance unit = nullptr;
  int bogus = 0;
  // An unknown component and a null one give different errors.
  EXPECT_EQ(AudioComponentInstanceNew(reinterpret_cast<AudioComponent>(&bogus), &unit), invalidComponentID);
  EXPECT_EQ(AudioComponentInstanceNew(nullptr, &unit), kAudio_ParamError);
  EXPECT_EQ(AudioComponentInstanceNew(c, nullptr), kAudio_ParamError);
  EXPECT_EQ(AudioComponentInstanceDispose(nullptr), kAudio_ParamError);
}

TEST_F(Components, EntryOpenFailureFreesTheInstance)
{
  recorder().openStatus = -99;
  ComponentInstance ci = reinterpret_cast<ComponentInstance>(&recorder());
  EXPECT_EQ(OpenAComponent(reinterpret_cast<Component>(recordingEntryComponent()), &ci), -99);
  EXPECT_EQ(ci, nullptr);
  ASSERT_EQ(recorder().entryCalls.size(), 1u); // the open call only: no close after a failed open
  EXPECT_EQ(recorder().entryCalls[0].what, kComponentOpenSelect);

  // Cut to 16 bits this would be 0x5678, an unrelated status, so paramErr is expected in its
  // place.
  recorder().openStatus = static_cast<OSStatus>(0x12345678); // does not fit an OSErr
  EXPECT_EQ(OpenAComponent(reinterpret_cast<Component>(recordingEntryComponent()), &ci), paramErr);
  EXPECT_EQ(ci, nullptr);
}
