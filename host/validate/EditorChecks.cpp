// The editor as a host opens it: its images and font load from the bundle at every screen
// scale, with the user's shared resource folder out of reach.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "core/Errors.h"
#include "core/Instance.h"
#include "editor/EditorWindow.h"
#include "validate/HostChecks.h"

namespace auhost::validate
{

namespace
{

/** While it lives, the editor cannot fall back on the user's shared resource folder (in the
 *  Music folder): HOME and XDG_CONFIG_HOME name an empty folder of its own. */
class UserFoldersHidden
{
public:
  UserFoldersHidden()
  {
    std::string pattern = (std::filesystem::temp_directory_path() / "auhost-validate-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
      throw Error("cannot make a folder to stand in for the home folder");
    folder_ = pattern;
    for (Saved& s : saved_)
    {
      if (const char* value = std::getenv(s.name))
        s.value = value;
      setenv(s.name, folder_.c_str(), 1);
    }
  }
  ~UserFoldersHidden()
  {
    for (const Saved& s : saved_)
      s.value ? setenv(s.name, s.value->c_str(), 1) : unsetenv(s.name);
    rmdir(folder_.c_str());
  }
  UserFoldersHidden(const UserFoldersHidden&) = delete;
  UserFoldersHidden& operator=(const UserFoldersHidden&) = delete;

private:
  struct Saved
  {
    const char* name;
    std::optional<std::string> value;
  };
  Saved saved_[2] = {{"HOME", {}}, {"XDG_CONFIG_HOME", {}}};
  std::string folder_;
};

/** Sets the main screen's scale until it goes, then puts the previous one back. */
class ScreenScale
{
public:
  explicit ScreenScale(double scale)
    : previous_(NSScreen::mainScreen()->backingScaleFactor())
  {
    NSScreenSetMainBackingScaleFactor(scale);
  }
  ~ScreenScale() { NSScreenSetMainBackingScaleFactor(previous_); }
  ScreenScale(const ScreenScale&) = delete;
  ScreenScale& operator=(const ScreenScale&) = delete;

private:
  double previous_;
};

void checkEditorResources(const ValidationContext& ctx, CheckOutcome& out)
{
  const UserFoldersHidden hidden;
  Instance unit(ctx.component, EntryPoint::kFactory);
  // Each scale loads its own variants of the images; a name counts once, with the scales at
  // which it could not be loaded.
  constexpr int kScales[] = {1, 2, 3};
  std::vector<std::pair<std::string, std::vector<int>>> missing;
  for (const int scale : kScales)
  {
    const ScreenScale screen(scale);
    Editor editor(unit.unit(), ctx.component.name);
    for (const std::string& name : editor.missingFiles())
    {
      auto it = std::find_if(missing.begin(), missing.end(), [&](const auto& m) { return m.first == name; });
      if (it == missing.end())
        it = missing.insert(missing.end(), {name, {}});
      it->second.push_back(scale);
    }
    editor.close();
  }
  // One line per set of scales: "BG.png, Roboto-Regular.ttf", or "... at screen scale 2".
  std::vector<std::pair<std::vector<int>, std::string>> lines;
  for (const auto& file : missing)
  {
    auto it = std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.first == file.second; });
    if (it == lines.end())
      it = lines.insert(lines.end(), {file.second, ""});
    it->second += (it->second.empty() ? "" : ", ") + file.first;
  }
  for (const auto& [scales, names] : lines)
  {
    std::string where;
    if (scales.size() < std::size(kScales))
    {
      where = scales.size() == 1 ? " at screen scale " : " at screen scales ";
      for (size_t i = 0; i < scales.size(); ++i)
        where += (i == 0 ? "" : i + 1 == scales.size() ? " and " : ", ") + std::to_string(scales[i]);
    }
    out.expect(false, "the editor could not load " + names + " from the bundle" + where);
  }
  out.count(std::size(kScales), "screen scales");
}

} // namespace

std::vector<Check> editorChecks()
{
  return {
    {"the editor's images and font load from the bundle", checkEditorResources},
  };
}

} // namespace auhost::validate
