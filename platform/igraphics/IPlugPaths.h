// Stands in for iPlug2's IPlugPaths: where a plug-in's resource files are found. Only the
// resource lookup and the user's Music folder; the other system folders are left out.
#pragma once

#include "IGraphicsStructs.h"
#include "wdlstring.h"

namespace iplug
{

/** The user's Music folder: XDG_MUSIC_DIR from $XDG_CONFIG_HOME/user-dirs.dirs (default
 *  ~/.config/user-dirs.dirs), else ~/Music. False without a home folder. [any-thread] */
bool MusicPath(WDL_String& path);

/** Finds a resource file and puts its path in `result`, trying in order:
 *  1. when the name's extension equals `type` (ignoring case): the resource folder of the
 *     bundle with `bundleID`, "/", the name without its extension, ".", `type`;
 *  2. on the same condition: the Music folder, "/", `sharedResourcesSubPath`, "/Resources/",
 *     the name's last path component without its extension, ".", `type`;
 *  3. the name itself, when it is the path of an existing file.
 *  Only regular files count. Names with a ".." component are not looked up in the first two
 *  places, so no name reaches outside them. An empty name finds nothing. [any-thread] */
igraphics::EResourceLocation LocateResource(const char* name, const char* type, WDL_String& result,
                                            const char* bundleID, const char* sharedResourcesSubPath);

} // namespace iplug
