#include "Validate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <unistd.h>

#include "CF.h"
#include "Commands.h"
#include "EditorWindow.h"
#include "Errors.h"
#include "Instance.h"
#include "Options.h"
#include "StrictChecks.h"
#include "ValidationSupport.h"

namespace auhost
{

namespace
{

constexpr OSStatus kBadSelector = static_cast<OSStatus>(0x80008002);

/** "id 2: 40, expected 250" for every parameter whose value differs. */
void expectValues(CheckOutcome& out, const std::vector<Float32>& got, const std::vector<Float32>& expected,
                  const std::string& when)
{
  for (size_t i = 0; i < expected.size() && i < got.size(); ++i)
    if (std::memcmp(&got[i], &expected[i], sizeof(Float32)) != 0)
      out.expect(false,
                 when + ": parameter " + std::to_string(i) + " is " + text(got[i]) + ", expected " + text(expected[i]));
}

/** A parameter block for the entry, arguments given first to last; the instance follows. */
struct EntryCall
{
  EntryCall(SInt16 what, std::initializer_list<long> args, ComponentInstance instance)
  {
    block.what = what;
    block.paramSize = static_cast<UInt8>(args.size() * sizeof(long));
    size_t i = args.size();
    for (long a : args)
      block.params[--i] = a; // the last argument first
    block.params[args.size()] = reinterpret_cast<long>(instance);
  }
  ComponentParameters* get() { return reinterpret_cast<ComponentParameters*>(&block); }

