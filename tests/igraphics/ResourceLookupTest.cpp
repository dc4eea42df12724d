// Where resource files are found: the bundle's resource folder, then the shared folder in the
// user's Music folder, then the name as a path.
#include "GraphicsTestSupport.h"
#include "IPlugPaths.h"

using namespace iplug::igraphics::test;

namespace
{

class ResourceLookup : public ::testing::Test
{
protected:
  void SetUp() override
  {
    WriteText(bundle.Resources() / "BG.png", "bundle");
    WriteText(music / "Resources" / "BG.png", "music");
    WriteText(music / "Resources" / "ONLY.png", "music");
    WriteText(temp.Path() / "elsewhere" / "LOOSE.txt", "loose");
  }

  /** The path found for `name` with type `type`, or "" when none. */
  std::string Find(const std::string& name, const char* type)
  {
    WDL_String result;
    return LocateResource(name.c_str(), type, result, bundle.ID().c_str(), "KORVA") == kNotFound
             ? std::string()
             : std::string(result.Get());
  }

  TempDir temp;
  ScopedHome home{temp.Path() / "home"};
  TestBundle bundle{temp.Path()};
  fs::path music = temp.Path() / "home" / "Music" / "KORVA";
};

TEST_F(ResourceLookup, SearchesBundleThenMusicFolderThenThePath)
{
  const std::string loose = (temp.Path() / "elsewhere" / "LOOSE.txt").string();
  const std::string inBundle = (bundle.Resources() / "BG.png").string();
  const std::string inMusic = (music / "Resources" / "ONLY.png").string();
  struct Case
  {
    std::string name;
    const char* type;
    std::string expected;
  } cases[] = {
    {"BG.png", "png", inBundle},          // the bundle wins over the Music folder
    {"ONLY.png", "png", inMusic},         // only the Music folder has it
    {"BG.PNG", "png", inBundle},          // extension compared without case; the type names the file
    {"BG.png", "PNG", ""},                // ... but the file on disk is BG.png, not BG.PNG
    {"sub/dir/ONLY.png", "png", inMusic}, // the Music folder takes the last path component
    {"BG.png", "ttf", ""},                // wrong extension: only looked up as a path
    {loose, "png", loose},                // an existing path is found whatever the type
    {loose, "txt", loose},
    {"", "png", ""},
    {"MISSING.png", "png", ""},
    {"../Resources/BG.png", "png", ""}, // no climbing out of the searched folders
    {(bundle.Resources() / "BG").string(), "png", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Find(c.name, c.type), c.expected) << c.name << " as " << c.type;
}

TEST_F(ResourceLookup, NoBundleOrSubPathStillReachesThePath)
{
  WDL_String result;
  EXPECT_EQ(LocateResource("BG.png", "png", result, "com.korva.tests.no-such-bundle", "../KORVA"), kNotFound);
  EXPECT_EQ(LocateResource(nullptr, "png", result, bundle.ID().c_str(), "KORVA"), kNotFound);
  const std::string inMusic = (music / "Resources" / "BG.png").string();
  EXPECT_EQ(LocateResource(inMusic.c_str(), nullptr, result, nullptr, nullptr), kAbsolutePath);
  EXPECT_STREQ(result.Get(), inMusic.c_str());
}

TEST(MusicPath, ComesFromUserDirsElseHomeMusic)
{
  TempDir temp;
  ScopedHome home{temp.Path()};
  WDL_String path;

  ASSERT_TRUE(MusicPath(path));
  EXPECT_EQ(std::string(path.Get()), (temp.Path() / "Music").string());

  WriteText(temp.Path() / ".config" / "user-dirs.dirs",
            "# written by xdg-user-dirs-update\nXDG_MUSIC_DIR=unquoted\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
            "XDG_MUSIC_DIR=\"$HOME/Tunes\"\n");
  ASSERT_TRUE(MusicPath(path));
  EXPECT_EQ(std::string(path.Get()), (temp.Path() / "Tunes").string());

  // XDG_CONFIG_HOME moves the file; an absolute value is taken as it is.
  WriteText(temp.Path() / "cfg" / "user-dirs.dirs", "XDG_MUSIC_DIR=\"/srv/music\"\n");
  ::setenv("XDG_CONFIG_HOME", (temp.Path() / "cfg").c_str(), 1);
  ASSERT_TRUE(MusicPath(path));
  EXPECT_STREQ(path.Get(), "/srv/music");
}

} // namespace
