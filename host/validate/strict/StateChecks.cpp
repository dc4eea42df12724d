// Saved state under stress: random settings round trip bit for bit, and hostile chunks and
// class-info dictionaries are answered with the statuses of the state rules, change exactly
// what those rules say (a refused state nothing), and leave the instance working.
#include <algorithm>
#include <bit>
#include <climits>
#include <optional>

#include "core/CF.h"
#include "core/Errors.h"
#include "core/StateChunk.h"
#include "validate/strict/StrictSupport.h"

namespace auhost::validate::strict
{

namespace
{

// Drives the unit's class-info property with states built here and compares what it then saves
// with a model of the state rules written out in this file. A state goes from UnitState through
// chunkOf into the "data" entry of a copied class-info dictionary, is set on the unit, and comes
// back through stateBytes and parseState. restored() predicts the contents after an accepted chunk
// and expectedStatus() the answer to a dictionary, while difference() words the first mismatch.
// Both hostile checks keep one StateTarget for their whole run, so states pile up on it and the
// state before an attempt has to be read just ahead of it. Random draws come from the seed in the
// options, so the order of draws decides which cases are tried.
constexpr UInt32 kMaxBlock = 512;

// ---- the chunk as the state rules read it

/** The layout of the product's chunk (see core/StateChunk.h), with the parameters it holds. */
struct Layout
{
  // Both members are references into the context that chunkLayout was given, so a Layout may be
  // copied freely but must not outlive that context.
  const ProductProfile& profile;
  const DeclaredParameters& params;

