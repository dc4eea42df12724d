// The component as a host opens it: instances on both entry points, the factory's interface
// block and its method lookup, and the Component Manager entry's version, can-do answers and
// refusals.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include <CoreServices/CoreServices.h>

#include "core/Errors.h"
#include "core/Instance.h"
#include "validate/HostChecks.h"
#include "validate/Session.h"

namespace auhost::validate
{

namespace
{

constexpr OSStatus kBadSelector = static_cast<OSStatus>(0x80008002);

/** A parameter block for the entry, arguments given first to last; the instance follows. */
struct EntryCall
{
  // Lays the arguments out backwards, with the instance after them: for {a, b, c}, params[0] to
  // params[2] hold c, b, a and params[3] the instance, and paramSize is 24 with 8-byte longs, the
  // instance not included. At most 7 arguments fit, since the instance needs one of the 8 slots.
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

  // Must match the layout of ComponentParameters, as get() casts to it: the padding puts params at
  // offset 8. The pointer from get() leads into this object, which must outlive the call.
  struct
  {
    UInt8 flags = 0;
    UInt8 paramSize = 0;
    SInt16 what = 0;
    UInt32 padding = 0;
    long params[8] = {};
  } block;
};

// Negative and small selectors print in decimal, larger ones in hex: -1 gives "-1", 19 gives "19"
// and 0x101 gives "0x101".
std::string selectorText(SInt16 s)
{
  if (s <= 0xFF)
    return std::to_string(s);
  char t[16];
  std::snprintf(t, sizeof(t), "0x%X", static_cast<unsigned>(s));
  return t;
}

void checkBothEntryPointsOpen(const ValidationContext& ctx, CheckOutcome& out)
{
  for (EntryPoint entryPoint : {EntryPoint::kFactory, EntryPoint::kComponentEntry})
  {
    // Both instances must be alive when the handles are compared; once one is closed, its handle
    // could rightly be given out again.
    Instance a(ctx.component, entryPoint);
    Instance b(ctx.component, entryPoint);
    out.expect(a.unit() != b.unit(), std::string(entryPointName(entryPoint)) + ": two instances share a handle");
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
  // Runs before Open, so the body sees the block just as the factory returned it.
  body(block);
  // Close follows only an Open that succeeded; a failing Open is not reported by this helper.
  if (block->Open && block->Close && block->Open(block, nullptr) == noErr)
    block->Close(block);
}

void checkFactoryBlock(const ValidationContext& ctx, CheckOutcome& out)
{
  withFactoryBlock(ctx, out, [&](AudioComponentPlugInInterface* block) {
    // Copied as raw pointers so that the reserved words can be tested too. The block must be at
    // least 8 pointers long, 64 bytes.
    void* words[8];
    std::memcpy(words, block, sizeof(words));
    const char* const names[] = {"Open",      "Close",    "Lookup",   "reserved",
                                 "Construct", "Destruct", "reserved", "reserved"};
    for (int i = 0; i < 8; ++i)
    {
      // Null is expected at offsets 24, 48 and 56, a function at 0, 8, 16, 32 and 40.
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
    // Selector 18 must be found here, yet checkEntryCanDo() expects the answer 0 for it, so the
    // two lists are not interchangeable.
    for (SInt16 s : {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 14, 15, 16, 17, 18})
      out.expect(block->Lookup(s) != nullptr, "Lookup(" + selectorText(s) + ") is null");
    for (SInt16 s : {0, 8, 12, 13, 19, -1, 0x101, 0x102})
      out.expect(block->Lookup(s) == nullptr, "Lookup(" + selectorText(s) + ") is not null");
  });
}

void checkEntryVersion(const ValidationContext& ctx, CheckOutcome& out)
{
  out.expect(ctx.entry != nullptr, "the bundle exports no '" + ctx.component.entryFunction + "'");
  Instance unit(ctx.component, EntryPoint::kComponentEntry);
  // The version the product promises where auhost knows it, else the one Info.plist gives.
  const UInt32 expected = ctx.profile ? ctx.profile->version : ctx.component.version;
  const long version = GetComponentVersion(unit.unit());
  out.expect(version == expected,
             "the entry answers version " + hex(static_cast<UInt32>(version)) + ", expected " + hex(expected));
  // With a profile, the entry and Info.plist are each compared with the profile's version, so it
  // is clear which of them is wrong.
  if (ctx.profile)
    out.expect(ctx.component.version == ctx.profile->version, "Info.plist says version " + hex(ctx.component.version));
}

void checkEntryCanDo(const ValidationContext& ctx, CheckOutcome& out)
{
  Instance unit(ctx.component, EntryPoint::kComponentEntry);
  for (SInt16 s : {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 14, 15, 16, 17})
    out.expect(ComponentFunctionImplemented(unit.unit(), s) == 1, "can-do " + selectorText(s) + " is not 1");
  // 0x103, 0x104 and 0x106 stand in neither list; checkEntryInstrumentCalls() calls them instead.
  for (SInt16 s : {0, 8, 12, 13, 18, 19, 0x101, 0x102, 0x105, -1, -2, -3, -4})
    out.expect(ComponentFunctionImplemented(unit.unit(), s) == 0, "can-do " + selectorText(s) + " is not 0");
}

void checkEntryRefusals(const ValidationContext& ctx, CheckOutcome& out)
{
  Instance unit(ctx.component, EntryPoint::kComponentEntry);
  struct Case
  {
    SInt16 selector;
    int arguments;
  };
  const Case cases[] = {{0, 0}, {8, 0}, {12, 0}, {13, 0}, {19, 0}, {0x101, 4}, {0x102, 2}};
  for (const Case& c : cases)
  {
    EntryCall call(c.selector, {}, unit.unit());
    // The number of arguments comes from the table, so the block is built for none and then
    // resized: for 0x101 with 4 arguments, paramSize becomes 32 and the instance goes into
    // params[4]. With 0 arguments these lines repeat what the constructor wrote.
    call.block.paramSize = static_cast<UInt8>(c.arguments * sizeof(long));
    call.block.params[c.arguments] = reinterpret_cast<long>(unit.unit());
    const ComponentResult r = CallComponentDispatch(call.get());
    out.expect(r == kBadSelector, "selector " + selectorText(c.selector) + " answers " + statusText(r));
  }
}

void checkEntryInstrumentCalls(const ValidationContext& ctx, CheckOutcome& out)
{
  Instance unit(ctx.component, EntryPoint::kComponentEntry);
  const ComponentInstance ci = unit.unit();
  // The binding copies each pair, because the list's elements are const and get() is not.
  for (auto [selector, call] :
       {std::pair{SInt16{0x103}, EntryCall(0x103, {0}, ci)}, std::pair{SInt16{0x104}, EntryCall(0x104, {0}, ci)},
        std::pair{SInt16{0x106}, EntryCall(0x106, {0, 0, 0}, ci)}})
  {
    const ComponentResult r = CallComponentDispatch(call.get());
    out.expect(r == noErr, "selector " + selectorText(selector) + " answers " + statusText(r));
  }
  MusicDeviceNoteParams note{};
  note.argCount = 2;
  // The fraction shows how the note id is derived: cutting it off gives the expected 61, where
  // rounding would give 62.
  note.mPitch = 61.7f;
  note.mVelocity = 100.f;
  // Any start value other than 61 would do; it exposes an id that was never written.
  NoteInstanceID id = 12345;
  // In the block the order is reversed: params[0] holds &note, params[2] holds &id and params[5]
  // the instance. Both variables must live until the dispatch returns.
  EntryCall start(kMusicDeviceStartNoteSelect, {0, 0, reinterpret_cast<long>(&id), 0, reinterpret_cast<long>(&note)},
                  ci);
  const ComponentResult r = CallComponentDispatch(start.get());
  out.expect(r == noErr, "start-note answers " + statusText(r));
  out.expect(id == 61, "start-note wrote note id " + std::to_string(id) + ", expected the pitch 61");
}

} // namespace

std::vector<Check> componentChecks()
{
  return {
    {"open and close on both roads", checkBothEntryPointsOpen},
    {"factory block", checkFactoryBlock},
    {"method lookup", checkLookup},
    {"entry version", checkEntryVersion},
    {"entry can-do answers", checkEntryCanDo},
    {"entry refuses selectors it does not serve", checkEntryRefusals},
    {"entry instrument selectors", checkEntryInstrumentCalls},
  };
}

} // namespace auhost::validate
