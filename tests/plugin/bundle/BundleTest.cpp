// KORVA.component as a host drives it: through the AudioToolbox calls only.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "AUTestHost.h"
#include "GoldenParameters.h"

namespace korva::test
{

namespace
{

// Valid parameter IDs run from 0 to 21, so 22 is the first ID the tests expect to be refused. The
// parameter list is 22 four-byte IDs, 88 bytes.
constexpr int kParams = 22;
// A property read only by these tests. It is expected to give an eight-byte pointer and to be
// read-only.
constexpr AudioUnitPropertyID kInstanceProperty = 0xFFFFFF9B;

// A null string gives an empty one, so optional names can be compared without a check. The caller
// keeps its reference: nothing is released here.
std::string ToString(CFStringRef s)
{
  char buf[256] = "";
  if (s)
    CFStringGetCString(s, buf, sizeof(buf), kCFStringEncodingUTF8);
  return buf;
}

using AudioComponentFactory = AudioComponentPlugInInterface* (*)(const AudioComponentDescription*);
using Entry = ComponentResult (*)(ComponentParameters*, Handle);

/** The bundle's own exports, for the tests that look at what a host never sees directly. */
struct Exports
{
  // Both functions are looked up by their exported names. A name that isn't exported gives a null
  // pointer, which is why the tests assert on `factory` and `entry` before calling them.
  Exports()
  {
    CFURLRef url = BundleURL();
    bundle = CFBundleCreate(kCFAllocatorDefault, url);
    CFRelease(url);
    factory =
      reinterpret_cast<AudioComponentFactory>(CFBundleGetFunctionPointerForName(bundle, CFSTR("KORVA_Factory")));
    entry = reinterpret_cast<Entry>(CFBundleGetFunctionPointerForName(bundle, CFSTR("KORVA_Entry")));
  }
  // Holding the bundle keeps its code loaded for `factory` and `entry`, so an Exports object has
  // to outlive the calls made through them.
  ~Exports() { CFRelease(bundle); }

