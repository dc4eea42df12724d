// KORVA's build-time identity, shared by the plug-in class, its exports, its editor, the
// program that draws the editor's images and the one that writes the bundle's Info.plist.
// Plain constants: no platform header.
#pragma once

namespace korva
{

inline constexpr const char* kPluginName = "KORVA";
inline constexpr const char* kProductName = "KORVA";
inline constexpr const char* kMfrName = "Vornhalde";
inline constexpr int kVersion = 0x00040000; // 4.0.0
/** The Audio Unit type, subtype and manufacturer, as their four characters; the platform's
 *  FourCC gives the integers the configuration record and the saved state hold. The type is an
 *  effect's, which the wrapper derives from the record's plug-in type; KORVA.cpp checks that
 *  the two agree. */
inline constexpr const char* kAUTypeCode = "aufx";
inline constexpr const char* kUniqueIDCode = "Krz2";
inline constexpr const char* kMfrIDCode = "Vrnh";
inline constexpr const char* kChannelIO = "1-1 2-2";

/** The bundle that holds the plug-in, its editor's files and the view-factory class. */
inline constexpr const char* kBundleID = "com.vornhalde.audiounit.KORVA";
/** Folder under the user's Music folder searched for the editor's files after the bundle. */
inline constexpr const char* kSharedResourcesSubPath = "KORVA";
inline constexpr const char* kViewFactoryClassName = "KORVA_View";

/** The editor's design size in points, which the background image covers exactly, and the
 *  limits of a resize. */
inline constexpr int kEditorWidth = 790;
inline constexpr int kEditorHeight = 213;
inline constexpr int kEditorMinWidth = 395;
inline constexpr int kEditorMaxWidth = 1580;
inline constexpr int kEditorMinHeight = 106;
inline constexpr int kEditorMaxHeight = 426;
inline constexpr int kEditorFPS = 60;

} // namespace korva
