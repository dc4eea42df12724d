// What auhost knows of one product, KORVA, that no host can read from a unit or its bundle:
// the codes and version it promises, the layout of its state chunk, the settings that make
// every stage of it audible, and the answers it must give (its latencies). Everything else
// auhost takes from what the unit declares. A profile applies where the unit is the product's
// (see profileOf); elsewhere the checks that need one are skipped and the host goes without.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include <AudioToolbox/AudioToolbox.h>

#include "core/Component.h"

namespace auhost
{

class Instance;

/** A parameter and a value for it. */
using ParameterValue = std::pair<AudioUnitParameterID, Float32>;

struct ProductProfile
{
  const char* name;
  OSType type, subtype, manufacturer;
  UInt32 version;
  UInt32 parameterCount; // ids 0 to parameterCount - 1, in the list's order

  // ---- the state chunk: editor width and height (int32) and zoom (float32), then one
  // 64-bit value per parameter by id, little-endian. Each value is held in double precision
  // at the decimal its declared 32-bit range rounds from (0.7, not 0.699999988).
  size_t editorBytes;
  size_t chunkBytes() const noexcept { return editorBytes + 8 * parameterCount; }

  // ---- settings
  /** Audible settings that run every stage: shelves, a bell, the drive, oversampling. */
  std::span<const ParameterValue> busySettings;
  /** Every section on and away from its default, the drive pushed. */
  std::span<const ParameterValue> allSections;
  /** Values set between two saves of a round trip, apart from any pattern: one between two
   *  steps of its control, one small. */
  std::span<const ParameterValue> oddValues;
  /** A parameter listed and stored but unused, whose reset to 0 shows in a save. */
  AudioUnitParameterID unusedParameter;

  // ---- the latency
  /** A way of rendering and the latency it gives, in samples at any rate. */
  struct Variant
  {
    const char* name; // "oversampling on"
    ParameterValue setting;
    int latencySamples;
  };
  /** The render variants, set on top of any other setting; the strict renders run each. */
  std::span<const Variant> variants;
  const char* variantsText; // "oversampling off and on"
  /** A step of the latency check: a setting, then a render, and the latency it must give. */
  struct LatencyStep
  {
    const char* what;
    ParameterValue setting;
    int samples;
  };
  std::span<const LatencyStep> latencySteps;
  /** A switch (0 or 1) that moves the latency, and the master switch (0 off, 1 on) that stops
   *  the chain, latency 0 while off: the real-time check moves both from the render thread. */
  AudioUnitParameterID latencySwitch, masterSwitch;

  // ---- state rules
  /** The sizes of short chunks the state rules are checked on. */
  std::span<const size_t> shortChunkSizes;
};

/** KORVA's profile. [any-thread] */
const ProductProfile& korvaProfile();

/** The profile of the product with these codes, or NULL. [any-thread] */
const ProductProfile* profileOf(OSType type, OSType subtype, OSType manufacturer);

/** The profile of the product a class-info dictionary (a unit's state or a preset) names by its
 *  "type", "subtype" and "manufacturer", or NULL. [any-thread] */
const ProductProfile* profileOf(CFPropertyListRef classInfo);

/** The profile of the product an open unit is: the one its saved state names. [host-thread] */
const ProductProfile* profileOf(const Instance& instance);

/** The profile of a component: the product its Info.plist names or, for a bundle filed under
 *  other codes (a copy, a wrapper), the one its unit's saved state names. Opens an instance
 *  for that; NULL when neither names a product auhost knows. [host-thread] */
const ProductProfile* profileOf(const ComponentEntry& component);

} // namespace auhost
