// auhost list [DIR...]
#include <cstdio>
#include <sys/stat.h>

#include "commands/Commands.h"
#include "core/CF.h"
#include "core/Component.h"
#include "core/Errors.h"
#include "core/Options.h"

namespace auhost
{

// Lists the components found in the given folders, or in the default ones when none are given, as
// six tab-separated fields per line on stdout. Everything else goes to stderr, so the list can be
// piped on. A named folder that does not exist stops the command before the scan, while folders
// and bundles that fail during the scan are only reported and the result is still 0.
int runList(const Args& args)
{
  const Options options("list", args, {});
  std::vector<std::string> folders = options.positional();
  if (folders.empty())
    folders = defaultPlugInFolders();
  else
    for (const std::string& folder : folders)
    {
      // stat follows symbolic links, so a link to a folder is accepted. The default folders do not
      // pass through this check.
      struct stat st;
      if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw Error("no such folder: " + folder);
    }

  const ScanResult result = scanFolders(folders);
  for (const ComponentEntry& c : result.components)
    std::printf("%s\t%s\t%s\t%s\t%s\t%s\n", fourCCText(c.desc.componentType).c_str(),
                fourCCText(c.desc.componentSubType).c_str(), fourCCText(c.desc.componentManufacturer).c_str(),
                c.name.c_str(), versionText(c.version).c_str(), c.bundlePath.c_str());
  // Pushes the buffered list out before the messages, so that it comes first when both streams go
  // to the same place.
  std::fflush(stdout);
  for (const FolderFailure& f : result.folderFailures)
    std::fprintf(stderr, "auhost: cannot read the plug-in folder %s: %s\n", f.path.c_str(), f.reason.c_str());
  for (const BundleFailure& f : result.failures)
    std::fprintf(stderr, "auhost: skipped %s: %s (status %s)\n", f.path.c_str(), f.reason.c_str(),
                 statusText(f.status).c_str());
  for (const Shadowed& s : result.shadowed)
    std::fprintf(stderr, "auhost: warning: %s\n", shadowedText(s).c_str());
  // Printed only when no failure was reported above, since a failure already accounts for an empty
  // list.
  if (result.components.empty() && result.failures.empty() && result.folderFailures.empty())
  {
    std::string where;
    for (const std::string& f : folders)
      where += (where.empty() ? "" : ", ") + f;
    std::fprintf(stderr, "auhost: no components in %s\n", where.empty() ? "(no plug-in folders)" : where.c_str());
  }
  return 0;
}

} // namespace auhost
