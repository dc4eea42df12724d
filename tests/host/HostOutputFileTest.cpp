// What auhost does to the user's files when it writes OUT: process, state --save and
// editor --screenshot all go through the same replacement. Links lead to the file that is
// replaced, its mode, owner and other links stay, a file this user may not write is refused,
// a device, FIFO, socket or open file is written into, and an interruption or a failure leaves
// OUT as it was with no temporary file. The tests of another user's files run auhost as
// nobody, and those of full and read-only file systems mount their own in a mount namespace
// of their own: both only as root.
#include "HostTestSupport.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

using namespace auhost::test;

namespace
{

/** One of the commands that write an OUT, as the arguments that make it write `out`. */
struct Writer
{
  const char* name;
  std::function<std::vector<std::string>(const TempDir& dir, const std::string& out)> args;
};

const Writer kWriters[] = {
  {"process",
   [](const TempDir& dir, const std::string& out) {
     writeAudio(dir / "in.wav", testSignal(2, 3000), 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
     return std::vector<std::string>{"process", korvaBundle(), (dir / "in.wav").string(), out};
   }},
  {"state --save",
   [](const TempDir&, const std::string& out) {
     return std::vector<std::string>{"state", korvaBundle(), "--save", out};
   }},
  {"editor --screenshot",
   [](const TempDir&, const std::string& out) {
     return std::vector<std::string>{"editor", korvaBundle(), "--screenshot", out};
   }},
};

struct stat linkStatus(const fs::path& path)
{
  struct stat st
  {
  };
  lstat(path.c_str(), &st);
  return st;
}

mode_t modeOf(const fs::path& path) { return linkStatus(path).st_mode & 07777; }

constexpr uid_t kNobody = 65534;

/** Runs auhost in a mount namespace of its own, on a tmpfs mounted at `mountPoint` and set up
 *  by the shell commands `setUp` (with "$0" the mount point) before auhost starts. */
Launch inMountNamespace(const fs::path& mountPoint, const std::string& setUp)
{
  fs::create_directories(mountPoint);
  return {{"unshare", "--mount", "sh", "-c", setUp + " && exec \"$@\"", mountPoint.string()}, {}};
}

/** Empty where a test may mount its own file systems, else why not. */
std::string whyNotMounting(const TempDir& dir)
{
  if (geteuid() != 0)
    return "mounts a file system, which needs root";
  const RunResult run = runAuhost({"state", korvaBundle(), "--save", (dir / "mount" / "x").string()}, dir,
                                  inMountNamespace(dir / "mount", "mount -t tmpfs tmpfs \"$0\""));
  if (run.exitCode != 0)
    return "cannot mount a tmpfs in a mount namespace here (unshare --mount): " + run.err;
  return {};
}

/** A fresh output of `w` made into a new file by this user, to compare with. */
fs::path freshOutput(const Writer& w, const TempDir& dir)
{
  const fs::path fresh = dir / (std::string("fresh ") + w.name);
  const RunResult run = runAuhost(w.args(dir, fresh.string()), dir);
  EXPECT_EQ(run.exitCode, 0) << w.name << ": " << run.err;
  return fresh;
}

/** What the command writes to a fresh file: the bytes to expect behind links (a PNG or a
 *  preset is the same every time; a WAV's PEAK chunk has a time stamp, so its samples). */
::testing::AssertionResult sameOutput(const Writer& w, const fs::path& a, const fs::path& b)
{
  if (std::string(w.name) == "process")
    return sameSamples(readAudio(a).channels, readAudio(b).channels);
  if (readFile(a) == readFile(b) && !readFile(a).empty())
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a << " and " << b << " differ";
}

} // namespace

TEST(OutputFile, ALinkLeadsToTheFileThatIsReplacedAndStaysALink)
{
  for (const Writer& w : kWriters)
  {
    TempDir dir;
    fs::create_directories(dir / "real" / "deeper");
    writeFile(dir / "real" / "deeper" / "target", "old");
    fs::create_symlink("deeper/target", dir / "real" / "hop");     // relative to its own folder
    fs::create_symlink("real/hop", dir / "out");                   // a link to a link
    fs::create_symlink((dir / "made").string(), dir / "dangling"); // a link to nothing yet

    ASSERT_EQ(runAuhost(w.args(dir, (dir / "fresh").string()), dir).exitCode, 0) << w.name;
    for (const char* link : {"out", "dangling"})
    {
      const RunResult run = runAuhost(w.args(dir, (dir / link).string()), dir);
      ASSERT_EQ(run.exitCode, 0) << w.name << " " << link << ": " << run.err;
    }
    ASSERT_TRUE(fs::is_symlink(dir / "out")) << w.name;
    EXPECT_EQ(fs::read_symlink(dir / "out"), "real/hop") << w.name;
    EXPECT_TRUE(fs::is_symlink(dir / "real" / "hop")) << w.name;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "real" / "deeper" / "target"))) << w.name;
    EXPECT_TRUE(sameOutput(w, dir / "real" / "deeper" / "target", dir / "fresh")) << w.name;
    EXPECT_TRUE(fs::is_symlink(dir / "dangling")) << w.name;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "made"))) << w.name;
    EXPECT_TRUE(sameOutput(w, dir / "made", dir / "fresh")) << w.name;
    EXPECT_TRUE(temporaryFiles(dir.path()).empty()) << w.name;
  }
}