  CFBundleRef bundle;
  AudioComponentFactory factory;
  Entry entry;
};

// Tests on this fixture run twice, with the unit opened through the factory and then through the
// component entry, and must pass unchanged on both.
class EntryPoints : public ::testing::TestWithParam<EntryPoint>
{
};

} // namespace

TEST(Bundle, RegistersOneEffectComponent)
{
  AudioComponent c = KORVAComponent();
  ASSERT_NE(c, nullptr);
  AudioComponentDescription desc{};
  ASSERT_EQ(AudioComponentGetDescription(c, &desc), noErr);
  EXPECT_EQ(desc.componentType, FourCC("aufx"));
  EXPECT_EQ(desc.componentSubType, FourCC("Krz2"));
  EXPECT_EQ(desc.componentManufacturer, FourCC("Vrnh"));
  UInt32 version = 0;
  ASSERT_EQ(AudioComponentGetVersion(c, &version), noErr);
  // Component versions carry the major number in the upper 16 bits, then one byte each for minor
  // and fix: 0x00040000 is 4.0.0.
  EXPECT_EQ(version, 0x00040000u);
}

// Calls the factory directly, with no description, and reads the block it returns as raw pointers.
// The layout matters because callers reach the functions by offset and not by name.
TEST(Bundle, FactoryBlockLayoutAndLookup)
{
  Exports ex;
  ASSERT_NE(ex.factory, nullptr);
  AudioComponentPlugInInterface* iface = ex.factory(nullptr);
  ASSERT_NE(iface, nullptr);
  // The words at offsets 0, 8 and 16 are Open, Close and Lookup, and offset 24 is the interface's
  // reserved field, which stays null. The four words after it belong to the plug-in's own block:
  // two are filled and two are null.
  void* const* words = reinterpret_cast<void* const*>(iface);
  for (int i : {0, 1, 2, 4, 5})
    EXPECT_NE(words[i], nullptr) << "word at offset " << 8 * i;
  for (int i : {3, 6, 7})
    EXPECT_EQ(words[i], nullptr) << "word at offset " << 8 * i;

  // These are the selectors with a method behind them. The gaps at 8, 12 and 13 are deliberate
  // rows in the next list, so a lookup that only tested a range would fail.
  for (SInt16 s : {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 14, 15, 16, 17, 18})
    EXPECT_NE(iface->Lookup(s), nullptr) << s;
  // 0x101 and 0x102 have the low bytes 1 and 2, which are valid selectors. They must give null, so
  // the lookup has to compare the whole 16-bit number.
  for (SInt16 s : {0, 8, 12, 13, 19, -1, 0x101, 0x102, 0x7FFF})
    EXPECT_EQ(iface->Lookup(s), nullptr) << s;

  // Open builds the plug-in, Close destroys it and releases the block.
  ASSERT_EQ(iface->Open(iface, nullptr), noErr);
  // This is the last use of `iface`; the pointer is dead once Close returns.
  EXPECT_EQ(iface->Close(iface), noErr);
}

// Calls the exported entry with parameter blocks built by hand, so selectors that AudioToolbox
// might not pass on can be tried too.
TEST(Bundle, EntryAnswers)
{
  Exports ex;
  ASSERT_NE(ex.entry, nullptr);
  // Has the shape of a 64-bit ComponentParameters block: two bytes, a 16-bit selector and four
  // bytes of padding put the first parameter at offset 8.
  struct
  {
    UInt8 flags;
    UInt8 paramSize;
    SInt16 what;
    UInt32 pad;
    long params[8];
  } call{};
  // Takes the arguments in the order of the C call and returns what the entry answers. The block
  // is cleared first so nothing is left over from the previous call, and `params` has room for
  // eight arguments at most.
  auto dispatch = [&](SInt16 what, std::vector<long> args) {
    call = {};
    call.what = what;
    call.paramSize = static_cast<UInt8>(args.size() * sizeof(long));
    // The block holds the arguments last to first. For the start-note call below, with five
    // arguments, `params[0]` is the pointer to the note parameters, `params[2]` the pointer to the
    // note ID, and `paramSize` is 40.
    for (size_t i = 0; i < args.size(); ++i)
      call.params[i] = args[args.size() - 1 - i];
    return ex.entry(reinterpret_cast<ComponentParameters*>(&call), nullptr);
  };

  // Can-do answers 1 or 0 and is no error status. Selector 18 gets 0 here although the factory's
  // Lookup finds a method for it, so the two lists are not interchangeable.
  EXPECT_EQ(dispatch(kComponentCanDoSelect, {9}), 1);
  EXPECT_EQ(dispatch(kComponentCanDoSelect, {8}), 0);
  EXPECT_EQ(dispatch(kComponentCanDoSelect, {18}), 0);
  EXPECT_EQ(dispatch(kComponentCanDoSelect, {-1}), 0);
  EXPECT_EQ(dispatch(kComponentCanDoSelect, {0x101}), 0);
  // An unknown selector gets the Component Manager's bad-selector status. The literal is unsigned,
  // so it is cast to the signed result type before the comparison.
  EXPECT_EQ(dispatch(0, {}), static_cast<ComponentResult>(0x80008002));
  EXPECT_EQ(dispatch(0x101, {}), static_cast<ComponentResult>(0x80008002));
  // Accepted with no arguments, though its neighbour 0x101 is refused: the selectors above 0x100
  // are told apart one by one.
  EXPECT_EQ(dispatch(0x103, {}), 0);

  // Start-note: the pitch as a whole number, cut towards zero and held to the note ID's range.
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // Converting a float to an unsigned integer is undefined in C++ when the whole part doesn't fit,
  // so the unit has to limit the pitch before the cast. The rows stand on both sides of each
  // limit, with NaN in both signs.
  struct Note
  {
    float pitch;
    NoteInstanceID id;
  };
  // Floats just below 2^32 are 256 apart, so 4294967040 is the last one that converts as it is.
  // The next float, 4294967296, no longer fits in 32 bits and gives the largest ID.
  const Note notes[] = {
    {61.7f, 61},
    {0.f, 0},
    {0.99f, 0},
    {-0.5f, 0},
    {-1.f, 0},
    {-kInf, 0},
    {std::numeric_limits<float>::quiet_NaN(), 0},
    {-std::numeric_limits<float>::quiet_NaN(), 0},
    {4294967040.f, 4294967040u}, // the largest float below 2^32
    {4294967296.f, 0xFFFFFFFFu},
    {5e9f, 0xFFFFFFFFu},
    {kInf, 0xFFFFFFFFu},
  };
  for (const Note& n : notes)
  {
    // No row expects 12345, so an ID that was never written shows up as a failure.
    NoteInstanceID note = 12345;
    MusicDeviceNoteParams np{};
    // Counts the values that follow it, pitch and velocity.
    np.argCount = 2;
    np.mPitch = n.pitch;
    // The arguments are instrument, group, where to put the note ID, the frame offset and the note
    // parameters.
    EXPECT_EQ(dispatch(0x105, {0, 0, reinterpret_cast<long>(&note), 0, reinterpret_cast<long>(&np)}), 0) << n.pitch;
    EXPECT_EQ(note, n.id) << n.pitch;
  }

  // Through the Component Manager, the version selector reaches the open plug-in.
  AudioUnit unit = Open(EntryPoint::kComponentEntry);
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(GetComponentVersion(unit), 0x00040000);
  CloseComponent(unit);
}

// The view and the instance pointer must be the same whichever way the unit was opened, since a
// host's view code finds the plug-in through them.
TEST_P(EntryPoints, SameViewClassAndNoPresets)
{
  AudioUnit unit = Open(GetParam());
  ASSERT_NE(unit, nullptr);

  AudioUnitCocoaViewInfo view{};
  ASSERT_EQ(GetProp(unit, kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, view), noErr);
  EXPECT_EQ(ToString(view.mCocoaAUViewClass[0]), "KORVA_View");
  char path[1024] = "";
  CFURLGetFileSystemRepresentation(view.mCocoaAUViewBundleLocation, true, reinterpret_cast<UInt8*>(path), sizeof(path));
  // Only the bundle's name is looked for, so the test holds wherever the component is installed.
  EXPECT_NE(std::string(path).find("KORVA.component"), std::string::npos);
  // The unit hands over a reference to the location and one to the class name. The caller releases
  // both, after their last use above.
  CFRelease(view.mCocoaAUViewBundleLocation);
  CFRelease(view.mCocoaAUViewClass[0]);

  CFArrayRef presets = nullptr;
  ASSERT_EQ(GetProp(unit, kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, presets), noErr);
  // Having no factory presets is answered with an empty array and not with an error. The array is
  // the caller's to release even so.
  EXPECT_EQ(CFArrayGetCount(presets), 0);
  CFRelease(presets);

  void* object = nullptr;
  // The scope and the element make no difference to this property: three scopes with element 3
  // give a pointer each time. It is only compared with null and is not released, as it carries no
  // reference.
  for (AudioUnitScope scope : {0u, 1u, 7u})
  {
    UInt32 size = 8;
    EXPECT_EQ(AudioUnitGetProperty(unit, kInstanceProperty, scope, 3, &object, &size), noErr);
    EXPECT_NE(object, nullptr);
    EXPECT_EQ(size, 8u);
  }
  Close(unit, GetParam());
}

// Follows the present preset through accepted and refused writes, and then counts the references
// the unit holds on the name.
TEST_P(EntryPoints, AUserPresetCanBeMadeThePresentPreset)
{
  AudioUnit unit = Open(GetParam());
  ASSERT_NE(unit, nullptr);
  // Reads the preset back as a number and a copied name. It starts from 99, a number no case uses,
  // so a read that wrote nothing can't pass. The name is copied before its reference is released.
  auto present = [&] {
    AUPreset preset{99, nullptr};
    EXPECT_EQ(GetProp(unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, preset), noErr);
    const std::string name = ToString(preset.presetName);
    if (preset.presetName)
      CFRelease(preset.presetName); // the caller's to release
    return std::pair{preset.presetNumber, name};
  };
  // A unit that was just opened already has a present preset, number -1 with no text.
  EXPECT_EQ(present(), (std::pair<SInt32, std::string>{-1, ""}));

  SInt32 seven = 7;
  // A Core Foundation object of the wrong type. The unit can't tell it from a string by testing
  // for null; it has to look at the type.
  CFNumberRef notAString = CFNumberCreate(nullptr, kCFNumberSInt32Type, &seven);
  struct Case
  {
    SInt32 number;
    const char* name; // nullptr: none; "#": a number in its place
    OSStatus status;
    SInt32 readNumber;
    const char* readName;
  };
  // The rows run in order on one unit, so a refused row expects the preset left by the last
  // accepted one: after -7 is stored, four refusals in a row still read -7. Negative numbers are
  // user presets and need a name, but that name may be empty, as in the last row.
  const Case cases[] = {
    {-1, "Warm Bass", noErr, -1, "Warm Bass"},
    {-7, "Übergang", noErr, -7, "Übergang"},
    {0, "Factory", kAudioUnitErr_InvalidPropertyValue, -7, "Übergang"}, // no factory presets
    {3, nullptr, kAudioUnitErr_InvalidPropertyValue, -7, "Übergang"},
    {-1, nullptr, kAudioUnitErr_InvalidPropertyValue, -7, "Übergang"},
    {-1, "#", kAudioUnitErr_InvalidPropertyValue, -7, "Übergang"},
    {-2, "", noErr, -2, ""},
  };
  for (const Case& c : cases)
  {
    // Each branch that gives an object gives one reference owned by this loop. The number is
    // retained for that reason, so the single release below fits both kinds.
    CFStringRef name = !c.name                      ? nullptr
                       : std::string(c.name) == "#" ? reinterpret_cast<CFStringRef>(CFRetain(notAString))
                                                    : CFStringCreateWithCString(nullptr, c.name, kCFStringEncodingUTF8);
    EXPECT_EQ(SetProp(unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, AUPreset{c.number, name}),
              c.status)
      << c.number << " " << (c.name ? c.name : "(no name)");
    if (name)
      CFRelease(name); // what the unit keeps, it has retained
    EXPECT_EQ(present(), (std::pair<SInt32, std::string>{c.readNumber, c.readName}))
      << c.number << " " << (c.name ? c.name : "(no name)");
  }
  CFRelease(notAString);

  // The unit holds one reference to the name it keeps, and gives it up when it is replaced and
  // when the unit closes.
  CFStringRef first = CFStringCreateWithCString(nullptr, "First", kCFStringEncodingUTF8);
  // Both names are created afresh with one reference, so any count above 1 is the unit's doing.
  CFStringRef second = CFStringCreateWithCString(nullptr, "Second", kCFStringEncodingUTF8);
  ASSERT_EQ(SetProp(unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, AUPreset{-1, first}), noErr);
  // One reference is the test's and one the unit's. A count of 1 would mean the unit kept a
  // pointer it doesn't own, and 3 would be a leak.
  EXPECT_EQ(CFGetRetainCount(first), 2);
  ASSERT_EQ(SetProp(unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, AUPreset{-1, second}), noErr);
  // Setting the second name drops the unit's reference to the first, and only the test's is left.
  EXPECT_EQ(CFGetRetainCount(first), 1);
  EXPECT_EQ(CFGetRetainCount(second), 2);
  Close(unit, GetParam());
  // Readable after the unit is closed because the test still owns its own reference.
  EXPECT_EQ(CFGetRetainCount(second), 1);
  CFRelease(first);
  CFRelease(second);
}

// First asks for size and writability without touching values, then tries writes and reads that
// must be refused.
TEST_P(EntryPoints, PropertySizesWritabilityAndRefusals)
{
  AudioUnit unit = Open(GetParam());
  ASSERT_NE(unit, nullptr);

  // `size` and `writable` are compared only in rows that expect success; in the other rows they
  // are fillers.
  struct Case
  {
    AudioUnitPropertyID id;
    AudioUnitScope scope;
    AudioUnitElement elem;
    OSStatus status;
    UInt32 size;
    bool writable;
  };
  // The element means different things here. For parameter info and value strings it is a
  // parameter ID, so 21 is the last valid one and 22 is refused. A parameter list on the input
  // scope is no error but an empty list, size 0. The view property is 16 bytes: one pointer for
  // the bundle's location and one for a single class name.
  const Case cases[] = {
    {kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, noErr, 8, true},
    {kAudioUnitProperty_ClassInfo, kAudioUnitScope_Input, 0, kAudioUnitErr_InvalidScope, 0, false},
    {kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input, 0, noErr, sizeof(AudioUnitConnection), true},
    {kAudioUnitProperty_MakeConnection, kAudioUnitScope_Output, 0, kAudioUnitErr_InvalidScope, 0, false},
    {kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0, noErr, 8, true},
    {kAudioUnitProperty_SampleRate, kAudioUnitScope_Input, 1, kAudioUnitErr_InvalidElement, 0, false},
    {kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, noErr, kParams * 4, false},
    {kAudioUnitProperty_ParameterList, kAudioUnitScope_Input, 0, noErr, 0, false},
    {kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, 21, noErr, sizeof(AudioUnitParameterInfo), false},
    {kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, 22, kAudioUnitErr_InvalidParameter, 0, false},
    {kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, noErr, sizeof(AudioStreamBasicDescription), true},
    {kAudioUnitProperty_StreamFormat, kAudioUnitScope_Global, 0, kAudioUnitErr_InvalidScope, 0, false},
    {kAudioUnitProperty_ElementCount, kAudioUnitScope_Output, 0, noErr, 4, false},
    {kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, noErr, 8, false},
    {kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, 0, noErr, 2 * sizeof(AUChannelInfo), false},
    {kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, noErr, 4, true},
    {kAudioUnitProperty_ParameterValueStrings, kAudioUnitScope_Global, 21, noErr, 8, false},
    {kAudioUnitProperty_ParameterValueStrings, kAudioUnitScope_Global, 0, kAudioUnitErr_InvalidProperty, 0, false},
    {kAudioUnitProperty_TailTime, kAudioUnitScope_Global, 0, noErr, 8, false},
    {kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, noErr, 4, true},
    {kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, noErr, sizeof(AURenderCallbackStruct), true},
    {kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0, noErr, 8, false},
    {kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, noErr, sizeof(AUPreset), true},
    {kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, noErr, 16, false},
    {kInstanceProperty, kAudioUnitScope_Output, 5, noErr, 8, false},
    {kAudioUnitProperty_AudioChannelLayout, kAudioUnitScope_Output, 0, kAudioUnitErr_InvalidProperty, 0, false},
    {999, kAudioUnitScope_Global, 0, kAudioUnitErr_InvalidProperty, 0, false},
  };
  for (const Case& c : cases)
  {
    // Both results start from values that would fail if left alone: no row has the size 12345, and
    // 7 would read as writable in the read-only rows.
    UInt32 size = 12345;
    Boolean writable = 7;
    EXPECT_EQ(AudioUnitGetPropertyInfo(unit, c.id, c.scope, c.elem, &size, &writable), c.status) << "property " << c.id;
    if (c.status == noErr)
    {
      EXPECT_EQ(size, c.size) << "property " << c.id;
      EXPECT_EQ(writable != 0, c.writable) << "property " << c.id;
    }
  }

  // Wrong size, wrong value, read-only: Apple's status, and nothing changes.
  const Float64 rate = 44100.0;
  // The rate itself is valid, but 4 bytes are announced for an 8-byte Float64, so the size alone
  // must cause the refusal.
  EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0, &rate, 4),
            kAudioUnitErr_InvalidPropertyValue);
  // NaN is its own case because every ordered comparison with it is false: a check such as `rate
  // <= 0` would let it through.
  const Float64 badRates[] = {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN()};
  for (Float64 bad : badRates)
    EXPECT_EQ(SetProp(unit, kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, bad),
              kAudioUnitErr_InvalidPropertyValue);
  Float64 now = 0;
  GetProp(unit, kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, now);
  // Still the rate from before the four refused writes.
  EXPECT_EQ(now, 48000.0);
  EXPECT_EQ(SetProp(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, UInt32{0}),
            kAudioUnitErr_InvalidPropertyValue);
  // Above the accepted range: 1 << 30 is 1073741824 frames. With the zero before it, both ends of
  // the range are tried.
  EXPECT_EQ(SetProp(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, UInt32{1u << 30}),
            kAudioUnitErr_InvalidPropertyValue);
  // The size and scope are right, so the status must say that the property can't be written and
  // not that the value is bad.
  EXPECT_EQ(SetProp(unit, kAudioUnitProperty_Latency, kAudioUnitScope_Global, Float64{1}),
            kAudioUnitErr_PropertyNotWritable);
  AudioStreamBasicDescription threeChannels = FloatFormat(48000, 3);
  EXPECT_EQ(SetProp(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, threeChannels),
            kAudioUnitErr_FormatNotSupported);
  AudioStreamBasicDescription interleaved = FloatFormat(48000, 2);
  // Replaces the flags with a set that lacks the non-interleaved bit, so the format now claims
  // both channels share one buffer. The rest of the format stays as it was.
  interleaved.mFormatFlags = kAudioFormatFlagsNativeFloatPacked;
  EXPECT_EQ(SetProp(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, interleaved),
            kAudioUnitErr_FormatNotSupported);
  Float64 tooSmall = 0;
  // Announces room for half a Float64. The unit must refuse and not write past what the caller
  // offered.
  UInt32 smallSize = 4;
  EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, &tooSmall, &smallSize),
            kAudioUnitErr_InvalidPropertyValue);

  // A mismatched pair of channel counts is refused when initialising.
  SetProp(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, FloatFormat(48000, 1));
  // Only the input was made mono, so it no longer matches the output. The check belongs here
  // because a host sets the two formats one after the other and passes through such a state on the
  // way.
  EXPECT_EQ(AudioUnitInitialize(unit), kAudioUnitErr_FormatNotSupported);
  Close(unit, GetParam());
}