  struct
  {
    UInt8 flags = 0;
    UInt8 paramSize = 0;
    SInt16 what = 0;
    UInt32 padding = 0;
    long params[8] = {};
  } block;
};

std::string selectorText(SInt16 s)
{
  if (s <= 0xFF)
    return std::to_string(s);
  char t[16];
  std::snprintf(t, sizeof(t), "0x%X", static_cast<unsigned>(s));
  return t;
}

// ---- the checks

void checkBothRoadsOpen(const ValidationContext& ctx, CheckOutcome& out)
{
  for (Road road : {Road::kFactory, Road::kEntry})
  {
    Instance a(ctx.component, road);
    Instance b(ctx.component, road);
    out.expect(a.unit() != b.unit(), std::string(roadName(road)) + ": two instances share a handle");
  }
}

/** Runs `body` on a fresh factory block, opened and then closed as a host would. */
template <class Body>
void withFactoryBlock(const ValidationContext& ctx, CheckOutcome& out, Body body)
{
  if (!out.expect(ctx.factory != nullptr, "the bundle exports no '" + ctx.component.factoryFunction + "'"))
    return;
  AudioComponentPlugInInterface* block = ctx.factory(&ctx.component.desc);
  if (!out.expect(block != nullptr, "the factory returned NULL"))
    return;
  body(block);
  if (block->Open && block->Close && block->Open(block, nullptr) == noErr)
    block->Close(block);
}

void checkFactoryBlock(const ValidationContext& ctx, CheckOutcome& out)
{
  withFactoryBlock(ctx, out, [&](AudioComponentPlugInInterface* block) {
    void* words[8];
    std::memcpy(words, block, sizeof(words));
    const char* const names[] = {"Open",      "Close",    "Lookup",   "reserved",
                                 "Construct", "Destruct", "reserved", "reserved"};
    for (int i = 0; i < 8; ++i)
    {
      const bool wantNull = i == 3 || i >= 6;
      out.expect((words[i] == nullptr) == wantNull, "offset " + std::to_string(8 * i) + " (" + names[i] + ") is " +
                                                      (words[i] ? "set" : "null") + ", expected " +
                                                      (wantNull ? "null" : "a function"));
    }
  });
}

void checkLookup(const ValidationContext& ctx, CheckOutcome& out)
{
  withFactoryBlock(ctx, out, [&](AudioComponentPlugInInterface* block) {
    if (!out.expect(block->Lookup != nullptr, "no Lookup"))
      return;
    for (SInt16 s : {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 14, 15, 16, 17, 18})
      out.expect(block->Lookup(s) != nullptr, "Lookup(" + selectorText(s) + ") is null");
    for (SInt16 s : {0, 8, 12, 13, 19, -1, 0x101, 0x102})
      out.expect(block->Lookup(s) == nullptr, "Lookup(" + selectorText(s) + ") is not null");
  });
}

void checkEntryVersion(const ValidationContext& ctx, CheckOutcome& out)
{
  out.expect(ctx.entry != nullptr, "the bundle exports no '" + ctx.component.entryFunction + "'");
  Instance unit(ctx.component, Road::kEntry);
  const long version = GetComponentVersion(unit.unit());
  out.expect(version == kVersion,
             "the entry answers version " + hex(static_cast<UInt32>(version)) + ", expected " + hex(kVersion));
  out.expect(ctx.component.version == kVersion, "Info.plist says version " + hex(ctx.component.version));
}

void checkEntryCanDo(const ValidationContext& ctx, CheckOutcome& out)
{
  Instance unit(ctx.component, Road::kEntry);
  for (SInt16 s : {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 14, 15, 16, 17})
    out.expect(ComponentFunctionImplemented(unit.unit(), s) == 1, "can-do " + selectorText(s) + " is not 1");
  for (SInt16 s : {0, 8, 12, 13, 18, 19, 0x101, 0x102, 0x105, -1, -2, -3, -4})
    out.expect(ComponentFunctionImplemented(unit.unit(), s) == 0, "can-do " + selectorText(s) + " is not 0");
}

void checkEntryRefusals(const ValidationContext& ctx, CheckOutcome& out)
{
  Instance unit(ctx.component, Road::kEntry);
  struct Case
  {
    SInt16 selector;
    int arguments;
  };
  const Case cases[] = {{0, 0}, {8, 0}, {12, 0}, {13, 0}, {19, 0}, {0x101, 4}, {0x102, 2}};
  for (const Case& c : cases)
  {
    EntryCall call(c.selector, {}, unit.unit());
    call.block.paramSize = static_cast<UInt8>(c.arguments * sizeof(long));
    call.block.params[c.arguments] = reinterpret_cast<long>(unit.unit());
    const ComponentResult r = CallComponentDispatch(call.get());
    out.expect(r == kBadSelector, "selector " + selectorText(c.selector) + " answers " + statusText(r));
  }
}

void checkEntryInstrumentCalls(const ValidationContext& ctx, CheckOutcome& out)
{
  Instance unit(ctx.component, Road::kEntry);
  const ComponentInstance ci = unit.unit();
  for (auto [selector, call] :
       {std::pair{SInt16{0x103}, EntryCall(0x103, {0}, ci)}, std::pair{SInt16{0x104}, EntryCall(0x104, {0}, ci)},
        std::pair{SInt16{0x106}, EntryCall(0x106, {0, 0, 0}, ci)}})
  {
    const ComponentResult r = CallComponentDispatch(call.get());
    out.expect(r == noErr, "selector " + selectorText(selector) + " answers " + statusText(r));
  }
  MusicDeviceNoteParams note{};
  note.argCount = 2;
  note.mPitch = 61.7f;
  note.mVelocity = 100.f;
  NoteInstanceID id = 12345;
  EntryCall start(kMusicDeviceStartNoteSelect, {0, 0, reinterpret_cast<long>(&id), 0, reinterpret_cast<long>(&note)},
                  ci);
  const ComponentResult r = CallComponentDispatch(start.get());
  out.expect(r == noErr, "start-note answers " + statusText(r));
  out.expect(id == 61, "start-note wrote note id " + std::to_string(id) + ", expected the pitch 61");
}

void checkParameterList(const ValidationContext& ctx, CheckOutcome& out)
{
  Instance unit(ctx.component, Road::kFactory);
  const std::vector<ParameterInfo> params = unit.parameters();
  if (!out.expect(params.size() == kParameterCount,
                  std::to_string(params.size()) + " parameters, expected " + std::to_string(kParameterCount)))
    return;
  for (UInt32 i = 0; i < kParameterCount; ++i)
    out.expect(params[i].id == i, "entry " + std::to_string(i) + " has id " + std::to_string(params[i].id));
}

void checkParameterNamesAndUnits(const ValidationContext& ctx, CheckOutcome& out)
{
  Instance unit(ctx.component, Road::kFactory);
  const std::vector<ParameterInfo> params = unit.parameters();
  for (UInt32 i = 0; i < std::min<size_t>(params.size(), kParameterCount); ++i)
  {
    const ParameterInfo& p = params[i];
    const ExpectedParameter& e = kParameters[i];
    const std::string id = "parameter " + std::to_string(i);
    out.expect(p.name == e.name, id + " is named \"" + p.name + "\", expected \"" + e.name + "\"");
    out.expect(p.unit == e.unit, id + " has unit " + unitName(p.unit) + ", expected " + unitName(e.unit));
    out.expect(p.label == e.label, id + " has label \"" + p.label + "\", expected \"" + e.label + "\"");
    const AudioUnitParameterOptions rw = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;
    out.expect((p.flags & rw) == rw, id + " is not readable and writable");
  }
}

void checkParameterRanges(const ValidationContext& ctx, CheckOutcome& out)
{
  Instance unit(ctx.component, Road::kFactory);
  const std::vector<ParameterInfo> params = unit.parameters();
  for (UInt32 i = 0; i < std::min<size_t>(params.size(), kParameterCount); ++i)
  {
    const ParameterInfo& p = params[i];
    const ExpectedParameter& e = kParameters[i];
    const std::string id = "parameter " + std::to_string(i);
    out.expect(p.min == e.min && p.max == e.max, id + " ranges " + text(p.min) + " to " + text(p.max) + ", expected " +
                                                   text(e.min) + " to " + text(e.max));
    out.expect(p.defaultValue == e.defaultValue,
               id + " defaults to " + text(p.defaultValue) + ", expected " + text(e.defaultValue));
    const Float32 value = unit.parameter(p.id);
    out.expect(value == e.defaultValue, id + " starts at " + text(value) + ", not its default");
  }
}

void checkValueStrings(const ValidationContext& ctx, CheckOutcome& out)
{
  Instance unit(ctx.component, Road::kFactory);
  for (const ParameterInfo& p : unit.parameters())
  {
    const bool flagged = (p.flags & kAudioUnitParameterFlag_ValuesHaveStrings) != 0;
    if (p.id != kOversampling)
    {
      out.expect(!flagged, "parameter " + std::to_string(p.id) + " claims value strings");
      continue;
    }
    out.expect(flagged, "Oversampling is not flagged as having value strings");
    const std::vector<std::string> expected = {"Oversampling Off", "Oversampling On"};
    std::string got;
    for (const std::string& s : p.valueStrings)
      got += (got.empty() ? "\"" : ", \"") + s + "\"";
    out.expect(p.valueStrings == expected, "Oversampling's value strings are [" + got + "]");
  }
}

/** Renders at `rate` with `channels`, at block sizes 1, 64 and 512 (each the maximum frames
 *  per slice): every output sample finite and the output not silent. */
Check renderCheck(double rate, UInt32 channels)
{
  const std::string name =
    "render at " + text(rate) + " Hz, " + (channels == 1 ? "mono" : "stereo") + ", blocks of 1, 64 and 512";
  return {
    name, [rate, channels](const ValidationContext& ctx, CheckOutcome& out) {
      const Signal in = testSignal(channels, 2048);
      for (UInt32 block : {1u, 64u, 512u})
      {
        Session s(ctx, Road::kFactory, rate, channels, block);
        s.applyBusySettings();
        s.instance.initialize();
        s.instance.reset();
        Signal result;
        const OSStatus status = s.renderAll(in, block, result);
        if (!out.expect(status == noErr, "block " + std::to_string(block) + ": render answers " + statusText(status)))
          continue;
        double energy = 0;
        size_t bad = 0;
        for (const auto& channel : result)
          for (float v : channel)
          {
            bad += !std::isfinite(v);
            energy += std::isfinite(v) ? double{v} * v : 0.0;
          }
        out.expect(bad == 0, "block " + std::to_string(block) + ": " + std::to_string(bad) + " samples are not finite");
        out.expect(energy > 0, "block " + std::to_string(block) + ": the output is silent");
      }
    }};
}

void checkRoadsRenderAlike(const ValidationContext& ctx, CheckOutcome& out)
{
  const Signal in = testSignal(2, 4096);
  Signal results[2];
  int i = 0;
  for (Road road : {Road::kFactory, Road::kEntry})
  {
    Session s(ctx, road, 48000, 2, 512);
    s.applyBusySettings();
    s.instance.initialize();
    s.instance.reset();
    const OSStatus status = s.renderAll(in, 512, results[i++]);
    out.expect(status == noErr, std::string(roadName(road)) + ": render answers " + statusText(status));
  }
  out.expect(results[0] == results[1], "the entry's output differs from the factory's");
}

void checkRenderRefusals(const ValidationContext& ctx, CheckOutcome& out)
{
  Session s(ctx, Road::kFactory, 48000, 2, 512);
  const Signal in = testSignal(2, 513);
  Signal result;
  OSStatus status = s.render(in, 0, 64, result);
  out.expect(status == kAudioUnitErr_Uninitialized, "render before initialising answers " + statusText(status));
  s.instance.initialize();
  status = s.render(in, 0, 513, result);
  out.expect(status == kAudioUnitErr_TooManyFramesToProcess,
             "513 frames with a maximum of 512 answers " + statusText(status));
  status = s.render(in, 0, 512, result);
  out.expect(status == noErr, "512 frames answers " + statusText(status));
}

void checkBypass(const ValidationContext& ctx, CheckOutcome& out)
{
  for (UInt32 channels : {1u, 2u})
  {
    Session s(ctx, Road::kFactory, 48000, channels, 512);
    s.applyBusySettings();
    s.instance.initialize();
    const Signal in = testSignal(channels, 1024);
    Signal result;
    s.render(in, 0, 512, result); // let the filters hold a tail
    s.instance.setProperty(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, UInt32{1}, "setting bypass");
    const OSStatus status = s.render(in, 512, 512, result);
    out.expect(status == noErr, "render answers " + statusText(status));
    for (UInt32 c = 0; c < channels; ++c)
      out.expect(std::equal(result[c].begin(), result[c].end(), in[c].begin() + 512),
                 std::to_string(channels) + " channels: bypassed output differs from the input");
  }
}

/** Counts latency notifications and keeps the last one's unit and value. */
struct LatencyListener
{
  int calls = 0;
  AudioUnit unit = nullptr;
  Float64 seconds = -1;