TEST(OutputFile, AReplacedFileKeepsItsModeAndOwnerAndANewOneGetsTheUsualMode)
{
  const bool root = geteuid() == 0;
  for (const Writer& w : kWriters)
  {
    TempDir dir;
    for (mode_t mode : {0600, 0640, 0200})
    {
      const fs::path out = dir / ("mode" + std::to_string(mode));
      writeFile(out, "old");
      ASSERT_EQ(chmod(out.c_str(), mode), 0);
      if (root)
      {
        ASSERT_EQ(chown(out.c_str(), 4321, 4322), 0);
      }
      const RunResult run = runAuhost(w.args(dir, out.string()), dir);
      ASSERT_EQ(run.exitCode, 0) << w.name << " " << std::oct << mode << ": " << run.err;
      EXPECT_EQ(modeOf(out), mode) << w.name << ": mode " << std::oct << modeOf(out) << " after " << mode;
      if (root)
      {
        EXPECT_EQ(linkStatus(out).st_uid, 4321u) << w.name;
        EXPECT_EQ(linkStatus(out).st_gid, 4322u) << w.name;
      }
      EXPECT_NE(readFile(out), "old") << w.name;
    }
    const mode_t mask = umask(022);
    const RunResult run = runAuhost(w.args(dir, (dir / "new").string()), dir);
    umask(mask);
    ASSERT_EQ(run.exitCode, 0) << w.name << ": " << run.err;
    EXPECT_EQ(modeOf(dir / "new"), 0644u) << w.name;
    EXPECT_TRUE(temporaryFiles(dir.path()).empty()) << w.name;
  }
}

TEST(OutputFile, AFileNoOneMayWriteIsRefusedInOneLineAndLeftAsItWas)
{
  for (const Writer& w : kWriters)
  {
    TempDir dir;
    writeFile(dir / "out", "keep");
    ASSERT_EQ(chmod((dir / "out").c_str(), 0444), 0);
    fs::create_symlink("out", dir / "link");
    for (const char* name : {"out", "link"})
    {
      const RunResult run = runAuhost(w.args(dir, (dir / name).string()), dir);
      EXPECT_EQ(run.exitCode, 1) << w.name << " " << name;
      EXPECT_EQ(countLines(run.err), 1u) << w.name << ": " << run.err;
      EXPECT_NE(run.err.find("not replacing " + (dir / "out").string() + ": it is read-only (mode 0444)"),
                std::string::npos)
        << w.name << ": " << run.err;
      EXPECT_EQ(readFile(dir / "out"), "keep") << w.name;
      EXPECT_EQ(modeOf(dir / "out"), 0444u) << w.name;
      EXPECT_TRUE(fs::is_symlink(dir / "link")) << w.name;
      EXPECT_TRUE(temporaryFiles(dir.path()).empty()) << w.name;
    }
  }
}