  size_t count() const noexcept { return profile.parameterCount; }
  size_t editorBytes() const noexcept { return profile.editorBytes; }
  size_t chunkBytes() const noexcept { return profile.chunkBytes(); }
};

/** What a unit saves: the editor's width, height and zoom, then every parameter's value. */
struct UnitState
{
  SInt32 width = 0, height = 0;
  Float32 zoom = 0;
  std::vector<double> values;
};

std::optional<UnitState> parseState(const Layout& layout, const std::vector<UInt8>& bytes)
{
  // The size test has to come first: the editor fields are optional in a decoded chunk and are
  // dereferenced below without a further check, which needs a chunk of full length.
  if (bytes.size() != layout.chunkBytes())
    return std::nullopt;
  StateChunk chunk = decodeStateChunk(layout.profile, bytes.data(), bytes.size());
  return UnitState{*chunk.width, *chunk.height, *chunk.zoom, std::move(chunk.values)};
}

std::vector<UInt8> chunkOf(const Layout& layout, const UnitState& s)
{
  return encodeStateChunk(layout.profile, s.width, s.height, s.zoom, s.values);
}

/** What restoring `size` bytes into a unit in state `before` must leave: the editor fields
 *  present in whole (a NaN zoom as 0), the rest 0; then, behind a complete editor part, each
 *  value present fitted to its parameter (an infinity to the nearer end, a NaN leaves the
 *  parameter as it was), and the first value cut short as 0 fitted, the later ones untouched. */
UnitState restored(const Layout& layout, const UnitState& before, const UInt8* bytes, size_t size)
{
  // Decoding yields the fields and values that are present in whole, so the number of decoded
  // values tells where a short chunk stopped.
  const StateChunk chunk = decodeStateChunk(layout.profile, bytes, size);
  UnitState after = before;
  after.width = chunk.width.value_or(0);
  after.height = chunk.height.value_or(0);
  after.zoom = chunk.zoom.value_or(0.f);
  // A NaN zoom has to be replaced here because difference() compares the zoom by its bits and
  // would otherwise expect the NaN back.
  if (std::isnan(after.zoom))
    after.zoom = 0.f;
  // A chunk that ends inside the editor part leaves the parameters alone. Without this return the
  // step for the first missing value would put parameter 0 at its fitted zero.
  if (size < layout.editorBytes())
    return after;
  // A skipped NaN keeps the value copied from `before`, so the prediction is right only if
  // `before` was read from the unit directly ahead of the restore.
  for (size_t i = 0; i < chunk.values.size(); ++i)
    if (!std::isnan(chunk.values[i]))
      after.values[i] = layout.params.fitted(i, chunk.values[i]);
  // With 3 whole values in a chunk meant for 10, parameter 3 becomes 0 fitted to its range and
  // parameters 4 to 9 stay as they were. The same happens when the chunk ends exactly between two
  // values: one holding just the editor part still sets parameter 0.
  if (chunk.values.size() < layout.count())
    after.values[chunk.values.size()] = layout.params.fitted(chunk.values.size(), 0.0);
  return after;
}

/** "" when `got` is `want` (values compared as numbers, the editor fields bit for bit), else
 *  the first difference. */
std::string difference(const UnitState& got, const UnitState& want)
{
  // Comparing the zoom's bits lets two identical NaN patterns match and tells -0 from 0, neither
  // of which a floating-point comparison would do.
  if (got.width != want.width || got.height != want.height ||
      std::bit_cast<UInt32>(got.zoom) != std::bit_cast<UInt32>(want.zoom))
    return "editor " + std::to_string(got.width) + "x" + std::to_string(got.height) + " at " + text(got.zoom) +
           ", expected " + std::to_string(want.width) + "x" + std::to_string(want.height) + " at " + text(want.zoom);
  // Numeric equality takes -0.0 and 0.0 as the same value and reports a NaN on either side. The
  // loop stops at the shorter list, so a difference in length is not reported here.
  for (size_t i = 0; i < got.values.size() && i < want.values.size(); ++i)
    if (!(got.values[i] == want.values[i]))
      return "parameter " + std::to_string(i) + " is " + text(got.values[i]) + ", expected " + text(want.values[i]);
  return "";
}

// ---- building states

CFRef<CFDataRef> makeData(const UInt8* bytes, size_t size)
{
  // CFDataCreate copies the bytes, so the caller may change or drop its buffer straight
  // afterwards.
  return CFRef<CFDataRef>(CFDataCreate(kCFAllocatorDefault, bytes, static_cast<CFIndex>(size)));
}

CFRef<CFMutableDictionaryRef> copyOf(CFPropertyListRef state)
{
  // The copy is shallow and the 0 sets no limit on its size. Replacing or removing entries in it
  // leaves the original as it was, which lets one base dictionary serve for all attempts. The cast
  // requires `state` to be a dictionary.
  return CFRef<CFMutableDictionaryRef>(
    CFDictionaryCreateMutableCopy(kCFAllocatorDefault, 0, static_cast<CFDictionaryRef>(state)));
}

void put(CFMutableDictionaryRef dict, const char* key, CFTypeRef value)
{
  // A null value removes the key. Callers pass values held by temporaries that are released at the
  // end of their statement, so this relies on the dictionary retaining what it is given.
  const CFRef<CFStringRef> k = makeString(key);
  if (value)
    CFDictionarySetValue(dict, k.get(), value);
  else
    CFDictionaryRemoveValue(dict, k.get());
}

OSStatus setState(AudioUnit unit, CFPropertyListRef state)
{
  // The property's data is the reference itself, hence the address of `state` and the size of a
  // pointer. The raw status is returned so that the caller can judge a refusal.
  return AudioUnitSetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, sizeof(state));
}

/** A random whole value of the parameter at `index` within its range. */
double randomWhole(Random& random, const DeclaredParameters& params, size_t index)
{
  // The added 1 makes the maximum reachable: for a range of -2 to 3 the draw is below 6, giving 0
  // to 5 and so -2 to 3.
  const double min = params.exactMin(index);
  return min + static_cast<double>(random.below(static_cast<UInt32>(params.exactMax(index) - min) + 1));
}

/** A valid state: random values within every range, random editor fields. */
UnitState randomSettings(const Layout& layout, Random& random)
{
  UnitState s;
  // The width takes any 32 random bits, negative numbers included, because the editor fields are
  // expected back as they were given and not fitted to a range. The zoom stays finite, between 0.5
  // and 2, so the NaN rule never touches it.
  s.width = static_cast<SInt32>(random.next());
  s.height = static_cast<SInt32>(random.below(2000));
  s.zoom = static_cast<Float32>(0.5 + 1.5 * random.uniform());
  const DeclaredParameters& params = layout.params;
  // checkRoundTrips demands the very bytes it gave, so the values must need no fitting: integer
  // parameters get whole numbers, the others any double within the exact range.
  for (size_t i = 0; i < layout.count(); ++i)
    s.values.push_back(params.integer(i)
                         ? randomWhole(random, params, i)
                         : params.exactMin(i) + (params.exactMax(i) - params.exactMin(i)) * random.uniform());
  return s;
}

/** A double of the kinds a damaged project holds. */
double hostileDouble(Random& random, const DeclaredParameters& params, size_t index)
{
  struct
  {
    double min, max;
  } const r{params.exactMin(index), params.exactMax(index)};
  // Cases 0 to 7 are one draw in twelve each; the remaining four land in the default, so about a
  // third of the values lie within the range.
  switch (random.below(12))
  {
    // The exponent bits are all set, while the sign and the fraction are random. Setting the
    // lowest bit keeps the fraction from being zero, so the result is always a NaN and never an
    // infinity.
    case 0: return std::bit_cast<double>(0x7FF0000000000000ull | (random.next() & 0x800FFFFFFFFFFFFFull) | 1u);
    case 1:
      return random.chance(0.5) ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    // These are finite as doubles but far beyond what a Float32 can hold, so they test the fitting
    // before any narrowing to 32 bits.
    case 2: return random.chance(0.5) ? std::numeric_limits<double>::max() : -1e300;
    case 3: return random.chance(0.5) ? std::numeric_limits<double>::denorm_min() : -0.0;
    // Up to a hundred range widths below the minimum: for 0 to 10 this reaches down towards -1000.
    // The next case mirrors it above the maximum.
    case 4: return r.min - (r.max - r.min) * 100 * random.uniform();
    case 5: return r.max + (r.max - r.min) * 100 * random.uniform();
    case 6: return std::bit_cast<double>(random.next()); // any bit pattern
    // Values halfway between two whole numbers, where rounding has to pick a side. For a range of
    // 0 to 10 they run from 0.5 to 10.5, so the last one also lies just past the maximum.
    case 7: return std::floor(r.min + random.uniform() * (r.max - r.min + 1)) + 0.5;
    default: return r.min + (r.max - r.min) * random.uniform();
  }
}

/** Random chunk bytes: hostile values, random bytes, or a valid chunk cut short or grown. */
std::vector<UInt8> hostileChunk(const Layout& layout, Random& random, long n)
{
  const size_t chunkBytes = layout.chunkBytes();
  // Here `n` is itself the length, from 0 to eight bytes past a whole chunk. Shorter lengths cut
  // the valid chunk, longer ones append 0xA5 bytes.
  if (n <= static_cast<long>(chunkBytes) + 8) // every length of a valid chunk first
  {
    std::vector<UInt8> bytes = chunkOf(layout, randomSettings(layout, random));
    bytes.resize(static_cast<size_t>(n), 0xA5);
    return bytes;
  }
  switch (random.below(4))
  {
    case 0:
    {
      std::vector<UInt8> bytes(random.below(400));
      for (UInt8& b : bytes)
        b = static_cast<UInt8>(random.next());
      return bytes;
    }
    case 1:
    {
      std::vector<UInt8> bytes = chunkOf(layout, randomSettings(layout, random));
      // The added 1 lets the length be anything from 0 to the whole chunk, so now and then the
      // chunk stays uncut.
      bytes.resize(random.below(static_cast<UInt32>(chunkBytes) + 1));
      return bytes;
    }
    default:
    {
      UnitState s = randomSettings(layout, random);
      s.width = static_cast<SInt32>(random.next());
      s.height = static_cast<SInt32>(random.next());
      // Any 32-bit pattern may become the zoom, NaNs and infinities among them, which exercises
      // the NaN rule in restored().
      s.zoom = random.chance(0.3) ? std::bit_cast<Float32>(static_cast<UInt32>(random.next())) : s.zoom;
      for (size_t i = 0; i < layout.count(); ++i)
        if (random.chance(0.5))
          s.values[i] = hostileDouble(random, layout.params, i);
      std::vector<UInt8> bytes = chunkOf(layout, s);
      // Up to 199 surplus bytes, all of one random value, follow the complete chunk; the draw can
      // also be 0 and add none.
      if (random.chance(0.3))
        bytes.resize(chunkBytes + random.below(200), static_cast<UInt8>(random.next()));
      return bytes;
    }
  }
}

/** A session on which state is set and which renders now and then. */
struct StateTarget
{
  StateTarget(const ValidationContext& ctx, const Layout& chunk)
    : layout(chunk)
    , session(ctx, EntryPoint::kFactory, 48000, 2, kMaxBlock)
  {
    // The unit is initialized here because working() renders on it, and an audio unit must be
    // initialized before it renders.
    session.applyBusySettings();
    session.instance.initialize();
    session.instance.reset();
  }