  static void proc(void* refCon, AudioUnit unit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement)
  {
    auto* self = static_cast<LatencyListener*>(refCon);
    ++self->calls;
    self->unit = unit;
    UInt32 size = sizeof(self->seconds);
    AudioUnitGetProperty(unit, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, &self->seconds, &size);
  }
};

void checkLatencyNotifications(const ValidationContext& ctx, CheckOutcome& out)
{
  constexpr double kRate = 44100;
  Session s(ctx, Road::kFactory, kRate, 2, 256);
  LatencyListener listener;
  check(AudioUnitAddPropertyListener(s.instance.unit(), kAudioUnitProperty_Latency, &LatencyListener::proc, &listener),
        "adding a latency listener");
  s.instance.initialize();
  const Signal in = testSignal(2, 256);
  Signal result;

  struct Step
  {
    const char* what;
    AudioUnitParameterID id;
    Float32 value;
    int samples;
  };
  const Step steps[] = {
    {"processing", kTrim, 0, 16}, {"oversampling on", kOversampling, 1, 80}, {"All Bypass off", kAllBypass, 0, 0}};
  int expectedCalls = 0;
  for (const Step& step : steps)
  {
    s.instance.setParameter(step.id, step.value);
    s.render(in, 0, 256, result);
    s.render(in, 0, 256, result); // unchanged: no second notification
    ++expectedCalls;
    out.expect(listener.calls == expectedCalls, std::string(step.what) + ": " + std::to_string(listener.calls) +
                                                  " notifications in all, expected " + std::to_string(expectedCalls));
    out.expect(listener.unit == s.instance.unit(), std::string(step.what) + ": the listener was not given the unit");
    out.expect(std::lround(listener.seconds * kRate) == step.samples && listener.seconds == step.samples / kRate,
               std::string(step.what) + ": latency " + text(listener.seconds) + " s, expected " +
                 std::to_string(step.samples) + " samples");
  }
  AudioUnitRemovePropertyListenerWithUserData(s.instance.unit(), kAudioUnitProperty_Latency, &LatencyListener::proc,
                                              &listener);
}

void checkClassInfo(const ValidationContext& ctx, CheckOutcome& out)
{
  Instance unit(ctx.component, Road::kFactory);
  const CFRef<CFPropertyListRef> state = unit.classInfo();
  if (!out.expect(state && CFGetTypeID(state.get()) == CFDictionaryGetTypeID(), "the class info is no dictionary"))
    return;
  const auto dict = static_cast<CFDictionaryRef>(state.get());
  const std::pair<const char*, UInt32> numbers[] = {
    {"version", kVersion}, {"type", FourCC("aufx")}, {"subtype", FourCC("Krz2")}, {"manufacturer", FourCC("Vrnh")}};
  for (const auto& [key, expected] : numbers)
  {
    auto number = static_cast<CFNumberRef>(typedValue(dict, key, CFNumberGetTypeID()));
    SInt64 v = -1;
    if (number)
      CFNumberGetValue(number, kCFNumberSInt64Type, &v);
    out.expect(v == expected, std::string("\"") + key + "\" is " + (number ? hex(static_cast<UInt32>(v)) : "missing") +
                                ", expected " + hex(expected));
  }
  auto name = static_cast<CFStringRef>(typedValue(dict, "name", CFStringGetTypeID()));
  out.expect(name && toString(name).empty(), "\"name\" is missing or not empty");
  const std::vector<UInt8> bytes = stateBytes(unit);
  out.expect(bytes.size() == kChunkBytes,
             "\"data\" holds " + std::to_string(bytes.size()) + " bytes, expected " + std::to_string(kChunkBytes));
}

void checkInfoPlistMatchesClassInfo(const ValidationContext& ctx, CheckOutcome& out)
{
  Instance unit(ctx.component, Road::kFactory);
  const CFRef<CFPropertyListRef> state = unit.classInfo();
  if (!out.expect(state && CFGetTypeID(state.get()) == CFDictionaryGetTypeID(), "the class info is no dictionary"))
    return;
  const auto dict = static_cast<CFDictionaryRef>(state.get());
  // A host files the unit and its presets under what Info.plist says; the unit takes only
  // presets that carry what its class info says.
  const AudioComponentDescription& desc = ctx.component.desc;
  const std::pair<const char*, UInt32> fields[] = {{"type", desc.componentType},
                                                   {"subtype", desc.componentSubType},
                                                   {"manufacturer", desc.componentManufacturer},
                                                   {"version", ctx.component.version}};
  for (const auto& [key, described] : fields)
  {
    const auto number = static_cast<CFNumberRef>(typedValue(dict, key, CFNumberGetTypeID()));
    SInt64 v = 0;
    if (!out.expect(number && CFNumberGetValue(number, kCFNumberSInt64Type, &v),
                    std::string("the class info has no \"") + key + "\" number"))
      continue;
    const bool isVersion = std::strcmp(key, "version") == 0;
    auto shown = [isVersion](UInt32 code) { return isVersion ? versionText(code) : fourCCText(code); };
    // Stored as signed 32-bit numbers: a code with its top bit set reads back negative.
    const bool fits = v >= INT32_MIN && v <= UINT32_MAX;
    out.expect(fits && static_cast<UInt32>(v) == described,
               std::string("Info.plist gives ") + key + " " + shown(described) + ", the unit's class info " +
                 (fits ? shown(static_cast<UInt32>(v)) : std::to_string(v)));
  }
}

/** While it lives, the editor cannot fall back on the user's shared resource folder (in the
 *  Music folder): HOME and XDG_CONFIG_HOME name an empty folder of its own. */
class UserFoldersHidden
{
public:
  UserFoldersHidden()
  {
    std::string pattern = (std::filesystem::temp_directory_path() / "auhost-validate-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
      throw Error("cannot make a folder to stand in for the home folder");
    folder_ = pattern;
    for (Saved& s : saved_)
    {
      if (const char* value = std::getenv(s.name))
        s.value = value;
      setenv(s.name, folder_.c_str(), 1);
    }
  }
  ~UserFoldersHidden()
  {
    for (const Saved& s : saved_)
      s.value ? setenv(s.name, s.value->c_str(), 1) : unsetenv(s.name);
    rmdir(folder_.c_str());
  }
  UserFoldersHidden(const UserFoldersHidden&) = delete;
  UserFoldersHidden& operator=(const UserFoldersHidden&) = delete;

private:
  struct Saved
  {
    const char* name;
    std::optional<std::string> value;
  };
  Saved saved_[2] = {{"HOME", {}}, {"XDG_CONFIG_HOME", {}}};
  std::string folder_;
};

/** Sets the main screen's scale until it goes, then puts the previous one back. */
class ScreenScale
{
public:
  explicit ScreenScale(double scale)
    : previous_(NSScreen::mainScreen()->backingScaleFactor())
  {
    NSScreenSetMainBackingScaleFactor(scale);
  }
  ~ScreenScale() { NSScreenSetMainBackingScaleFactor(previous_); }
  ScreenScale(const ScreenScale&) = delete;
  ScreenScale& operator=(const ScreenScale&) = delete;

private:
  double previous_;
};

void checkEditorResources(const ValidationContext& ctx, CheckOutcome& out)
{
  const UserFoldersHidden hidden;
  Instance unit(ctx.component, Road::kFactory);
  // Each scale loads its own variants of the images; a name counts once, with the scales at
  // which it could not be loaded.
  constexpr int kScales[] = {1, 2, 3};
  std::vector<std::pair<std::string, std::vector<int>>> missing;
  for (const int scale : kScales)
  {
    const ScreenScale screen(scale);
    Editor editor(unit.unit(), "KORVA");
    for (const std::string& name : editor.missingFiles())
    {
      auto it = std::find_if(missing.begin(), missing.end(), [&](const auto& m) { return m.first == name; });
      if (it == missing.end())
        it = missing.insert(missing.end(), {name, {}});
      it->second.push_back(scale);
    }
    editor.close();
  }
  // One line per set of scales: "BG.png, Roboto-Regular.ttf", or "... at screen scale 2".
  std::vector<std::pair<std::vector<int>, std::string>> lines;
  for (const auto& file : missing)
  {
    auto it = std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.first == file.second; });
    if (it == lines.end())
      it = lines.insert(lines.end(), {file.second, ""});
    it->second += (it->second.empty() ? "" : ", ") + file.first;
  }
  for (const auto& [scales, names] : lines)
  {
    std::string where;
    if (scales.size() < std::size(kScales))
    {
      where = scales.size() == 1 ? " at screen scale " : " at screen scales ";
      for (size_t i = 0; i < scales.size(); ++i)
        where += (i == 0 ? "" : i + 1 == scales.size() ? " and " : ", ") + std::to_string(scales[i]);
    }
    out.expect(false, "the editor could not load " + names + " from the bundle" + where);
  }
  out.count(std::size(kScales), "screen scales");
}

/** Every parameter a quarter (a) or three quarters (b) into its range; switches 0 or 1. */
void applyPattern(Instance& unit, bool b)
{
  for (AudioUnitParameterID id = 0; id < kParameterCount; ++id)
  {
    const ExpectedParameter& e = kParameters[id];
    const Float32 v = e.unit == kCustom ? e.min + (b ? 0.75f : 0.25f) * (e.max - e.min) : (b ? e.max : e.min);
    unit.setParameter(id, v);
  }
}

void checkStateRoundTrip(const ValidationContext& ctx, CheckOutcome& out)
{
  Instance a(ctx.component, Road::kFactory);
  Instance b(ctx.component, Road::kEntry);
  applyPattern(a, false);
  a.setParameter(2, 99.5f); // between two steps: kept as it is
  a.setParameter(kTrim, 0.25f);
  const CFRef<CFPropertyListRef> state = a.classInfo();
  b.setClassInfo(state.get(), "restoring the state");
  expectValues(out, parameterValues(b), parameterValues(a), "after the restore");
  const std::vector<UInt8> before = stateBytes(a), after = stateBytes(b);
  out.expect(before.size() == kChunkBytes && before == after, "the restored unit saves other bytes");
}

void checkRefusedStates(const ValidationContext& ctx, CheckOutcome& out)
{
  Instance source(ctx.component, Road::kFactory);
  Instance target(ctx.component, Road::kFactory);
  applyPattern(source, false);
  applyPattern(target, true);
  const std::vector<UInt8> kept = stateBytes(target);
  const CFRef<CFPropertyListRef> state = source.classInfo();

  SInt32 foreign = static_cast<SInt32>(FourCC("Abcd"));
  const CFRef<CFNumberRef> foreignCode(CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &foreign));
  const CFRef<CFStringRef> notANumber = makeString("Krz2");
  struct Damage
  {
    const char* what;
    const char* key;
    CFTypeRef value; // NULL: the key is removed
  };
  const Damage damages[] = {
    {"a foreign subtype", "subtype", foreignCode.get()},
    {"a foreign manufacturer", "manufacturer", foreignCode.get()},
    {"a foreign type", "type", foreignCode.get()},
    {"a subtype of the wrong type", "subtype", notANumber.get()},
    {"no version", "version", nullptr},
    {"no type", "type", nullptr},
    {"no name", "name", nullptr},
    {"no data", "data", nullptr},
  };
  for (const Damage& d : damages)
  {
    const CFRef<CFMutableDictionaryRef> copy(
      CFDictionaryCreateMutableCopy(kCFAllocatorDefault, 0, static_cast<CFDictionaryRef>(state.get())));
    const CFRef<CFStringRef> key = makeString(d.key);
    if (d.value)
      CFDictionarySetValue(copy.get(), key.get(), d.value);
    else
      CFDictionaryRemoveValue(copy.get(), key.get());
    CFPropertyListRef plist = copy.get();
    const OSStatus status = AudioUnitSetProperty(target.unit(), kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                                 &plist, sizeof(plist));
    out.expect(status == kAudioUnitErr_InvalidPropertyValue, std::string(d.what) + ": answers " + statusText(status));
    out.expect(stateBytes(target) == kept, std::string(d.what) + ": the refused state changed the unit");
  }
  CFPropertyListRef notADictionary = notANumber.get();
  const OSStatus status = AudioUnitSetProperty(target.unit(), kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                               &notADictionary, sizeof(notADictionary));
  out.expect(status == kAudioUnitErr_InvalidPropertyValue, "a string for a state: answers " + statusText(status));
}