TEST(OutputFile, AnotherUsersFileIsWrittenInPlaceWhereThisUserMayWriteItAndRefusedWhereNot)
{
  TempDir dir;
  if (const std::string why = whyNotAsNobody(dir); !why.empty())
    GTEST_SKIP() << why;
  fs::create_directories(dir / "tmp");
  ASSERT_EQ(chmod((dir / "tmp").c_str(), 01777), 0);
  const ScopedEnv tmpdir("TMPDIR", (dir / "tmp").c_str());
  enum class Outcome
  {
    kRefused,
    kInPlace, // the same file, its owner, group and mode as they were
    kReplaced,
  };
  struct Row
  {
    const char* name;
    mode_t folderMode; // a folder of root's
    uid_t owner;
    gid_t group;
    mode_t mode;
    Outcome outcome;
  };
  const Row rows[] = {
    {"root's 0644 in a folder anyone may write", 0777, 0, 0, 0644, Outcome::kRefused},
    {"root's 0644 in a sticky folder", 01777, 0, 0, 0644, Outcome::kRefused},
    {"root's 0666 in a folder anyone may write", 0777, 0, 0, 0666, Outcome::kInPlace},
    {"root's 0666 in a sticky folder", 01777, 0, 0, 0666, Outcome::kInPlace},
    {"root's, that nobody's group may write", 0777, 0, kNobody, 0664, Outcome::kInPlace},
    {"nobody's, of a group nobody is not in", 01777, kNobody, 0, 0644, Outcome::kInPlace},
    {"root's 0666 in a folder only root may write", 0755, 0, 0, 0666, Outcome::kInPlace}, // through TMPDIR
    {"nobody's own in a sticky folder", 01777, kNobody, kNobody, 0644, Outcome::kReplaced},
  };
  for (const Writer& w : kWriters)
  {
    const fs::path fresh = freshOutput(w, dir);
    for (const Row& r : rows)
    {
      const std::string what = std::string(w.name) + ", " + r.name;
      const fs::path folder = dir / "folder";
      fs::create_directories(folder);
      ASSERT_EQ(chmod(folder.c_str(), r.folderMode), 0);
      const fs::path out = folder / "out";
      writeFile(out, "old");
      ASSERT_EQ(chown(out.c_str(), r.owner, r.group), 0);
      ASSERT_EQ(chmod(out.c_str(), r.mode), 0);
      const struct stat before = linkStatus(out);

      const RunResult run = runAuhost(w.args(dir, out.string()), dir, kAsNobody);
      const struct stat after = linkStatus(out);
      if (r.outcome == Outcome::kRefused)
      {
        EXPECT_EQ(run.exitCode, 1) << what;
        EXPECT_EQ(run.err,
                  "auhost: not replacing " + out.string() + ": Permission denied (mode 0644, owner root:root)\n")
          << what;
        EXPECT_EQ(readFile(out), "old") << what;
      }
      else
      {
        ASSERT_EQ(run.exitCode, 0) << what << ": " << run.err;
        EXPECT_TRUE(sameOutput(w, out, fresh)) << what;
      }
      if (r.outcome == Outcome::kReplaced)
        EXPECT_EQ(after.st_uid, kNobody) << what;
      else
      {
        EXPECT_EQ(after.st_ino, before.st_ino) << what;
        EXPECT_EQ(after.st_uid, r.owner) << what;
        EXPECT_EQ(after.st_gid, r.group) << what;
        EXPECT_EQ(after.st_mode & 07777, r.mode) << what;
      }
      EXPECT_TRUE(temporaryFiles(dir.path()).empty()) << what;
      fs::remove_all(folder);
    }
  }
}