  UnitState state() const
  {
    // The state is read by having the unit save it, so a comparison covers both its restoring and
    // its saving. A chunk of the wrong size throws, since no field of it could be compared.
    const std::optional<UnitState> s = parseState(layout, stateBytes(session.instance));
    if (!s)
      throw Error("the unit saves a chunk of another size than " + std::to_string(layout.chunkBytes()) + " bytes");
    return *s;
  }

  /** Renders a few blocks; "" when every sample is finite and every parameter in range. */
  std::string working()
  {
    // Four blocks of 512 frames are rendered from the same stretch of signal. The counter rises
    // only after a block has passed both tests, so a failing render is not counted.
    const Signal in = testSignal(2, kMaxBlock);
    Signal y;
    for (int b = 0; b < 4; ++b)
    {
      const OSStatus status = session.render(in, 0, kMaxBlock, y);
      if (status != noErr)
        return "a render answers " + statusText(status);
      for (const auto& channel : y)
        if (nonFinite(channel.data(), channel.size()) > 0)
          return "a render's output is not finite";
      ++renders;
    }
    // This goes through the whole declared list, which may be longer than the part the chunk
    // holds.
    for (const ParameterInfo& p : layout.params.list())
      if (const Float32 v = session.instance.parameter(p.id); !layout.params.inRange(p.id, v))
        return "parameter " + std::to_string(p.id) + " reads " + text(v);
    return "";
  }