void checkShortChunks(const ValidationContext& ctx, CheckOutcome& out)
{
  Instance source(ctx.component, Road::kFactory);
  applyPattern(source, false);
  const std::vector<Float32> sourceValues = parameterValues(source);
  const CFRef<CFPropertyListRef> state = source.classInfo();
  std::vector<UInt8> bytes = stateBytes(source);
  bytes.resize(kChunkBytes + 2, 0xEE); // two bytes past the end for the long case

  for (size_t size : {0u, 8u, 12u, 100u, 140u, 190u})
  {
    Instance target(ctx.component, Road::kFactory);
    applyPattern(target, true);
    target.setParameter(11, 1); // so that a reset of the reserved index shows
    const std::vector<Float32> kept = parameterValues(target);

    // Values read in full come from the chunk, the first one cut short becomes 0 fitted to
    // its range, and the rest keep their values; without the editor part nothing is read.
    std::vector<Float32> expected = kept;
    if (size >= 12)
    {
      const size_t complete = std::min<size_t>((size - 12) / 8, kParameterCount);
      for (size_t i = 0; i < complete; ++i)
        expected[i] = sourceValues[i];
      if (complete < kParameterCount)
        expected[complete] = std::clamp(0.f, kParameters[complete].min, kParameters[complete].max);
    }

    const CFRef<CFMutableDictionaryRef> copy(
      CFDictionaryCreateMutableCopy(kCFAllocatorDefault, 0, static_cast<CFDictionaryRef>(state.get())));
    const CFRef<CFDataRef> data(CFDataCreate(kCFAllocatorDefault, bytes.data(), static_cast<CFIndex>(size)));
    const CFRef<CFStringRef> key = makeString("data");
    CFDictionarySetValue(copy.get(), key.get(), data.get());
    CFPropertyListRef plist = copy.get();
    const OSStatus status = AudioUnitSetProperty(target.unit(), kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                                 &plist, sizeof(plist));
    const std::string when = std::to_string(size) + " bytes";
    if (out.expect(status == noErr, when + ": answers " + statusText(status)))
      expectValues(out, parameterValues(target), expected, when);
  }
}

} // namespace