TEST(OutputFile, AFileWithOtherLinksIsWrittenInPlaceSoThatEveryLinkShowsTheNewFile)
{
  for (const Writer& w : kWriters)
  {
    TempDir dir;
    const fs::path fresh = freshOutput(w, dir);
    writeFile(dir / "out", "old");
    fs::create_hard_link(dir / "out", dir / "other");
    const ino_t inode = linkStatus(dir / "out").st_ino;
    const RunResult run = runAuhost(w.args(dir, (dir / "out").string()), dir);
    ASSERT_EQ(run.exitCode, 0) << w.name << ": " << run.err;
    EXPECT_EQ(linkStatus(dir / "out").st_ino, inode) << w.name;
    EXPECT_EQ(linkStatus(dir / "out").st_nlink, 2u) << w.name;
    EXPECT_TRUE(sameOutput(w, dir / "out", fresh)) << w.name;
    EXPECT_TRUE(sameOutput(w, dir / "other", fresh)) << w.name;
    EXPECT_TRUE(temporaryFiles(dir.path()).empty()) << w.name;
  }
}

// Where the copy into a file fails once it has begun, the file is lost, but not the render.
TEST(OutputFile, ACopyInPlaceThatFailsMidwayKeepsTheWholeRenderAndSaysWhere)
{
  TempDir dir;
  for (const std::string& why : {whyNotAsNobody(dir), whyNotMounting(dir)})
    if (!why.empty())
      GTEST_SKIP() << why;
  fs::create_directories(dir / "tmp");
  ASSERT_EQ(chmod((dir / "tmp").c_str(), 01777), 0);
  const ScopedEnv tmpdir("TMPDIR", (dir / "tmp").c_str());
  writeAudio(dir / "in.wav", testSignal(2, 3 * 48000), 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT); // 1.1 MB out
  ASSERT_EQ(
    runAuhost({"process", korvaBundle(), (dir / "in.wav").string(), (dir / "fresh.wav").string()}, dir).exitCode, 0);

  // nobody's file in a full folder of root's: the render goes to TMPDIR, the copy runs out of room.
  const fs::path mount = dir / "full";
  Launch launch =
    inMountNamespace(mount, "mount -t tmpfs -o size=1m,mode=0755 tmpfs \"$0\" && echo old >\"$0/out.wav\" "
                            "&& chown 65534:65534 \"$0/out.wav\"");
  launch.wrapper.insert(launch.wrapper.end(), kAsNobody.wrapper.begin(), kAsNobody.wrapper.end());
  const RunResult run =
    runAuhost({"process", korvaBundle(), (dir / "in.wav").string(), (mount / "out.wav").string()}, dir, launch);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(countLines(run.err), 1u) << run.err;
  const std::string said = "auhost: cannot write " + (mount / "out.wav").string() +
                           " in place: No space left on device; it is left incomplete, and the whole of it is kept in ";
  ASSERT_EQ(run.err.substr(0, said.size()), said) << run.err;
  const std::string kept = run.err.substr(said.size(), run.err.size() - said.size() - 1);
  EXPECT_EQ(fs::path(kept).parent_path(), dir / "tmp");
  EXPECT_TRUE(sameSamples(readAudio(kept).channels, readAudio(dir / "fresh.wav").channels));
  fs::remove(kept);
  EXPECT_TRUE(temporaryFiles(dir.path()).empty());
}

// As root a test makes its own null device to write to, so that a failure could only ever
// replace that one; otherwise /dev/null, which no one else may replace.
TEST(OutputFile, ADeviceIsWrittenIntoNotReplaced)
{
  TempDir dir;
  fs::path device = "/dev/null";
  if (geteuid() == 0)
  {
    device = dir / "null";
    ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << std::strerror(errno);
    const int fd = open(device.c_str(), O_WRONLY);
    if (fd < 0)
      GTEST_SKIP() << "devices cannot be opened in " << dir.path() << ": " << std::strerror(errno);
    close(fd);
  }
  for (const Writer& w : kWriters)
  {
    const RunResult run = runAuhost(w.args(dir, device.string()), dir);
    EXPECT_EQ(run.exitCode, 0) << w.name << ": " << run.err;
    const struct stat st = linkStatus(device);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << w.name << ": " << device << " is no longer a device";
    EXPECT_EQ(st.st_rdev, makedev(1, 3)) << w.name;
  }
  EXPECT_TRUE(temporaryFiles(dir.path()).empty());
}

