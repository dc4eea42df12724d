// KORVA's build-time identity, shared by the plug-in class, its exports and its editor.
#pragma once

namespace korva
{

/** A four-character code as a 32-bit integer, first character in the most significant byte. */
constexpr int FourCharCode(const char (&code)[5])
{
  return static_cast<int>((static_cast<unsigned>(static_cast<unsigned char>(code[0])) << 24) |
                          (static_cast<unsigned>(static_cast<unsigned char>(code[1])) << 16) |
                          (static_cast<unsigned>(static_cast<unsigned char>(code[2])) << 8) |
                          static_cast<unsigned>(static_cast<unsigned char>(code[3])));
}

inline constexpr const char* kPluginName = "KORVA";
inline constexpr const char* kProductName = "KORVA";
inline constexpr const char* kMfrName = "Vornhalde";
inline constexpr int kVersion = 0x00040000; // 4.0.0
inline constexpr int kUniqueID = FourCharCode("Krz2");
inline constexpr int kMfrID = FourCharCode("Vrnh");
inline constexpr const char* kChannelIO = "1-1 2-2";

/** The bundle that holds the plug-in, its editor's files and the view-factory class. */
inline constexpr const char* kBundleID = "com.vornhalde.audiounit.KORVA";
/** Folder under the user's Music folder searched for the editor's files after the bundle. */
inline constexpr const char* kSharedResourcesSubPath = "KORVA";
inline constexpr const char* kViewFactoryClassName = "KORVA_View";

inline constexpr int kEditorWidth = 790;
inline constexpr int kEditorHeight = 213;
inline constexpr int kEditorMinWidth = 395;
inline constexpr int kEditorMaxWidth = 1580;
inline constexpr int kEditorMinHeight = 106;
inline constexpr int kEditorMaxHeight = 426;
inline constexpr int kEditorFPS = 60;

} // namespace korva