// Compares the parameters with the golden table, then checks the ways a value can arrive: typed
// text, a direct set and scheduled events.
TEST_P(EntryPoints, ParametersAsTheHostSeesThem)
{
  AudioUnit unit = Open(GetParam());
  ASSERT_NE(unit, nullptr);

  AudioUnitParameterID ids[kParams] = {};
  UInt32 size = sizeof(ids);
  // `ids` has room for exactly 22 IDs. They must come in order, equal to their index, because the
  // rest of the test uses table indexes as IDs.
  ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids, &size), noErr);
  for (int i = 0; i < kParams; ++i)
    EXPECT_EQ(ids[i], static_cast<AudioUnitParameterID>(i));

  // The unit follows the kind: a declared double shows its label as a custom unit's name, an
  // integer is indexed, the undeclared index generic.
  for (const golden::Param& p : golden::params)
  {
    SCOPED_TRACE(p.index);
    const AudioUnitParameterUnit expectedUnit = p.kind == golden::ParamKind::real ? kAudioUnitParameterUnit_CustomUnit
                                                : p.kind == golden::ParamKind::integer
                                                  ? kAudioUnitParameterUnit_Indexed
                                                  : kAudioUnitParameterUnit_Generic;
    // A parameter has texts if the golden display texts mention its index at least once. The flag
    // must agree in both directions.
    bool hasTexts = false;
    for (const golden::DisplayText& t : golden::displayTexts)
      hasTexts = hasTexts || t.index == p.index;
    AudioUnitParameterInfo info{};
    ASSERT_EQ(GetProp(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, info, p.index), noErr);
    EXPECT_STREQ(info.name, p.name);
    EXPECT_EQ(ToString(info.cfNameString), p.name);
    EXPECT_EQ(info.unit, expectedUnit);
    // A parameter without a custom unit may leave the unit name null, which ToString turns into
    // the empty string expected here.
    EXPECT_EQ(ToString(info.unitName), expectedUnit == kAudioUnitParameterUnit_CustomUnit ? p.label : "");
    // Golden values are narrowed to float first, as the host's structure holds floats and a wider
    // value such as 0.1 would not compare equal.
    EXPECT_EQ(info.minValue, static_cast<float>(p.minValue));
    EXPECT_EQ(info.maxValue, static_cast<float>(p.maxValue));
    EXPECT_EQ(info.defaultValue, static_cast<float>(p.defaultValue));
    EXPECT_TRUE(info.flags & kAudioUnitParameterFlag_IsReadable);
    EXPECT_TRUE(info.flags & kAudioUnitParameterFlag_IsWritable);
    EXPECT_EQ((info.flags & kAudioUnitParameterFlag_ValuesHaveStrings) != 0, hasTexts);
    // With this flag set, the caller owns the names. They are released here, after the last
    // comparison that reads them, and without the flag they must be left alone.
    if (info.flags & kAudioUnitParameterFlag_CFNameRelease)
    {
      CFRelease(info.cfNameString);
      if (info.unitName)
        CFRelease(info.unitName);
    }
  }

  CFArrayRef strings = nullptr;
  ASSERT_EQ(GetProp(unit, kAudioUnitProperty_ParameterValueStrings, kAudioUnitScope_Global, strings, 21), noErr);
  ASSERT_EQ(CFArrayGetCount(strings), 2);
  EXPECT_EQ(ToString(static_cast<CFStringRef>(CFArrayGetValueAtIndex(strings, 0))), "Oversampling Off");
  EXPECT_EQ(ToString(static_cast<CFStringRef>(CFArrayGetValueAtIndex(strings, 1))), "Oversampling On");
  // Releasing the array is enough: the two strings were borrowed from it and carry no reference of
  // their own.
  CFRelease(strings);

  // A value typed as text is fitted to its parameter as a set value is; only what is no number
  // is refused.
  struct Typed
  {
    AudioUnitParameterID id;
    CFStringRef text;
    OSStatus status;
    float value;
  };
  // Parameter 0 runs from -12 to 12, so "40" becomes 12. "-1e999" is too large for a double but
  // still a number, and ends at -12. A refused text leaves the result at the 0 it started with.
  const Typed typed[] = {
    {0, CFSTR("3.25"), noErr, 3.25f},
    {0, CFSTR("40"), noErr, 12.f},
    {0, CFSTR("inf"), noErr, 12.f},
    {0, CFSTR("-1e999"), noErr, -12.f},
    {21, CFSTR("Oversampling On"), noErr, 1.f},
    {0, CFSTR("nan"), kAudioUnitErr_InvalidPropertyValue, 0.f},
    {0, CFSTR("loud"), kAudioUnitErr_InvalidPropertyValue, 0.f},
  };
  for (const Typed& t : typed)
  {
    // The request goes both ways: the ID and text are read by the unit, and the value is written
    // back into the same structure.
    AudioUnitParameterValueFromString request{t.id, t.text, 0.f};
    EXPECT_EQ(GetProp(unit, kAudioUnitProperty_ParameterValueFromString, kAudioUnitScope_Global, request), t.status)
      << ToString(t.text);
    EXPECT_EQ(request.outValue, t.value) << ToString(t.text);
  }

  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  struct Set
  {
    AudioUnitParameterID id;
    float in;
    OSStatus status;
    float stored;
    AudioUnitScope scope = kAudioUnitScope_Global;
  };
  // The rows build on each other. Parameter 2 is set to 99.5, keeps it when NaN is refused, then
  // goes to its limits 300 and 30; the two input-scope rows must find that 30 unchanged. Parameter
  // 16 takes whole numbers, so 0.6 is stored as 1 and 0.4 as 0.
  const Set sets[] = {
    {0, 20.f, noErr, 12.f},
    {15, -30.f, noErr, -24.f},
    {16, 0.6f, noErr, 1.f},
    {16, 0.4f, noErr, 0.f},
    {2, 99.5f, noErr, 99.5f},
    {2, kNaN, kAudioUnitErr_InvalidParameterValue, 99.5f},
    {2, kInf, noErr, 300.f},
    {2, -kInf, noErr, 30.f},
    {16, -kInf, noErr, 0.f},
    {21, kInf, noErr, 1.f},
    {2, 50.f, kAudioUnitErr_InvalidProperty, 30.f, kAudioUnitScope_Input},
    {2, kInf, kAudioUnitErr_InvalidProperty, 30.f, kAudioUnitScope_Input},
  };
  for (const Set& s : sets)
  {
    EXPECT_EQ(AudioUnitSetParameter(unit, s.id, s.scope, 0, s.in, 0), s.status) << s.id << " <- " << s.in;
    AudioUnitParameterValue v = -1;
    // Reads from the global scope even when the row wrote to another, which shows that a refused
    // scope didn't change the real value.
    ASSERT_EQ(AudioUnitGetParameter(unit, s.id, kAudioUnitScope_Global, 0, &v), noErr);
    EXPECT_EQ(v, s.stored) << s.id;
  }
  EXPECT_EQ(AudioUnitSetParameter(unit, 22, kAudioUnitScope_Global, 0, 1.f, 0), kAudioUnitErr_InvalidParameter);

  // Four events in one call, the later ones copied from the first and then altered. The infinities
  // must stop at the limits of parameters 0 and 15, as they do with a direct set.
  AudioUnitParameterEvent events[4]{};
  events[0].scope = kAudioUnitScope_Global;
  events[0].parameter = 9;
  events[0].eventType = kParameterEvent_Immediate;
  events[0].eventValues.immediate.value = 4.5f;
  events[1] = events[0];
  events[1].parameter = 12;
  events[1].eventType = kParameterEvent_Ramped;
  // Both ends of the ramp are 6, yet parameter 12 is expected to read 0 below: the event is
  // accepted without its value being taken.
  events[1].eventValues.ramp.startValue = 6.f;
  events[1].eventValues.ramp.endValue = 6.f;
  events[2] = events[0];
  events[2].parameter = 0;
  events[2].eventValues.immediate.value = -kInf;
  events[3] = events[0];
  events[3].parameter = 15;
  events[3].eventValues.immediate.value = kInf;
  EXPECT_EQ(AudioUnitScheduleParameters(unit, events, 4), noErr);
  // Each variable starts from a value other than the one expected, so a failed read can't pass by
  // chance.
  AudioUnitParameterValue high = 0, mid = 1, trim = 0, drive = 0;
  AudioUnitGetParameter(unit, 9, kAudioUnitScope_Global, 0, &high);
  AudioUnitGetParameter(unit, 12, kAudioUnitScope_Global, 0, &mid);
  AudioUnitGetParameter(unit, 0, kAudioUnitScope_Global, 0, &trim);
  AudioUnitGetParameter(unit, 15, kAudioUnitScope_Global, 0, &drive);
  EXPECT_EQ(high, 4.5f);
  EXPECT_EQ(mid, 0.f);
  EXPECT_EQ(trim, -12.f);
  EXPECT_EQ(drive, 24.f);
  Close(unit, GetParam());
}

// The last argument names the two runs, so a failure shows Factory or Entry in the test's name.
INSTANTIATE_TEST_SUITE_P(BothEntryPoints, EntryPoints,
                         ::testing::Values(EntryPoint::kFactory, EntryPoint::kComponentEntry),
                         [](const auto& info) { return info.param == EntryPoint::kFactory ? "Factory" : "Entry"; });

} // namespace korva::test