TEST(OutputFile, AFifoGetsTheWholeFileAndStaysAFifo)
{
  for (const Writer& w : kWriters)
  {
    TempDir dir;
    ASSERT_EQ(runAuhost(w.args(dir, (dir / "fresh").string()), dir).exitCode, 0) << w.name;
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    FifoReader reader(dir / "fifo");
    const RunResult run = runAuhost(w.args(dir, (dir / "fifo").string()), dir);
    EXPECT_EQ(run.exitCode, 0) << w.name << ": " << run.err;
    writeFile(dir / "received", reader.finish());
    EXPECT_TRUE(S_ISFIFO(linkStatus(dir / "fifo").st_mode)) << w.name;
    EXPECT_TRUE(sameOutput(w, dir / "received", dir / "fresh")) << w.name;
    if (std::string(w.name) == "process")
    {
      const AudioFile received = readAudio(dir / "received");
      EXPECT_EQ(received.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
      EXPECT_EQ(received.rate, 48000);
      // The header came first, with the length it was to have: nothing past the data.
      EXPECT_EQ(fs::file_size(dir / "received"), 12u + 24 + 12 + 8 + 3000 * 2 * sizeof(float));
    }
    EXPECT_TRUE(temporaryFiles(dir.path()).empty()) << w.name;
  }
}

TEST(OutputFile, ASignalWhileWritingRemovesTheTemporaryFileAndEndsAuhostAsTheSignalWould)
{
  TempDir dir;
  // Long and slow enough (blocks of 16 frames, oversampling on) to be caught while writing.
  writeAudio(dir / "in.wav", testSignal(2, 40 * 48000), 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  // No core file for SIGQUIT.
  struct rlimit previous
  {
  };
  getrlimit(RLIMIT_CORE, &previous);
  struct rlimit noCore = previous;
  noCore.rlim_cur = 0;
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &noCore), 0);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGRTMIN + 1})
  {
    writeFile(dir / "out.wav", "keep");
    const pid_t pid = startAuhost({"process", korvaBundle(), (dir / "in.wav").string(), (dir / "out.wav").string(),
                                   "--block", "16", "--set", "Oversampling=1"},
                                  dir);
    ASSERT_GT(pid, 0);
    bool writing = false;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!writing && std::chrono::steady_clock::now() < giveUp)
    {
      for (const std::string& temp : temporaryFiles(dir.path()))
        if (std::error_code ec; fs::file_size(temp, ec) > 100000)
          writing = true;
      if (!writing)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(writing) << "no temporary file grew while auhost ran";
    kill(pid, signal);
    const RunResult run = finishAuhost(pid, dir);
    EXPECT_EQ(run.exitCode, 128 + signal) << strsignal(signal) << ": " << run.err;
    EXPECT_TRUE(temporaryFiles(dir.path()).empty()) << strsignal(signal);
    EXPECT_EQ(readFile(dir / "out.wav"), "keep") << strsignal(signal);
  }
  setrlimit(RLIMIT_CORE, &previous);
}