  // Held by reference, so the Layout must outlive the target; both callers keep it in a local
  // declared before the target.
  const Layout& layout;
  Session session;
  long renders = 0;
};

/** The layout of the unit's chunk, where auhost knows it and the unit lists the parameters it
 *  holds; otherwise none, and with `out` the check is skipped or failed for that. */
std::optional<Layout> chunkLayout(const ValidationContext& ctx, CheckOutcome* out = nullptr)
{
  // The profile is tested first because the next test dereferences it. With `out` null both
  // failures are silent, which lets checkRoundTrips carry on without a layout.
  if (!ctx.profile)
  {
    if (out)
      out->skip("the layout of the unit's state chunk is not known to auhost");
    return std::nullopt;
  }
  // More parameters than the chunk holds are accepted; fewer are not, because the values are
  // indexed by parameter number up to the profile's count.
  if (ctx.parameters.size() < ctx.profile->parameterCount)
  {
    if (out)
      out->expect(false, "the unit lists " + std::to_string(ctx.parameters.size()) + " parameters, its state holds " +
                           std::to_string(ctx.profile->parameterCount));
    return std::nullopt;
  }
  return Layout{*ctx.profile, ctx.parameters};
}

// ---- the checks

void checkRoundTrips(const StrictOptions& options, const ValidationContext& ctx, CheckOutcome& out)
{
  // `a` takes the settings and saves them, `b` restores what `a` saved. They are opened through
  // different entry points, so a state also has to carry over from one to the other.
  Instance a(ctx.component, EntryPoint::kFactory);
  Instance b(ctx.component, EntryPoint::kComponentEntry);
  Random random(options.seed ^ 0x57A7E);
  const CFRef<CFPropertyListRef> base = a.classInfo();
  const DeclaredParameters& params = ctx.parameters;
  // Settings go in through states only where auhost knows the chunk's layout.
  const std::optional<Layout> layout = chunkLayout(ctx);
  long trips = 0, failed = 0;
  for (long n = 0; n < options.iterations; ++n)
  {
    std::vector<UInt8> given;
    // Even trips use parameter calls and odd ones a state; without a known layout all trips use
    // parameter calls. `given` stays empty for parameter calls, which later switches off the
    // comparison with the bytes put in.
    if (n % 2 == 0 || !layout)
    {
      // Through the host's parameter calls: 32-bit values.
      for (size_t i = 0; i < params.size(); ++i)
      {
        const ParameterInfo& p = params[i];
        const double u = random.uniform();
        // Counting down from the maximum in whole steps keeps an integer parameter whole: for 0 to
        // 3, u = 0.9 gives floor(3.6) = 3 and so the value 0, while u = 0 gives 3.
        a.setParameter(p.id, params.integer(i) ? p.max - static_cast<Float32>(std::floor(u * (p.max - p.min + 1)))
                                               : p.min + (p.max - p.min) * Float32(u));
      }
    }
    else
    {
      // Through a state: every bit of the doubles.
      given = chunkOf(*layout, randomSettings(*layout, random));
      // Only the "data" entry is replaced; the codes and the name come from the unit's own class
      // info, so the dictionary remains one it should accept.
      const CFRef<CFMutableDictionaryRef> state = copyOf(base.get());
      put(state.get(), "data", makeData(given.data(), given.size()).get());
      a.setClassInfo(state.get(), "restoring random settings");
    }
    const std::vector<UInt8> saved = stateBytes(a);
    // `b` receives the class info that `a` produces now, not the dictionary built above, so what
    // `a` saves is tested as well as what it restores.
    b.setClassInfo(a.classInfo().get(), "restoring the saved state");
    const std::vector<UInt8> again = stateBytes(b);
    ++trips;
    // The parameter values are compared besides the bytes, because equal chunks alone would not
    // show that both units report the same values to a host.
    bool ok = (!layout || saved.size() == layout->chunkBytes()) && again == saved &&
              (given.empty() || saved == given) && parameterValues(a, params) == parameterValues(b, params);
    if (!ok && failed++ < 3)
      out.expect(false, "round trip " + std::to_string(n) + ": " +
                          (given.empty() || saved == given ? "the restored unit saves other bytes"
                                                           : "the unit saves other bytes than it was given"));
  }
  // The first three failures are reported one by one above; this adds a total only when there were
  // more.
  out.expect(failed <= 3, std::to_string(failed) + " round trips failed in all");
  out.count(trips, "round trips");
}

void checkHostileChunks(const StrictOptions& options, const ValidationContext& ctx, CheckOutcome& out)
{
  const std::optional<Layout> layout = chunkLayout(ctx, &out);
  if (!layout)
    return;
  StateTarget target(ctx, *layout);
  const CFRef<CFPropertyListRef> base = target.session.instance.classInfo();
  Random random(options.seed ^ 0xC4C);
  long tried = 0, wrong = 0;
  // hostileChunk spends its first runs on the lengths 0 to the chunk's size plus 8. A chunk of 100
  // bytes needs 109 runs for that, so a smaller iteration count is raised.
  const long count = std::max<long>(options.iterations, static_cast<long>(layout->chunkBytes()) + 9);
  for (long n = 0; n < count; ++n)
  {
    const std::vector<UInt8> bytes = hostileChunk(*layout, random, n);
    // Read anew for each chunk, because a NaN or a missing value leaves whatever the chunks before
    // it have set.
    const UnitState before = target.state();
    const CFRef<CFMutableDictionaryRef> state = copyOf(base.get());
    put(state.get(), "data", makeData(bytes.data(), bytes.size()).get());
    const OSStatus status = setState(target.session.instance.unit(), state.get());
    ++tried;
    const std::string where = "a chunk of " + std::to_string(bytes.size()) + " bytes";
    // Success is expected for any bytes at all, since the dictionary around them is intact: a
    // short or damaged chunk is to be read by the rules, not refused.
    std::string problem = status == noErr
                            ? difference(target.state(), restored(*layout, before, bytes.data(), bytes.size()))
                            : "answers " + statusText(status) + ", expected 0";
    // Rendering after each chunk would dominate the run, so it happens on every 64th, and only
    // when the state itself was right, to keep the first problem as the one reported.
    if (problem.empty() && n % 64 == 0)
      problem = target.working();
    if (!problem.empty() && wrong++ < 3)
      out.expect(false, where + ": " + problem);
  }
  out.expect(wrong <= 3, std::to_string(wrong) + " chunks misread in all");
  if (const std::string problem = target.working(); !problem.empty())
    out.expect(false, "afterwards: " + problem);
  out.count(tried, "chunks tried");
  out.count(target.renders, "renders");
}

/** The status the state rules give a class-info value, found with the same CF calls a unit
 *  makes: the four codes as 32-bit numbers, the name a string, the codes the product's, and
 *  data. */
OSStatus expectedStatus(const ProductProfile& profile, CFPropertyListRef state)
{
  // The null test must precede CFGetTypeID, which may not be called on null.
  if (!state || CFGetTypeID(state) != CFDictionaryGetTypeID())
    return kAudioUnitErr_InvalidPropertyValue;
  const auto dict = static_cast<CFDictionaryRef>(state);
  // The 0 beside "version" means that any number will do; the other three must equal the product's
  // code.
  const std::pair<const char*, UInt32> codes[] = {
    {"version", 0}, {"type", profile.type}, {"subtype", profile.subtype}, {"manufacturer", profile.manufacturer}};
  for (const auto& [key, code] : codes)
  {
    auto number = static_cast<CFNumberRef>(typedValue(dict, key, CFNumberGetTypeID()));
    SInt32 v = 0;
    // CFNumberGetValue returns false when the number does not fit the type asked for, so a 64-bit
    // code plus 2^32 is refused even though its low 32 bits match.
    if (!number || !CFNumberGetValue(number, kCFNumberSInt32Type, &v))
      return kAudioUnitErr_InvalidPropertyValue;
    if (code != 0 && static_cast<UInt32>(v) != code)
      return kAudioUnitErr_InvalidPropertyValue;
  }
  // The name may be any string and the data of any length, including none: the contents of the
  // data never decide the status.
  if (!typedValue(dict, "name", CFStringGetTypeID()) || !typedValue(dict, "data", CFDataGetTypeID()))
    return kAudioUnitErr_InvalidPropertyValue;
  return noErr;
}

/** A value of any type for a class-info key, often a right one. */
CFRef<CFTypeRef> hostileKeyValue(const Layout& layout, Random& random, const char* key,
                                 const std::vector<UInt8>& goodChunk)
{
  const ProductProfile& profile = layout.profile;
  const SInt32 codes[] = {static_cast<SInt32>(profile.type),
                          static_cast<SInt32>(profile.subtype),
                          static_cast<SInt32>(profile.manufacturer),
                          static_cast<SInt32>(profile.version),
                          0,
                          -1};
  const std::string k = key;
  const bool numeric = k == "version" || k == "type" || k == "subtype" || k == "manufacturer";
  // Numeric keys draw from nine, and 7 and 8 join the default there, so a 32-bit number, often a
  // right one, comes up in two of nine draws. Other keys draw from seven and never reach the
  // default.
  switch (random.below(numeric ? 9 : 7))
  {
    case 0:
    {
      const std::string s = random.chance(0.1) ? std::string(1000 + random.below(5000), 'n') : profile.name;
      return CFRef<CFTypeRef>(makeString(s).release());
    }
    case 1:
    {
      std::vector<UInt8> bytes = goodChunk;
      bytes.resize(random.below(static_cast<UInt32>(layout.chunkBytes()) * 2), 0x3C);
      return CFRef<CFTypeRef>(makeData(bytes.data(), bytes.size()).release());
    }
    // The Boolean constants are shared objects that this code does not own; the retain balances
    // the release that CFRef makes.
    case 2: return CFRef<CFTypeRef>(CFRetain(random.chance(0.5) ? kCFBooleanTrue : kCFBooleanFalse));
    case 3: return CFRef<CFTypeRef>(CFArrayCreate(kCFAllocatorDefault, nullptr, 0, &kCFTypeArrayCallBacks));
    case 4:
      return CFRef<CFTypeRef>(CFDictionaryCreate(kCFAllocatorDefault, nullptr, nullptr, 0,
                                                 &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    case 5:
    {
      const double d =
        random.chance(0.5) ? static_cast<double>(codes[random.below(std::size(codes))]) : random.uniform() * 1e10;
      return CFRef<CFTypeRef>(CFNumberCreate(kCFAllocatorDefault, kCFNumberDoubleType, &d));
    }
    case 6:
    {
      // Adding 0, 1 or 2 times 2^32 keeps the low 32 bits: a code of 5 may become 4294967301,
      // which looks right to a reader that merely truncates.
      const SInt64 big =
        static_cast<SInt64>(codes[random.below(std::size(codes))]) + (SInt64{1} << 32) * random.below(3);
      return CFRef<CFTypeRef>(CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt64Type, &big));
    }
    default:
    {
      const SInt32 v = random.chance(0.7) ? codes[random.below(std::size(codes))] : static_cast<SInt32>(random.next());
      return CFRef<CFTypeRef>(CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &v));
    }
  }
}

void checkHostileDictionaries(const StrictOptions& options, const ValidationContext& ctx, CheckOutcome& out)
{
  const std::optional<Layout> layout = chunkLayout(ctx, &out);
  if (!layout)
    return;
  StateTarget target(ctx, *layout);
  const AudioUnit unit = target.session.instance.unit();
  const CFRef<CFPropertyListRef> base = target.session.instance.classInfo();
  Random random(options.seed ^ 0xD1C7);
  long tried = 0, wrong = 0;

  // One state: its status as the rules give it; refused, it changes nothing; accepted, its
  // chunk is read as the rules say.
  auto attempt = [&](CFPropertyListRef state, const std::string& what, UInt32 size = sizeof(CFPropertyListRef)) {
    const UnitState before = target.state();
    // A size other than that of a reference calls for a refusal whatever the state holds, so
    // expectedStatus is consulted only for the right size.
    const OSStatus want =
      size == sizeof(CFPropertyListRef) ? expectedStatus(layout->profile, state) : kAudioUnitErr_InvalidPropertyValue;
    const OSStatus got =
      AudioUnitSetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, size);
    ++tried;
    std::string problem;
    if (got != want)
      problem = "answers " + statusText(got) + ", expected " + statusText(want);
    else if (got != noErr)
      problem = difference(target.state(), before);
    else
    {
      // Reached only when the unit accepted the state and the model agreed, so `state` is known to
      // be a dictionary with a data entry and neither the casts nor the lookup can fail.
      auto data = static_cast<CFDataRef>(typedValue(static_cast<CFDictionaryRef>(state), "data", CFDataGetTypeID()));
      problem = difference(
        target.state(), restored(*layout, before, CFDataGetBytePtr(data), static_cast<size_t>(CFDataGetLength(data))));
    }
    if (problem.empty() && tried % 64 == 0)
      problem = target.working();
    if (!problem.empty() && wrong++ < 3)
      out.expect(false, what + ": " + problem);
  };

