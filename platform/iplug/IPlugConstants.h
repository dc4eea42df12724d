// Stands in for iPlug2's IPlugConstants.h: the framework's enums and limits that the plug-in,
// the wrapper and the editor share. Only what this layer uses.
#pragma once

namespace iplug
{

/** Text field sizes, terminator included. */
constexpr int MAX_PARAM_NAME_LEN = 32;
constexpr int MAX_PARAM_LABEL_LEN = 32;
constexpr int MAX_PARAM_GROUP_LEN = 32;
constexpr int MAX_PARAM_DISPLAY_LEN = 32;
constexpr int MAX_PARAM_DISPLAY_PRECISION = 6;
constexpr int MAX_PRESET_NAME_LEN = 256;

/** The largest block a host may render until it sets another maximum. */
constexpr int DEFAULT_BLOCK_SIZE = 512;
constexpr double DEFAULT_SAMPLE_RATE = 48000.0;

/** Entries of the queue that carries host-side parameter changes to the editor. */
constexpr int PARAM_TRANSFER_SIZE = 512;
/** Period of the main-thread timer that drains that queue, in ms. */
constexpr int IDLE_TIMER_RATE = 20;

constexpr int kNoParameter = -1;
constexpr int kNoTag = -1;

/** Who changed a parameter. The plug-in's one-argument hook never sees it. */
enum EParamSource
{
  kReset,
  kHost,
  kPresetRecall,
  kUI
};

/** Direction of a bus or channel. */
enum ERoute
{
  kInput = 0,
  kOutput = 1
};

/** The plug-in type field of the configuration. */
enum EIPlugPluginType
{
  kEffect = 0,
  kInstrument = 1,
  kMIDIEffect = 2
};

} // namespace iplug