// A file size limit makes the write fail halfway through the render, whether or not the
// parent left SIGXFSZ to end auhost.
TEST(OutputFile, AWriteThatFailsHalfwayLeavesOutAsItWasWithNoTemporaryFile)
{
  TempDir dir;
  writeAudio(dir / "in.wav", testSignal(2, 10 * 48000), 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  for (auto* const disposition : {SIG_IGN, SIG_DFL})
  {
    const char* what = disposition == SIG_IGN ? "SIGXFSZ ignored" : "SIGXFSZ at its default";
    writeFile(dir / "out.wav", "keep");
    struct rlimit previous
    {
    };
    getrlimit(RLIMIT_FSIZE, &previous);
    struct rlimit limit = previous;
    limit.rlim_cur = 1 << 20; // of 3.8 MB
    // auhost inherits the limit and the disposition.
    auto* const xfsz = std::signal(SIGXFSZ, disposition);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const pid_t pid =
      startAuhost({"process", korvaBundle(), (dir / "in.wav").string(), (dir / "out.wav").string()}, dir);
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, xfsz);
    const RunResult run = finishAuhost(pid, dir);
    EXPECT_EQ(run.exitCode, 1) << what << ": " << run.err;
    EXPECT_EQ(run.err, "auhost: cannot write " + (dir / "out.wav").string() + ": File too large\n") << what;
    EXPECT_EQ(readFile(dir / "out.wav"), "keep") << what;
    EXPECT_TRUE(temporaryFiles(dir.path()).empty()) << what;
  }
}

// A FIFO whose reader reads a little and leaves, for a render more than a pipe holds; and
// auhost's stdout, a pipe whose reader has already left, for every command.
TEST(OutputFile, AReaderThatGoesAwayEndsAuhostWithOneLineSayingSo)
{
  {
    TempDir dir;
    writeAudio(dir / "in.wav", testSignal(2, 48000), 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    FifoReader reader(dir / "fifo", 100);
    const RunResult run =
      runAuhost({"process", korvaBundle(), (dir / "in.wav").string(), (dir / "fifo").string()}, dir);
    reader.finish();
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err, "auhost: cannot write " + (dir / "fifo").string() + ": the reader went away (Broken pipe)\n");
  }
  for (const Writer& w : kWriters)
  {
    TempDir dir;
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    close(ends[0]);
    const RunResult run = runAuhost(w.args(dir, "/dev/stdout"), dir, {{}, {{ends[1], 1}}});
    close(ends[1]);
    EXPECT_EQ(run.exitCode, 1) << w.name << ": " << run.err;
    EXPECT_EQ(run.err, "auhost: cannot write /dev/stdout: the reader went away (Broken pipe)\n") << w.name;
  }
}

// What the shell hands a command as a file: its stdout (a pipe, a socket or a file it
// redirected), another descriptor (as `>(...)` does), under each of their names.
TEST(OutputFile, APathToAnOpenPipeSocketOrFileIsWrittenAsItIs)
{
  enum class Channel
  {
    kPipe,
    kSocket,
    kFile,
  };
  struct Row
  {
    const char* path;
    int descriptor; // auhost's
    Channel channel;
  };
  const Row rows[] = {
    {"/dev/stdout", 1, Channel::kPipe},     {"/dev/fd/1", 1, Channel::kPipe},
    {"/proc/self/fd/1", 1, Channel::kPipe}, {"/dev/fd/5", 5, Channel::kPipe},
    {"/dev/stdout", 1, Channel::kSocket},   {"/dev/stdout", 1, Channel::kFile},
    {"/proc/self/fd/5", 5, Channel::kFile},
  };
  for (const Writer& w : kWriters)
  {
    TempDir dir;
    const fs::path fresh = freshOutput(w, dir);
    for (const Row& r : rows)
    {
      const std::string what = std::string(w.name) + " into " + r.path;
      int ends[2] = {-1, -1};
      if (r.channel == Channel::kPipe)
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
      else if (r.channel == Channel::kSocket)
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
      else
        ends[1] = open((dir / "redirected").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0640);
      ASSERT_GE(ends[1], 0);
      std::string received;
      std::thread reader([&] {
        char buffer[65536];
        for (ssize_t n; ends[0] >= 0 && (n = read(ends[0], buffer, sizeof(buffer))) > 0;)
          received.append(buffer, static_cast<size_t>(n));
      });
      const RunResult run = runAuhost(w.args(dir, r.path), dir, {{}, {{ends[1], r.descriptor}}});
      const ino_t inode = linkStatus(dir / "redirected").st_ino;
      close(ends[1]);
      reader.join();
      if (ends[0] >= 0)
      {
        close(ends[0]);
        writeFile(dir / "redirected", received);
      }
      EXPECT_EQ(run.exitCode, 0) << what << ": " << run.err;
      EXPECT_TRUE(sameOutput(w, dir / "redirected", fresh)) << what;
      if (r.channel == Channel::kFile)
      {
        // Written into, not renamed over: the shell's file is the one that holds it.
        EXPECT_EQ(linkStatus(dir / "redirected").st_ino, inode) << what;
        EXPECT_EQ(modeOf(dir / "redirected"), 0640u) << what;
      }
      EXPECT_TRUE(temporaryFiles(dir.path()).empty()) << what;
      fs::remove(dir / "redirected");
    }
  }
}