bool CheckOutcome::expect(bool ok, const std::string& detail)
{
  if (!ok)
    failures_.push_back(detail);
  return ok;
}

void CheckOutcome::count(long long n, const std::string& what) { summary_.push_back(std::to_string(n) + " " + what); }

void CheckOutcome::remark(const std::string& text) { summary_.push_back(text); }

std::string CheckOutcome::summary() const
{
  std::string s;
  for (const std::string& part : summary_)
    s += (s.empty() ? "" : ", ") + part;
  return s;
}

std::vector<Check> hostChecks()
{
  std::vector<Check> checks = {
    {"open and close on both roads", checkBothRoadsOpen},
    {"factory block", checkFactoryBlock},
    {"method lookup", checkLookup},
    {"entry version", checkEntryVersion},
    {"entry can-do answers", checkEntryCanDo},
    {"entry refuses selectors it does not serve", checkEntryRefusals},
    {"entry instrument selectors", checkEntryInstrumentCalls},
    {"parameter list", checkParameterList},
    {"parameter names, units and labels", checkParameterNamesAndUnits},
    {"parameter ranges and defaults", checkParameterRanges},
    {"value strings", checkValueStrings},
  };
  for (double rate : {44100.0, 48000.0, 96000.0})
    for (UInt32 channels : {1u, 2u})
      checks.push_back(renderCheck(rate, channels));
  const std::vector<Check> rest = {
    {"both roads render alike", checkRoadsRenderAlike},
    {"render refusals", checkRenderRefusals},
    {"bypass copies the input without delay", checkBypass},
    {"latency notifications", checkLatencyNotifications},
    {"class-info dictionary", checkClassInfo},
    {"Info.plist agrees with the class info", checkInfoPlistMatchesClassInfo},
    {"state round trip", checkStateRoundTrip},
    {"foreign and incomplete states refused", checkRefusedStates},
    {"short state chunks", checkShortChunks},
    {"the editor's images and font load from the bundle", checkEditorResources},
  };
  checks.insert(checks.end(), rest.begin(), rest.end());
  return checks;
}

