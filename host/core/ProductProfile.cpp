/*
 * Holds the one built-in product description and finds it from component codes, class info, an
 * open instance or a component entry. The lookups narrow down to the comparison of three codes,
 * and a null result means that no profile is known. Failures to open or query a unit end as null
 * too, so callers need handle no Error from that. The returned pointers refer to a static table
 * and must not be freed.
 */
#include "core/ProductProfile.h"

#include "core/CF.h"
#include "core/Errors.h"
#include "core/Instance.h"

namespace auhost
{

namespace
{

// Parameter ids of KORVA's that its profile names.
constexpr AudioUnitParameterID kTrim = 0, kLowFrequency = 2, kReserved = 11, kAllBypass = 16, kOversampling = 21;

constexpr ParameterValue kKorvaBusySettings[] = {{1, 6}, {9, 4}, {12, -3}, {15, 18}, {kOversampling, 1}};

// Covers ids 0 to 15 except 11, which the profile names as its unused parameter.
constexpr ParameterValue kKorvaAllSections[] = {
  {0, -3},   {1, 6}, {2, 80}, {3, -4}, {4, 220},  {5, 1.2f},  {6, -5},  {7, 5.5f},
  {8, 3.5f}, {9, 4}, {10, 8}, {12, 3}, {13, 900}, {14, 0.9f}, {15, 18},
};

constexpr ParameterValue kKorvaOddValues[] = {{kLowFrequency, 99.5f}, {kTrim, 0.25f}};

constexpr ProductProfile::Variant kKorvaVariants[] = {
  {"oversampling off", {kOversampling, 0}, 16},
  {"oversampling on", {kOversampling, 1}, 80},
};

constexpr ProductProfile::LatencyStep kKorvaLatencySteps[] = {
  {"processing", {kTrim, 0}, 16},
  {"oversampling on", {kOversampling, 1}, 80},
  {"All Bypass off", {kAllBypass, 0}, 0},
};

constexpr size_t kKorvaShortChunks[] = {0, 8, 12, 100, 140, 190};

// The count of 22 matches ids 0 to 21, kOversampling being the highest. The chunk description
// takes it as the number of values to expect, so it must keep in step with the ids.
const ProductProfile kKorva = {
  .name = "KORVA",
  .type = FourCC("aufx"),
  .subtype = FourCC("Krz2"),
  .manufacturer = FourCC("Vrnh"),
  .version = 0x00040000,
  .parameterCount = 22,
  .editorBytes = 12,
  .busySettings = kKorvaBusySettings,
  .allSections = kKorvaAllSections,
  .oddValues = kKorvaOddValues,
  .unusedParameter = kReserved,
  .variants = kKorvaVariants,
  .variantsText = "oversampling off and on",
  .latencySteps = kKorvaLatencySteps,
  .latencySwitch = kOversampling,
  .masterSwitch = kAllBypass,
  .shortChunkSizes = kKorvaShortChunks,
};

/** The code a class-info dictionary holds for `key`, or nullopt. */
std::optional<UInt32> code(CFDictionaryRef dict, const char* key)
{
  const std::optional<SInt64> v = integerValue(dict, key);
  // Negative numbers are let through because codes may be stored signed; beyond 32 bits the cast
  // would drop bits and could produce a false match.
  if (!v || *v < INT32_MIN || *v > UINT32_MAX)
    return std::nullopt;
  return static_cast<UInt32>(*v);
}

} // namespace

const ProductProfile& korvaProfile() { return kKorva; }

// The three codes must agree together; the version is not compared.
const ProductProfile* profileOf(OSType type, OSType subtype, OSType manufacturer)
{
  if (type == kKorva.type && subtype == kKorva.subtype && manufacturer == kKorva.manufacturer)
    return &kKorva;
  return nullptr;
}

const ProductProfile* profileOf(CFPropertyListRef classInfo)
{
  if (!classInfo || CFGetTypeID(classInfo) != CFDictionaryGetTypeID())
    return nullptr;
  const auto dict = static_cast<CFDictionaryRef>(classInfo);
  const std::optional<UInt32> type = code(dict, "type"), subtype = code(dict, "subtype"),
                              manufacturer = code(dict, "manufacturer");
  // A missing code gives no profile, even when the other two match.
  if (!type || !subtype || !manufacturer)
    return nullptr;
  return profileOf(*type, *subtype, *manufacturer);
}

const ProductProfile* profileOf(const Instance& instance)
{
  try
  {
    // The temporary reference lives until the call returns, and the result points to the static
    // table, not into the dictionary.
    return profileOf(instance.classInfo().get());
  }
  catch (const Error&)
  {
    return nullptr;
  }
}

const ProductProfile* profileOf(const ComponentEntry& component)
{
  const AudioComponentDescription& d = component.desc;
  // The registered codes are tried first because that needs no open unit. Only when they match
  // nothing is an instance opened and asked for the codes in its own class info, which may differ
  // from the registered ones.
  if (const ProductProfile* p = profileOf(d.componentType, d.componentSubType, d.componentManufacturer))
    return p;
  try
  {
    const Instance unit(component, EntryPoint::kFactory);
    return profileOf(unit);
  }
  catch (const Error&)
  {
    return nullptr;
  }
}

} // namespace auhost