TEST(OutputFile, ANameAsLongAsTheFileSystemTakesIsWritten)
{
  std::string accented = "a";
  while (accented.size() < 255)
    accented += "\xc3\xa9"; // é: a name that is cut between characters, not inside one
  struct Row
  {
    std::string name;
    bool exists;
  };
  const Row rows[] = {{std::string(241, 'n'), false}, {std::string(255, 'n'), false}, {accented, true}};
  for (const Writer& w : kWriters)
  {
    TempDir dir;
    const fs::path fresh = freshOutput(w, dir);
    for (const Row& r : rows)
    {
      const std::string what = std::string(w.name) + ", " + std::to_string(r.name.size()) + " bytes";
      if (r.exists)
        writeFile(dir / r.name, "old");
      const RunResult run = runAuhost(w.args(dir, (dir / r.name).string()), dir);
      ASSERT_EQ(run.exitCode, 0) << what << ": " << run.err;
      EXPECT_TRUE(sameOutput(w, dir / r.name, fresh)) << what;
      EXPECT_TRUE(temporaryFiles(dir.path()).empty()) << what;
    }
  }
}

TEST(OutputFile, AFolderThatTakesNoNewFileSaysWhy)
{
  TempDir dir;
  if (const std::string why = whyNotAsNobody(dir); !why.empty())
    GTEST_SKIP() << why;
  writeAudio(dir / "in.wav", testSignal(2, 3000), 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  fs::create_directories(dir / "closed"); // root's, 0755
  for (const auto& [folder, reason] :
       {std::pair<std::string, std::string>{"missing", "No such file or directory"}, {"closed", "Permission denied"}})
  {
    const fs::path out = dir / folder / "out.wav";
    const RunResult run =
      runAuhost({"process", korvaBundle(), (dir / "in.wav").string(), out.string()}, dir, kAsNobody);
    EXPECT_EQ(run.exitCode, 1) << folder;
    EXPECT_EQ(run.err, "auhost: cannot write in " + (dir / folder).string() + ": " + reason + "\n");
  }
}

TEST(OutputFile, AReadOnlyFileSystemIsNamed)
{
  TempDir dir;
  if (const std::string why = whyNotMounting(dir); !why.empty())
    GTEST_SKIP() << why;
  writeAudio(dir / "in.wav", testSignal(2, 3000), 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  const fs::path mount = dir / "ro";
  const Launch launch =
    inMountNamespace(mount, "mount -t tmpfs tmpfs \"$0\" && echo old >\"$0/out.wav\" && mount -o remount,ro \"$0\"");
  for (const auto& [name, said] : {std::pair<std::string, std::string>{"new.wav", "cannot write in " + mount.string()},
                                   {"out.wav", "not replacing " + (mount / "out.wav").string()}})
  {
    const RunResult run =
      runAuhost({"process", korvaBundle(), (dir / "in.wav").string(), (mount / name).string()}, dir, launch);
    EXPECT_EQ(run.exitCode, 1) << name;
    EXPECT_EQ(run.err, "auhost: " + said + ": Read-only file system\n");
  }
}