int runChecks(const ValidationContext& context, const std::vector<Check>& checks, std::FILE* out)
{
  int passed = 0, failed = 0;
  for (const Check& c : checks)
  {
    CheckOutcome outcome;
    try
    {
      c.run(context, outcome);
    }
    catch (const std::exception& e)
    {
      outcome.expect(false, e.what());
    }
    const std::string summary = outcome.summary().empty() ? "" : " (" + outcome.summary() + ")";
    if (outcome.failures().empty())
    {
      ++passed;
      std::fprintf(out, "PASS %s%s\n", c.name.c_str(), summary.c_str());
    }
    else
    {
      ++failed;
      std::string detail = outcome.failures().front();
      for (size_t i = 1; i < outcome.failures().size() && i < 3; ++i)
        detail += "; " + outcome.failures()[i];
      if (outcome.failures().size() > 3)
        detail += "; and " + std::to_string(outcome.failures().size() - 3) + " more";
      std::fprintf(out, "FAIL %s%s: %s\n", c.name.c_str(), summary.c_str(), detail.c_str());
    }
    std::fflush(out);
  }
  std::fprintf(out, "%d passed, %d failed\n", passed, failed);
  return failed;
}

namespace
{

/** The groups --only names, with "concurrency" standing for the checks that run threads. */
std::set<std::string> selectedGroups(const std::string& list, bool strict)
{
  const std::set<std::string> known = {"host",      "render", "input",   "automation",  "realtime",
                                       "listeners", "state",  "presets", "reconfigure", "editor"};
  std::set<std::string> groups;
  size_t start = 0;
  while (start <= list.size())
  {
    const size_t end = std::min(list.find(',', start), list.size());
    const std::string name = list.substr(start, end - start);
    if (name == "concurrency")
      groups.insert({"automation", "realtime", "listeners", "reconfigure", "editor"});
    else if (known.count(name))
      groups.insert(name);
    else
      throw UsageError("--only takes a comma-separated list of host, render, input, automation, realtime, "
                       "listeners, state, presets, reconfigure, editor and concurrency, not '" +
                       name + "'");
    start = end + 1;
  }
  if (!strict && (groups.size() > 1 || !groups.count("host")))
    throw UsageError("--only " + list + ": only the host checks run without --strict");
  return groups;
}

} // namespace

