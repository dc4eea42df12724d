// Finding components in plug-in folders that hold more than good bundles: binaries that are
// truncated or corrupt, two bundles with one description, links that lead nowhere.
#include "HostTestSupport.h"

#include <algorithm>
#include <chrono>
#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace auhost::test;

namespace
{

// Starts with a slash because it is appended to a path's text with +. Joined with the / operator
// of fs::path, an absolute right side would replace the bundle's path altogether.
const std::string kBinary = "/Contents/x86_64-linux/KORVA.so";

/** The built bundle's Info.plist with each `from` replaced by its `to`. */
std::string editedInfo(const std::vector<std::pair<std::string, std::string>>& edits)
{
  std::string info = readFile(korvaBundle() + "/Contents/Info.plist");
  for (const auto& [from, to] : edits)
  {
    // Only the first occurrence is replaced, and each edit works on the result of those before it.
    const size_t at = info.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // EXPECT_NE records a failure but does not stop, and the ASSERT macros cannot be used in a
    // function that returns a value. Without this test, replace at npos would throw
    // std::out_of_range.
    if (at != std::string::npos)
      info.replace(at, from.size(), to);
  }
  return info;
}

/** A copy of the bundle at `path`: Info.plist edited, the binary written by `binary` (given
 *  the built binary's bytes), or a link to the built binary when `binary` is null. */
void copyBundle(const fs::path& path, const std::string& info, std::string (*binary)(std::string) = nullptr)
{
  // Creates the bundle folder and Contents on the way, so `path` need not exist yet, though its
  // Info.plist and links must not be there from an earlier call: creating a link over an existing
  // name throws.
  fs::create_directories(path / "Contents" / "x86_64-linux");
  writeFile(path / "Contents" / "Info.plist", info);
  fs::create_directory_symlink(korvaBundle() + "/Contents/Resources", path / "Contents" / "Resources");
  if (binary)
    writeFile(path.string() + kBinary, binary(readFile(korvaBundle() + kBinary)));
  else
    fs::create_symlink(korvaBundle() + kBinary, path.string() + kBinary);
}

/** Cut in the middle of its segments (what follows them, such as debug information, is
 *  not loaded, so a cut there would leave a binary that loads). */
std::string truncated(std::string bytes)
{
  // The header is copied out with memcpy, since the string's bytes are not an Elf64_Ehdr object
  // that could be read in place. `bytes` must be a 64-bit ELF file with an intact header; nothing
  // here checks that.
  Elf64_Ehdr header;
  std::memcpy(&header, bytes.data(), sizeof header);
  // Becomes the file offset just past the segment that reaches furthest, whatever the order of the
  // program headers.
  size_t end = 0;
  for (size_t i = 0; i < header.e_phnum; ++i)
  {
    Elf64_Phdr segment;
    std::memcpy(&segment, bytes.data() + header.e_phoff + i * sizeof segment, sizeof segment);
    end = std::max<size_t>(end, segment.p_offset + segment.p_filesz);
  }
  // If the segments end at byte 1,000,000 of a 5,000,000 byte file, the cut falls at 500,000. Half
  // of the file's own length would be 2,500,000 and leave every segment whole.
  bytes.resize(end / 2);
  return bytes;
}

// One line of `list` as tab-separated columns. fs::canonical throws if the bundle does not exist
// and resolves links, so a bundle that is linked into a plug-in folder is passed here as the built
// one.
std::string korvaLine(const std::string& name, const fs::path& bundle, const char* subtype = "Krz2")
{
  return std::string("aufx\t") + subtype + "\tVrnh\t" + name + "\t4.0.0\t" + fs::canonical(bundle).string() + "\n";
}

/** runAuhost, but one still running after a minute (waiting on a FIFO, reading a device) is
 *  killed, and then reports the signal. */
RunResult runAuhostWithin(const std::vector<std::string>& args, const TempDir& dir)
{
  const pid_t pid = startAuhost(args, dir);
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  siginfo_t info{};
  // WNOHANG makes the call return at once, with si_pid 0 as long as the child runs. WNOWAIT leaves
  // an exited child unreaped, so finishAuhost can still collect its status. A pid that is not
  // positive skips the loop.
  while (pid > 0 && waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0)
  {
    if (std::chrono::steady_clock::now() > giveUp)
    {
      // The child has not been reaped at this point, so its pid cannot have passed to another
      // process. The loop ends here and finishAuhost then waits for the killed child.
      kill(pid, SIGKILL);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return finishAuhost(pid, dir);
}

/** Why the bundle's Info.plist cannot be used, as opening it says. */
std::string infoPlistFailure(const fs::path& bundle, const std::string& reason)
{
  return fs::canonical(bundle).string() + "/Contents/Info.plist: " + reason +
         " (status kAudioComponentBundleErr_NoInfoPlist ('!inf'))";
}

/** The warning of `list` for a bundle so skipped. */
std::string skippedLine(const fs::path& bundle, const std::string& reason)
{
  // The bundle appears twice in the line: first as it was found in the folder, then in its
  // canonical form inside the reason. The two differ when a link lies on the way.
  return "auhost: skipped " + bundle.string() + ": " + infoPlistFailure(bundle, reason) + "\n";
}

} // namespace

TEST(Discovery, ATruncatedBinaryBesideAGoodBundleFailsOnlyWhereItIsOpened)
{
  // Broken.component sorts first and shares KORVA's bundle identifier.
  TempDir dir;
  const fs::path plugins = dir / "plugins";
  fs::create_directories(plugins);
  fs::create_directory_symlink(korvaBundle(), plugins / "KORVA.component");
  // The new subtype keeps the two bundles apart as components, so the lookup of Krz2 below has one
  // match and no warning about duplicates is due.
  copyBundle(plugins / "Broken.component", editedInfo({{"<string>Krz2</string>", "<string>Bad1</string>"}}), truncated);

  const RunResult list = runAuhost({"list", plugins.string()}, dir);
  EXPECT_EQ(list.exitCode, 0) << list.err;
  // Bad1 is listed like any other component, as a listing does not open the binary. It comes first
  // because the bundles are sorted by their names in the folder, Broken before KORVA.
  EXPECT_EQ(list.out, korvaLine("Vornhalde: KORVA", plugins / "Broken.component", "Bad1") +
                        korvaLine("Vornhalde: KORVA", korvaBundle()));
  EXPECT_EQ(list.err, "");

  const ScopedEnv path("AU_PLUGIN_PATH", plugins.c_str());
  const RunResult info = runAuhost({"info", "aufx:Krz2:Vrnh"}, dir);
  EXPECT_EQ(info.exitCode, 0) << info.err;
  EXPECT_TRUE(info.out.starts_with("Vornhalde: KORVA\n")) << info.out;
  EXPECT_EQ(info.err, "");
  // The editor finds its view class and images in its own bundle, not in the broken copy.
  const RunResult editor = runAuhost({"editor", "aufx:Krz2:Vrnh", "--screenshot", (dir / "shot.png").string()}, dir);
  EXPECT_EQ(editor.exitCode, 0) << editor.err;
  EXPECT_EQ(editor.err, "");
  EXPECT_TRUE(fs::exists(dir / "shot.png"));

  const std::string broken = (plugins / "Broken.component").string(), in = (dir / "in.wav").string();
  writeAudio(in, testSignal(2, 1000), 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  // Two of the commands name the component by its codes, which are looked up through
  // AU_PLUGIN_PATH, and three by the bundle's path. Both ways must end in the same message.
  const std::vector<std::vector<std::string>> openings = {
    {"info", "aufx:Bad1:Vrnh"},
    {"process", "aufx:Bad1:Vrnh", in, (dir / "out.wav").string()},
    {"validate", broken},
    {"state", broken, "--save", (dir / "state.aupreset").string()},
    {"editor", broken, "--screenshot", (dir / "broken.png").string()},
  };
  for (const std::vector<std::string>& args : openings)
  {
    const RunResult run = runAuhost(args, dir);
    EXPECT_EQ(run.exitCode, 1) << args[0] << " " << args[1]; // an error, not a signal
    EXPECT_EQ(countLines(run.err), 1u) << run.err;
    EXPECT_TRUE(run.err.starts_with("auhost: " + fs::canonical(broken).string() + ": cannot load the executable: "))
      << run.err;
    EXPECT_NE(run.err.find("KORVA.so: truncated or corrupt: segment "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("(PT_LOAD)"), std::string::npos) << run.err;
  }
  // The failed `process` and `state` must not leave a file behind, not even an empty one.
  EXPECT_FALSE(fs::exists(dir / "out.wav"));
  EXPECT_FALSE(fs::exists(dir / "state.aupreset"));
}

TEST(Discovery, ACorruptBinaryGivesOneLineWhenOpened)
{
  struct Case
  {
    const char* name;
    std::string (*binary)(std::string);
    const char* message;
  };
  // An empty file counts as "not an ELF file", while 32 bytes that begin like a real header count
  // as truncated: half of the 64 bytes an ELF64 header takes, yet enough to hold the magic number.
  const Case cases[] = {
    {"garbage", [](std::string) { return std::string("\x13\x37 garbage bytes, nothing like an ELF header"); },
     ": not an ELF file"},
    {"empty", [](std::string) { return std::string(); }, ": not an ELF file"},
    {"header-cut-short", [](std::string b) { return b.substr(0, 32); },
     ": truncated: 32 bytes, too short for an ELF header"},
    {"bad-program-header-offset",
     [](std::string b) {
       // Everything else in the header stays valid, so only the table's position can be objected
       // to. The offset is just under 2^63, beyond the end of any real file, and `b` is a copy, so
       // the built binary keeps its own.
       reinterpret_cast<Elf64_Ehdr*>(b.data())->e_phoff = 0x7FFFFFFFFFFF0000;
       return b;
     },
     ": truncated or corrupt: the program header table of "},
  };
  TempDir dir;
  for (const Case& c : cases)
  {
    const fs::path bundle = dir / (std::string(c.name) + ".component");
    copyBundle(bundle, editedInfo({}), c.binary);
    const RunResult list = runAuhost({"list", dir.path().string()}, dir); // Info.plist is all a listing reads
    EXPECT_EQ(list.exitCode, 0) << c.name;
    EXPECT_EQ(list.err, "") << c.name;
    const RunResult run = runAuhost({"info", bundle.string()}, dir);
    EXPECT_EQ(run.exitCode, 1) << c.name;
    EXPECT_EQ(countLines(run.err), 1u) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find("KORVA.so" + std::string(c.message)), std::string::npos) << c.name << ": " << run.err;
    // All four bundles carry the same codes. If one stayed, the next listing would warn about a
    // duplicate and its empty stderr could not hold. remove_all deletes the Resources link itself
    // and does not follow it into the built bundle.
    fs::remove_all(bundle);
  }
}

TEST(Discovery, OfTwoBundlesWithOneDescriptionTheFirstInSearchOrderIsUsed)
{
  // Folders in order, then bundles by name: first/B, then first/C, then later/A.
  TempDir dir;
  const fs::path first = dir / "first", later = dir / "later";
  // Made in the order C, B, A, which is neither the order by name nor the search order, so a
  // result that merely followed creation would be noticed.
  for (const auto& [bundle, name] : {std::pair{first / "C.component", "KORVA C"},
                                     {first / "B.component", "KORVA B"},
                                     {later / "A.component", "KORVA A"}})
    copyBundle(bundle, editedInfo({{"Vornhalde: KORVA", name}}));
  const std::string b = fs::canonical(first / "B.component").string();
  // Both warnings compare with B, the bundle in use. The third bundle is not set against the
  // second, so n bundles with one description give n - 1 lines.
  const std::string warnings =
    "auhost: warning: aufx:Krz2:Vrnh is in both " + b + " and " + fs::canonical(first / "C.component").string() +
    "; using " + b + ", the first in search order\n" + "auhost: warning: aufx:Krz2:Vrnh is in both " + b + " and " +
    fs::canonical(later / "A.component").string() + "; using " + b + ", the first in search order\n";

  const RunResult list = runAuhost({"list", first.string(), later.string()}, dir);
  EXPECT_EQ(list.exitCode, 0) << list.err;
  EXPECT_EQ(list.out, korvaLine("KORVA B", first / "B.component") + korvaLine("KORVA C", first / "C.component") +
                        korvaLine("KORVA A", later / "A.component"));
  EXPECT_EQ(list.err, warnings);

  const ScopedEnv path("AU_PLUGIN_PATH", (first.string() + ":" + later.string()).c_str());
  const RunResult info = runAuhost({"info", "aufx:Krz2:Vrnh"}, dir);
  EXPECT_EQ(info.exitCode, 0) << info.err;
  // The names differ only for this line: the codes are the same in all three, and the name tells
  // which bundle was really opened.
  EXPECT_TRUE(info.out.starts_with("KORVA B\n")) << info.out;
  EXPECT_EQ(info.err, warnings);
}

TEST(Discovery, ADanglingLinkIsReportedAndSkipped)
{
  TempDir dir;
  const fs::path plugins = dir / "plugins";
  fs::create_directories(plugins);
  fs::create_directory_symlink(korvaBundle(), plugins / "KORVA.component");
  // The target is never created; a symbolic link can be made without it.
  fs::create_directory_symlink(dir / "moved-away.component", plugins / "Gone.component");

  const RunResult list = runAuhost({"list", plugins.string()}, dir);
  EXPECT_EQ(list.exitCode, 0) << list.err;
  EXPECT_EQ(list.out, korvaLine("Vornhalde: KORVA", korvaBundle()));
  EXPECT_EQ(countLines(list.err), 1u) << list.err;
  EXPECT_TRUE(list.err.starts_with("auhost: skipped " + (plugins / "Gone.component").string() + ": ")) << list.err;
  EXPECT_NE(list.err.find("a link to " + (dir / "moved-away.component").string() + ", which is not there"),
            std::string::npos)
    << list.err;

  const ScopedEnv path("AU_PLUGIN_PATH", plugins.c_str());
  const RunResult info = runAuhost({"info", "aufx:Krz2:Vrnh"}, dir);
  EXPECT_EQ(info.exitCode, 0) << info.err;
  // A lookup that finds its component stays silent about the dangling link, which only `list`
  // reports.
  EXPECT_EQ(info.err, "");
}

TEST(Discovery, AnInfoPlistThatIsNoFileOfSaneSizeIsSkippedAndSpoilsNoOtherBundle)
{
  TempDir dir;
  const fs::path plugins = dir / "plugins";
  fs::create_directories(plugins);
  fs::create_directory_symlink(korvaBundle(), plugins / "KORVA.component");
  // 1 MiB is the most an Info.plist may hold.
  std::string padded = editedInfo({{"<string>Krz2</string>", "<string>Pad1</string>"}});
  // Blanks after the closing tag are allowed in XML, so the padded file still parses. It is
  // exactly 1048576 bytes long and must be accepted; Huge below has one byte more and must be
  // refused.
  padded.resize(1 << 20, ' ');
  copyBundle(plugins / "Padded.component", padded);

  struct Case
  {
    const char* bundle;
    void (*make)(const fs::path& infoPlist);
    const char* reason;
  };
  const Case cases[] = {
    // in the order of their names, as list reports them
    {"Folder", [](const fs::path& p) { fs::create_directories(p); }, "a folder, not a file"},
    {"Huge",
     [](const fs::path& p) {
       // resize_file needs an existing file, so an empty one is written first. It is then extended
       // without writing a megabyte of data.
       writeFile(p, "");
       fs::resize_file(p, (1 << 20) + 1);
     },
     "1048577 bytes, too large for an Info.plist"},
    {"Pipe", [](const fs::path& p) { mkfifo(p.c_str(), 0644); }, "a FIFO, not a file"}, // no writer ever comes
    {"Zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "a device, not a file"},
  };
  // Gathered in the order of the cases, which therefore has to stay sorted by name to equal what
  // `list` prints.
  std::string warnings;
  for (const Case& c : cases)
  {
    const fs::path bundle = plugins / (std::string(c.bundle) + ".component");
    fs::create_directories(bundle / "Contents");
    c.make(bundle / "Contents" / "Info.plist");
    warnings += skippedLine(bundle, c.reason);
  }

  // Opening a FIFO for reading blocks until a writer comes, so an auhost that opened Pipe's
  // Info.plist would hang. The time limit turns that into a failed test.
  const RunResult list = runAuhostWithin({"list", plugins.string()}, dir);
  EXPECT_EQ(list.exitCode, 0) << list.err;
  EXPECT_EQ(list.out, korvaLine("Vornhalde: KORVA", korvaBundle()) +
                        korvaLine("Vornhalde: KORVA", plugins / "Padded.component", "Pad1"));
  EXPECT_EQ(list.err, warnings);

  const ScopedEnv path("AU_PLUGIN_PATH", plugins.c_str());
  const RunResult info = runAuhostWithin({"info", "aufx:Krz2:Vrnh"}, dir);
  EXPECT_EQ(info.exitCode, 0) << info.err;
  EXPECT_TRUE(info.out.starts_with("Vornhalde: KORVA\n")) << info.out;
  EXPECT_EQ(info.err, "");
  // Named directly, the bundle is no longer something to skip: the same reason becomes an error
  // with exit code 1. A run killed after the minute would report the signal instead.
  const RunResult opened = runAuhostWithin({"info", (plugins / "Pipe.component").string()}, dir);
  EXPECT_EQ(opened.exitCode, 1);
  EXPECT_EQ(opened.err, "auhost: " + infoPlistFailure(plugins / "Pipe.component", "a FIFO, not a file") + "\n");
}

// A folder or bundle the user may not read, as nobody (root reads everything): the system's
// reason, not "no components" or "no such file".
TEST(Discovery, AFolderOrBundleThatCannotBeReadSaysTheSystemsReason)
{
  TempDir dir;
  if (const std::string why = whyNotAsNobody(dir); !why.empty())
    GTEST_SKIP() << why;
  const fs::path plugins = dir / "plugins", locked = dir / "locked";
  fs::create_directories(plugins);
  fs::create_directory_symlink(korvaBundle(), plugins / "KORVA.component");
  copyBundle(plugins / "Locked.component", editedInfo({{"<string>Krz2</string>", "<string>Lck1</string>"}}));
  fs::create_directories(locked);
  // Comes after both folders are filled, since with all permissions gone an ordinary user could no
  // longer create anything in them.
  for (const fs::path& p : {plugins / "Locked.component", locked})
    fs::permissions(p, fs::perms::none);
  // The canonical path can still be formed, because resolving the bundle's name needs access to
  // the folder around it and not to the bundle itself.
  const std::string denied = infoPlistFailure(plugins / "Locked.component", "Permission denied");

  const RunResult list = runAuhost({"list", plugins.string(), locked.string()}, dir, kAsNobody);
  EXPECT_EQ(list.exitCode, 0) << list.err;
  EXPECT_EQ(list.out, korvaLine("Vornhalde: KORVA", korvaBundle()));
  // The unreadable folder is reported before the skipped bundle, although it stands second on the
  // command line.
  EXPECT_EQ(list.err, "auhost: cannot read the plug-in folder " + locked.string() + ": Permission denied\n" +
                        skippedLine(plugins / "Locked.component", "Permission denied"));

  const RunResult info = runAuhost({"info", (plugins / "Locked.component").string()}, dir, kAsNobody);
  EXPECT_EQ(info.exitCode, 1);
  EXPECT_EQ(info.err, "auhost: " + denied + "\n");

  // The locked folder comes first in the search path, so finding Krz2 shows that a folder that
  // cannot be read does not end the search.
  const ScopedEnv path("AU_PLUGIN_PATH", (locked.string() + ":" + plugins.string()).c_str());
  const RunResult found = runAuhost({"info", "aufx:Krz2:Vrnh"}, dir, kAsNobody);
  EXPECT_EQ(found.exitCode, 0) << found.err;
  const RunResult missing = runAuhost({"info", "aufx:Lck1:Vrnh"}, dir, kAsNobody);
  EXPECT_EQ(missing.exitCode, 1);
  // Lck1 exists, but in a bundle that nobody may not open, so it counts as not found. The message
  // lists the folders searched and adds the reason for the unreadable one, so the user can see
  // that the search was incomplete.
  EXPECT_EQ(missing.err, "auhost: no component aufx:Lck1:Vrnh in the plug-in folders (" + locked.string() + ":" +
                           plugins.string() + "); cannot read " + locked.string() + ": Permission denied\n");
}