  // The cases by name first.
  const std::vector<UInt8> good = chunkOf(*layout, randomSettings(*layout, random));
  SInt32 foreign = static_cast<SInt32>(FourCC("Abcd"));
  const CFRef<CFNumberRef> foreignCode(CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &foreign));
  const CFRef<CFStringRef> aString = makeString(fourCCText(layout->profile.subtype));
  const CFRef<CFDataRef> goodData = makeData(good.data(), good.size());
  // The 64 MB begin with a valid chunk, so the unit is expected to restore that chunk and pass
  // over the rest.
  std::vector<UInt8> huge(64u << 20);
  std::copy(good.begin(), good.end(), huge.begin());
  const CFRef<CFDataRef> hugeData = makeData(huge.data(), huge.size());
  huge = {};
  const CFRef<CFDataRef> emptyData = makeData(nullptr, 0);
  for (const char* key : {"version", "type", "subtype", "manufacturer", "name", "data"})
  {
    const CFRef<CFMutableDictionaryRef> missing = copyOf(base.get());
    put(missing.get(), key, nullptr);
    attempt(missing.get(), std::string("no \"") + key + "\"");
    const CFRef<CFMutableDictionaryRef> wrongType = copyOf(base.get());
    // A string is the wrong type for all these keys but "name", which therefore gets a number.
    put(wrongType.get(), key, std::string(key) == "name" ? static_cast<CFTypeRef>(foreignCode.get()) : aString.get());
    attempt(wrongType.get(), std::string("\"") + key + "\" of another type");
  }
  // "version" is left out because a different version number is no reason for refusal under these
  // rules.
  for (const char* key : {"type", "subtype", "manufacturer"})
  {
    const CFRef<CFMutableDictionaryRef> state = copyOf(base.get());
    put(state.get(), key, foreignCode.get());
    attempt(state.get(), std::string("a foreign \"") + key + "\"");
  }
  // All three are to be accepted. Empty data still changes something: the editor fields become 0
  // while the parameters keep their values.
  for (const auto& [what, data] : {std::pair{"64 MB of data", hugeData.get()}, std::pair{"empty data", emptyData.get()},
                                   std::pair{"a whole chunk", goodData.get()}})
  {
    const CFRef<CFMutableDictionaryRef> state = copyOf(base.get());
    put(state.get(), "data", data);
    attempt(state.get(), what);
  }
  attempt(aString.get(), "a string for a state");
  attempt(goodData.get(), "bare data for a state");
  attempt(nullptr, "no state at all");
  // The dictionary itself is good, so the stated size of 4 bytes, half a 64-bit pointer, is the
  // sole ground for refusal.
  attempt(base.get(), "a state of the wrong size", 4);

  // Then random dictionaries: right and wrong keys, values of any type.
  const char* const keys[] = {"version", "type", "subtype", "manufacturer", "name", "data", "render-quality", ""};
  for (long n = 0; n < options.iterations; ++n)
  {
    const CFRef<CFMutableDictionaryRef> state = copyOf(base.get());
    // One to four changes are drawn independently, so a key can come up twice and the later change
    // wins. Changes confined to keys that expectedStatus never looks up leave the state
    // acceptable.
    const UInt32 changes = 1 + random.below(4);
    for (UInt32 c = 0; c < changes; ++c)
    {
      const char* key = keys[random.below(std::size(keys))];
      put(state.get(), key, random.chance(0.15) ? nullptr : hostileKeyValue(*layout, random, key, good).get());
    }
    attempt(state.get(), "random dictionary " + std::to_string(n));
  }
  out.expect(wrong <= 3, std::to_string(wrong) + " states answered or read wrongly in all");
  if (const std::string problem = target.working(); !problem.empty())
    out.expect(false, "afterwards: " + problem);
  out.count(tried, "dictionaries tried");
  out.count(target.renders, "renders");
}

} // namespace

std::vector<Check> stateChecks(const StrictOptions& options)
{
  // The lambdas copy the options, because the checks run after this function has returned and a
  // reference to its argument might no longer be valid.
  return {
    {"state round trips of random settings, bit for bit",
     [options](const ValidationContext& ctx, CheckOutcome& out) { checkRoundTrips(options, ctx, out); }, "state"},
    {"random, truncated and hostile state chunks",
     [options](const ValidationContext& ctx, CheckOutcome& out) { checkHostileChunks(options, ctx, out); }, "state"},
    {"malformed class-info dictionaries",
     [options](const ValidationContext& ctx, CheckOutcome& out) { checkHostileDictionaries(options, ctx, out); },
     "state"},
  };
}

} // namespace auhost::validate::strict
