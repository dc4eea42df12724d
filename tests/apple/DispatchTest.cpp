// Every host call reaches the unit's method with each argument intact, on both roads: the
// factory's Lookup, and the entry point's ComponentParameters block in reverse order with
// the instance last.
#include <AudioUnit/AudioUnit.h>
#include <CoreServices/Components.h>
#include <gtest/gtest.h>

#include "RecordingUnit.h"

#include <cstring>
#include <functional>
#include <vector>

using namespace apple::test;

namespace
{

// Distinct objects whose addresses serve as pointer arguments.
UInt32 gSize;
Boolean gWritable;
char gData[8];
AudioUnitParameterValue gValue;
AudioUnitRenderActionFlags gFlags;
AudioTimeStamp gStamp;
AudioBufferList gBuffers;
AudioUnitParameterEvent gEvents[2];
// Only the address matters, as a value to recognise among the recorded arguments.
void listener(void*, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {}
OSStatus renderNotify(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32, AudioBufferList*)
{
  return noErr;
}

// One row describes a host call for both roads; the tests differ in how they expect args to be
// laid out.
struct Case
{
  const char* name;
  SInt16 selector;
  // The unit is a parameter so that the same call can be made on a factory unit, an entry unit and
  // a null one.
  std::function<OSStatus(AudioUnit)> call;
  std::vector<long> args; // as the method receives them, in order
};

std::vector<Case> cases()
{
  // As a 64-bit long this is 2147483651. Sign extension would give -2147483645, so the comparison
  // tells the two apart.
  const long big = 0x80000003L; // unsigned: zero-extended into its slot
  // Several rows use different numbers for neighbouring arguments, such as 12, 1, 7, so that a
  // swap shows up. Others set the top bit to check widening: 0xFFFFFFFF must arrive as 4294967295
  // and not as -1.
  return {
    {"Initialize", kAudioUnitInitializeSelect, [](AudioUnit u) { return AudioUnitInitialize(u); }, {}},
    {"Uninitialize", kAudioUnitUninitializeSelect, [](AudioUnit u) { return AudioUnitUninitialize(u); }, {}},
    {"GetPropertyInfo",
     kAudioUnitGetPropertyInfoSelect,
     [](AudioUnit u) { return AudioUnitGetPropertyInfo(u, 0x11111111, 2, 0x80000003, &gSize, &gWritable); },
     {0x11111111, 2, big, slot(&gSize), slot(&gWritable)}},
    {"GetProperty",
     kAudioUnitGetPropertySelect,
     [](AudioUnit u) { return AudioUnitGetProperty(u, 12, 1, 7, gData, &gSize); },
     {12, 1, 7, slot(gData), slot(&gSize)}},
    {"SetProperty",
     kAudioUnitSetPropertySelect,
     [](AudioUnit u) { return AudioUnitSetProperty(u, 0xFFFFFF9B, 0, 0, gData, 0xFFFFFFFF); },
     {0xFFFFFF9BL, 0, 0, slot(gData), 0xFFFFFFFFL}},
    {"GetParameter",
     kAudioUnitGetParameterSelect,
     [](AudioUnit u) { return AudioUnitGetParameter(u, 21, 0, 3, &gValue); },
     {21, 0, 3, slot(&gValue)}},
    {"SetParameter",
     kAudioUnitSetParameterSelect,
     [](AudioUnit u) { return AudioUnitSetParameter(u, 15, 0, 0, -0.25f, 0x80000001); },
     {15, 0, 0, slot(-0.25f), 0x80000001L}},
    {"Reset", kAudioUnitResetSelect, [](AudioUnit u) { return AudioUnitReset(u, 2, 9); }, {2, 9}},
    {"AddPropertyListener",
     kAudioUnitAddPropertyListenerSelect,
     [](AudioUnit u) { return AudioUnitAddPropertyListener(u, 12, listener, gData); },
     {12, slot(&listener), slot(gData)}},
    {"RemovePropertyListener",
     kAudioUnitRemovePropertyListenerSelect,
     [](AudioUnit u) { return AudioUnitRemovePropertyListener(u, 12, listener); },
     {12, slot(&listener)}},
    {"RemovePropertyListenerWithUserData",
     kAudioUnitRemovePropertyListenerWithUserDataSelect,
     [](AudioUnit u) { return AudioUnitRemovePropertyListenerWithUserData(u, 13, listener, gData); },
     {13, slot(&listener), slot(gData)}},
    {"AddRenderNotify",
     kAudioUnitAddRenderNotifySelect,
     [](AudioUnit u) { return AudioUnitAddRenderNotify(u, renderNotify, gData); },
     {slot(&renderNotify), slot(gData)}},
    {"RemoveRenderNotify",
     kAudioUnitRemoveRenderNotifySelect,
     [](AudioUnit u) { return AudioUnitRemoveRenderNotify(u, renderNotify, &gSize); },
     {slot(&renderNotify), slot(&gSize)}},
    {"ScheduleParameters",
     kAudioUnitScheduleParametersSelect,
     [](AudioUnit u) { return AudioUnitScheduleParameters(u, gEvents, 2); },
     {slot(&gEvents[0]), 2}},
    {"Render",
     kAudioUnitRenderSelect,
     [](AudioUnit u) { return AudioUnitRender(u, &gFlags, &gStamp, 1, 512, &gBuffers); },
     {slot(&gFlags), slot(&gStamp), 1, 512, slot(&gBuffers)}},
  };
}

class Dispatch : public testing::Test
{
protected:
  // The recorder is shared by all tests here, so a status, storage or missing list left by one
  // would otherwise affect the next.
  void SetUp() override { recorder().reset(); }
  void TearDown() override
  {
    // Still null in tests that open and close an instance of their own. TearDown also runs after a
    // failed ASSERT, so the unit is disposed of then too.
    if (mUnit)
      AudioComponentInstanceDispose(mUnit);
  }
  AudioUnit open(AudioComponent component)
  {
    // EXPECT rather than ASSERT, because ASSERT macros return without a value and can't be used in
    // a function that returns one.
    EXPECT_EQ(AudioComponentInstanceNew(component, &mUnit), noErr);
    return mUnit;
  }
  AudioUnit openEntry(AudioComponent component)
  {
    EXPECT_EQ(OpenAComponent(reinterpret_cast<Component>(component), &mUnit), noErr);
    return mUnit;
  }
  // Holds a single unit, so a test should call open or openEntry once; a second call would
  // overwrite the handle and the first unit would not be disposed of.
  AudioUnit mUnit = nullptr;
};

} // namespace

TEST_F(Dispatch, FactoryRoadPassesEveryArgumentInOrder)
{
  AudioUnit unit = open(recordingFactoryComponent());
  // Methods must receive the plug-in's interface pointer as self, not the host's unit handle. It
  // is known only once the unit has been opened.
  void* const iface = recorder().openSelf;
  recorder().methodStatus = 4242;
  for (const Case& c : cases())
  {
    SCOPED_TRACE(c.name);
    // Clearing per row lets the size check prove that one host call leads to exactly one method
    // call.
    recorder().calls.clear();
    EXPECT_EQ(c.call(unit), 4242); // the method's status reaches the host
    ASSERT_EQ(recorder().calls.size(), 1u);
    EXPECT_EQ(recorder().calls[0].selector, c.selector);
    EXPECT_EQ(recorder().calls[0].self, iface);
    // Comparing whole vectors checks the number, order and value of the arguments at once.
    EXPECT_EQ(recorder().calls[0].args, c.args);
  }
}

TEST_F(Dispatch, EntryRoadReversesTheArgumentsAndAppendsTheInstance)
{
  int storage = 0;
  // Must be set before the open, which is when the recorder stores it in the instance. The address
  // is just a recognisable value.
  recorder().storageToSet = reinterpret_cast<Handle>(&storage);
  AudioUnit unit = openEntry(recordingEntryComponent());
  recorder().methodStatus = 4343;
  for (const Case& c : cases())
  {
    SCOPED_TRACE(c.name);
    recorder().entryCalls.clear();
    EXPECT_EQ(c.call(unit), 4343);
    ASSERT_EQ(recorder().entryCalls.size(), 1u);
    const EntryCall& call = recorder().entryCalls[0];
    const size_t n = c.args.size();
    EXPECT_EQ(call.what, c.selector);
    // The size covers the arguments but not the instance: Reset has two, so 16 bytes, while the
    // block holds three slots.
    EXPECT_EQ(call.paramSize, n * sizeof(long));
    EXPECT_EQ(call.storage, reinterpret_cast<Handle>(&storage));
    ASSERT_EQ(call.params.size(), n + 1);
    // For Reset with arguments 2 and 9, params[0] is 9 and params[1] is 2, and the instance
    // follows in params[2].
    for (size_t i = 0; i < n; ++i)
      EXPECT_EQ(call.params[n - 1 - i], c.args[i]) << "argument " << i;
    EXPECT_EQ(call.params[n], reinterpret_cast<long>(unit));
  }
}

TEST_F(Dispatch, AFloatArgumentFillsTheLowFourBytesOfItsSlot)
{
  AudioUnit unit = openEntry(recordingEntryComponent());
  AudioUnitSetParameter(unit, 1, 0, 0, 12.5f, 0);
  const EntryCall& call = recorder().entryCalls.back();
  const long valueSlot = call.params[1]; // arguments: offset, value, element, scope, id
  Float32 value = 0;
  // Reads the first four bytes of the slot, the low half on a little-endian machine. A value
  // passed as a double would fail: 12.5 is then 0x4029000000000000, whose low half is zero.
  std::memcpy(&value, &valueSlot, sizeof value);
  EXPECT_EQ(value, 12.5f);
  // The cast to unsigned makes the shift bring in zeros, so the result is exactly the upper half
  // of the slot.
  EXPECT_EQ(static_cast<unsigned long>(valueSlot) >> 32, 0u);
}

TEST_F(Dispatch, TheComponentManagerSelectorsFollowTheSameConvention)
{
  int storage = 0;
  recorder().storageToSet = reinterpret_cast<Handle>(&storage);
  // A local handle instead of mUnit, because the test closes it itself and TearDown must not
  // dispose of it again.
  ComponentInstance ci = nullptr;
  ASSERT_EQ(OpenAComponent(reinterpret_cast<Component>(recordingEntryComponent()), &ci), noErr);
  // Copied, since later calls add to entryCalls and could move the elements that a reference
  // points to.
  const EntryCall open = recorder().entryCalls.at(0);
  EXPECT_EQ(open.what, kComponentOpenSelect);
  EXPECT_EQ(open.paramSize, 0);
  EXPECT_EQ(open.params, std::vector<long>{reinterpret_cast<long>(ci)});
  EXPECT_EQ(open.storage, nullptr); // nothing stored yet at open

  // The question is itself sent to the entry point, so the record checked next is that of the
  // can-do call.
  EXPECT_EQ(ComponentFunctionImplemented(ci, kAudioUnitRenderSelect), 1);
  EXPECT_EQ(recorder().entryCalls.back().storage, reinterpret_cast<Handle>(&storage)); // what the open stored
  EXPECT_EQ(ComponentFunctionImplemented(ci, -5), 0);
  const EntryCall canDo = recorder().entryCalls.back();
  EXPECT_EQ(canDo.what, kComponentCanDoSelect);
  // The selector is a signed 16-bit value, so -5 has to stay -5 in the 64-bit slot, unlike the
  // unsigned arguments above, which are zero-extended.
  EXPECT_EQ(canDo.params, (std::vector<long>{-5, reinterpret_cast<long>(ci)})); // sign-extended
  EXPECT_EQ(GetComponentVersion(ci), kRecordingEntryVersion);
  EXPECT_EQ(recorder().entryCalls.back().params, std::vector<long>{reinterpret_cast<long>(ci)});

  // Later storage changes reach later calls; close receives the storage too.
  int other = 0;
  // The storage must be looked up on each call; a value remembered from the open would still point
  // to the first variable.
  SetComponentInstanceStorage(ci, reinterpret_cast<Handle>(&other));
  AudioUnitReset(ci, 0, 0);
  EXPECT_EQ(recorder().entryCalls.back().storage, reinterpret_cast<Handle>(&other));
  ASSERT_EQ(CloseComponent(ci), noErr);
  EXPECT_EQ(recorder().entryCalls.back().what, kComponentCloseSelect);
  EXPECT_EQ(recorder().entryCalls.back().params, std::vector<long>{reinterpret_cast<long>(ci)});
  EXPECT_EQ(recorder().entryCalls.back().storage, reinterpret_cast<Handle>(&other));
  // After the first close the handle no longer names an instance, so a second close is refused.
  EXPECT_EQ(CloseComponent(ci), paramErr);
}

TEST_F(Dispatch, CallComponentDispatchPassesACallerBuiltBlock)
{
  ComponentInstance ci = nullptr;
  ASSERT_EQ(OpenAComponent(reinterpret_cast<Component>(recordingEntryComponent()), &ci), noErr);
  // Mirrors the parameter block: the first three fields take 4 bytes and the padding brings params
  // to offset 8. paramSize covers one argument, 8 bytes, so the instance sits in the slot after
  // it, params[1].
  struct
  {
    UInt8 flags;
    UInt8 paramSize;
    SInt16 what;
    UInt32 padding;
    long params[2];
  } block{0, sizeof(long), 0x0101, 0, {0x7F, reinterpret_cast<long>(ci)}};
  // The entry's own status must come back unchanged, even one that the dispatcher could also have
  // produced.
  recorder().methodStatus = badComponentSelector;
  EXPECT_EQ(CallComponentDispatch(reinterpret_cast<ComponentParameters*>(&block)), badComponentSelector);
  EXPECT_EQ(recorder().entryCalls.back().what, 0x0101);
  EXPECT_EQ(recorder().entryCalls.back().params, (std::vector<long>{0x7F, reinterpret_cast<long>(ci)}));

  int notAnInstance = 0;
  // An address that isn't an open instance must be recognised and refused with a status of its
  // own.
  block.params[1] = reinterpret_cast<long>(&notAnInstance);
  EXPECT_EQ(CallComponentDispatch(reinterpret_cast<ComponentParameters*>(&block)), badComponentInstance);
  EXPECT_EQ(CallComponentDispatch(nullptr), paramErr);
  // The handle isn't in mUnit, so TearDown won't close it.
  CloseComponent(ci);
}

TEST_F(Dispatch, MissingMethodsAndBadArgumentsGiveStatuses)
{
  AudioUnit unit = open(recordingFactoryComponent());
  // Set after the open and still expected to count, so the answers of Lookup can't be fixed when
  // the unit is opened.
  recorder().missing = {kAudioUnitRenderSelect};
  EXPECT_EQ(AudioUnitRender(unit, &gFlags, &gStamp, 0, 1, &gBuffers), badComponentSelector);
  EXPECT_EQ(ComponentFunctionImplemented(unit, kAudioUnitRenderSelect), 0); // Lookup's answer
  EXPECT_EQ(ComponentFunctionImplemented(unit, kAudioUnitResetSelect), 1);

  // NULL outputs of GetPropertyInfo are replaced, so the unit always has somewhere to write.
  recorder().calls.clear();
  EXPECT_EQ(AudioUnitGetPropertyInfo(unit, 0, 0, 0, nullptr, nullptr), noErr);
  // Positions 3 and 4 are the size and writable pointers, after the id, scope and element.
  EXPECT_NE(recorder().calls.at(0).args[3], 0);
  EXPECT_NE(recorder().calls.at(0).args[4], 0);
  // GetProperty without a size is refused before the unit sees it.
  recorder().calls.clear();
  EXPECT_EQ(AudioUnitGetProperty(unit, 0, 0, 0, gData, nullptr), kAudio_ParamError);
  EXPECT_TRUE(recorder().calls.empty());

  // Reusing the table means that a row added for a new call gets the null-unit check as well.
  for (const Case& c : cases())
  {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(nullptr), kAudio_ParamError);
  }
  EXPECT_EQ(AudioComponentInstanceGetComponent(nullptr), nullptr);
}