int runValidate(const Args& args)
{
  const Options options("validate", args, {{"strict", false}, {"only"}, {"iterations"}, {"seed"}});
  options.expectPositional(1, 1, "a BUNDLE");
  const bool strict = options.has("strict");
  if (!strict && (options.has("iterations") || options.has("seed")))
    throw UsageError("--iterations and --seed go with --strict");
  StrictOptions strictOptions;
  strictOptions.iterations = options.integer("iterations", strictOptions.iterations, 1, 1000000);
  strictOptions.seed = static_cast<uint64_t>(options.integer("seed", 1, 0, std::numeric_limits<long>::max()));

  std::vector<Check> checks = hostChecks();
  if (strict)
  {
    const std::vector<Check> more = strictChecks(strictOptions);
    checks.insert(checks.end(), more.begin(), more.end());
  }
  if (const auto only = options.value("only"))
  {
    const std::set<std::string> groups = selectedGroups(*only, strict);
    std::erase_if(checks, [&](const Check& c) { return !groups.count(c.group); });
  }

  ValidationContext context;
  context.component = findComponent(options.positional()[0]);
  context.factory = reinterpret_cast<AudioComponentFactoryFunction>(
    bundleFunction(context.component, context.component.factoryFunction));
  context.entry =
    reinterpret_cast<ComponentRoutineUPP>(bundleFunction(context.component, context.component.entryFunction));
  return runChecks(context, checks, stdout) == 0 ? 0 : 1;
}

} // namespace auhost
