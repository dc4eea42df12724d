// KORVA's build-time identity, shared by the plug-in class, its exports and its editor.
#pragma once

#include <MacTypes.h>

namespace korva
{

inline constexpr const char* kPluginName = "KORVA";
inline constexpr const char* kProductName = "KORVA";
inline constexpr const char* kMfrName = "Vornhalde";
inline constexpr int kVersion = 0x00040000; // 4.0.0
inline constexpr int kUniqueID = static_cast<int>(FourCC("Krz2"));
inline constexpr int kMfrID = static_cast<int>(FourCC("Vrnh"));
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
