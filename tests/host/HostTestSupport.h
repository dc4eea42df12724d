// Running the built auhost and reading and writing its audio files, for the end-to-end tests.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>

#include "AUTestHost.h"

extern char** environ;

namespace auhost::test
{

namespace fs = std::filesystem;

using Channels = std::vector<std::vector<float>>;

struct RunResult
{
  int exitCode = -1;
  std::string out, err;
};

inline std::string readFile(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFile(const fs::path& path, const std::string& bytes)
{
  std::ofstream(path, std::ios::binary) << bytes;
}

/** A fresh folder per test, removed afterwards. */
class TempDir
{
public:
  TempDir()
  {
    std::string pattern = (fs::temp_directory_path() / "auhost-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : "";
  }
  ~TempDir()
  {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  fs::path operator/(const std::string& name) const { return path_ / name; }
  const fs::path& path() const { return path_; }

private:
  fs::path path_;
};

/** Sets or unsets an environment variable for its scope (auhost inherits the environment). */
class ScopedEnv
{
public:
  ScopedEnv(const char* name, const char* value)
    : name_(name)
  {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    old_ = old ? old : "";
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv()
  {
    if (had_)
      ::setenv(name_.c_str(), old_.c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }

private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

/** How startAuhost runs auhost beyond its arguments. */
struct Launch
{
  /** A command that runs auhost, its words before auhost's path (`setpriv ...`); found in PATH. */
  std::vector<std::string> wrapper;
  /** Descriptors of the test's handed to auhost as (test's, auhost's); stdout among them is not
   *  captured. */
  std::vector<std::pair<int, int>> descriptors;
};

/** auhost started in the background with `args`, its output going to files of `dir`, with
 *  the signals a test sends at their default actions. Returns its process id, or -1. */
inline pid_t startAuhost(const std::vector<std::string>& args, const TempDir& dir, const Launch& launch = {})
{
  const std::string outPath = (dir / "stdout.txt").string(), errPath = (dir / "stderr.txt").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  bool ownStdout = false;
  for (const auto& [from, to] : launch.descriptors)
  {
    posix_spawn_file_actions_adddup2(&actions, from, to);
    ownStdout = ownStdout || to == 1;
  }
  if (!ownStdout)
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigemptyset(&none);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM})
    sigaddset(&defaults, s);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> words = launch.wrapper;
  words.push_back(AUHOST_PATH);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words)
    argv.push_back(w.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ) != 0)
    pid = -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

/** Waits for an auhost that startAuhost started; a signal that ended it is 128 + its number. */
inline RunResult finishAuhost(pid_t pid, const TempDir& dir)
{
  RunResult result;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid)
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  const fs::path outPath = dir / "stdout.txt", errPath = dir / "stderr.txt";
  result.out = readFile(outPath);
  result.err = readFile(errPath);
  fs::remove(outPath);
  fs::remove(errPath);
  return result;
}

/** Runs auhost with `args`, capturing its output in files of `dir`. */
inline RunResult runAuhost(const std::vector<std::string>& args, const TempDir& dir, const Launch& launch = {})
{
  return finishAuhost(startAuhost(args, dir, launch), dir);
}

/** Runs auhost with `args` and `bytes` coming through a pipe on its standard input, as from
 *  `cat FILE | auhost ...`. */
inline RunResult runAuhostPiped(const std::vector<std::string>& args, const TempDir& dir, const std::string& bytes)
{
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0)
    return {};
  const pid_t pid = startAuhost(args, dir, {{}, {{ends[0], 0}}});
  close(ends[0]);
  std::thread feeder([&] {
    sigset_t pipeSignal; // a reader that stops early gives EPIPE here, not the signal
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    for (size_t put = 0; put < bytes.size();)
    {
      const ssize_t n = write(ends[1], bytes.data() + put, bytes.size() - put);
      if (n <= 0)
        break;
      put += static_cast<size_t>(n);
    }
    close(ends[1]);
  });
  RunResult result = finishAuhost(pid, dir);
  feeder.join();
  return result;
}

/** The files in `dir` whose names say they are auhost's temporary files. */
inline std::vector<std::string> temporaryFiles(const fs::path& dir)
{
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.path().filename().string().find(".auhost-") != std::string::npos)
      names.push_back(entry.path().string());
  return names;
}

/** Collects what is written into the FIFO `path` from the moment it is made: the read end is
 *  open from the start, so a writer never waits for it. With `leaveAfter`, closes it once it
 *  has that many bytes, as a reader that goes away. */
class FifoReader
{
public:
  explicit FifoReader(fs::path path, size_t leaveAfter = SIZE_MAX)
    : fd_(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
    , leaveAfter_(leaveAfter)
    , thread_([this] { collect(); })
  {
  }
  ~FifoReader() { finish(); }
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;

  /** Once the writer has ended (or never came): everything that came through. */
  const std::string& finish()
  {
    if (thread_.joinable())
    {
      writerEnded_ = true;
      thread_.join();
    }
    return bytes_;
  }

private:
  void collect()
  {
    if (fd_ < 0)
      return;
    char buffer[65536];
    for (;;)
    {
      const bool ended = writerEnded_; // read before looking: what it wrote is in the pipe by now
      pollfd p{fd_, POLLIN, 0};
      const int ready = poll(&p, 1, 20);
      const ssize_t n = ready > 0 ? read(fd_, buffer, sizeof(buffer)) : 0;
      if (n > 0)
      {
        bytes_.append(buffer, static_cast<size_t>(n));
        if (bytes_.size() >= leaveAfter_)
          break;
      }
      else if ((ready > 0 && n == 0) || (ready == 0 && ended))
        break; // the writer closed its end, or has ended without opening it
    }
    close(fd_);
  }

  int fd_;
  size_t leaveAfter_;
  std::string bytes_;
  std::atomic<bool> writerEnded_{false};
  std::thread thread_;
};

struct AudioFile
{
  int rate = 0;
  int format = 0;
  Channels channels;
};

inline void writeAudio(const fs::path& path, const Channels& channels, int rate, int format)
{
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = static_cast<int>(channels.size());
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  std::vector<float> interleaved;
  for (size_t i = 0; i < channels[0].size(); ++i)
    for (const auto& c : channels)
      interleaved.push_back(c[i]);
  sf_writef_float(f, interleaved.data(), static_cast<sf_count_t>(channels[0].size()));
  sf_close(f);
}

/** The file as float, exactly as libsndfile converts it. */
inline AudioFile readAudio(const fs::path& path)
{
  AudioFile file;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f)
    return file;
  file.rate = info.samplerate;
  file.format = info.format;
  std::vector<float> interleaved(static_cast<size_t>(info.frames * info.channels));
  info.frames = std::max<sf_count_t>(0, sf_readf_float(f, interleaved.data(), info.frames)); // fewer if cut short
  sf_close(f);
  file.channels.assign(static_cast<size_t>(info.channels), std::vector<float>(static_cast<size_t>(info.frames)));
  for (size_t i = 0; i < static_cast<size_t>(info.frames); ++i)
    for (size_t c = 0; c < file.channels.size(); ++c)
      file.channels[c][i] = interleaved[i * file.channels.size() + c];
  return file;
}

/** A short test signal: two tones and a click train, different per channel. */
inline Channels testSignal(size_t channels, size_t frames)
{
  Channels s(channels, std::vector<float>(frames));
  for (size_t c = 0; c < channels; ++c)
    for (size_t i = 0; i < frames; ++i)
      s[c][i] = 0.3f * std::sin(0.013f * float(i) * float(c + 1)) + 0.2f * std::sin(0.41f * float(i)) +
                (i % 331 == 0 ? 0.5f : 0.f);
  return s;
}

/** A parameter change made in-process before the block that starts at `blockStart`. */
struct Change
{
  size_t blockStart;
  AudioUnitParameterID id;
  float value;
};

/** The same work as `auhost process`, done here through the AudioToolbox calls: formats,
 *  maximum frames, the settings, initialise, reset, then blocks of `block` frames. */
inline Channels renderInProcess(korva::test::EntryPoint entryPoint, const Channels& in, double rate, UInt32 block,
                                const std::vector<std::pair<AudioUnitParameterID, float>>& settings,
                                const std::vector<Change>& changes = {})
{
  const auto channels = static_cast<UInt32>(in.size());
  korva::test::Session s(entryPoint, channels, rate, block);
  EXPECT_NE(s.unit, nullptr);
  for (const auto& [id, value] : settings)
    EXPECT_EQ(AudioUnitSetParameter(s.unit, id, kAudioUnitScope_Global, 0, value, 0), noErr);
  EXPECT_EQ(AudioUnitInitialize(s.unit), noErr);
  EXPECT_EQ(AudioUnitReset(s.unit, kAudioUnitScope_Global, 0), noErr);

  Channels out(channels, std::vector<float>(in[0].size()));
  Channels slice(channels), part;
  for (size_t pos = 0; pos < in[0].size(); pos += block)
  {
    const size_t n = std::min<size_t>(block, in[0].size() - pos);
    for (const Change& c : changes)
      if (c.blockStart == pos)
        AudioUnitSetParameter(s.unit, c.id, kAudioUnitScope_Global, 0, c.value, 0);
    for (UInt32 c = 0; c < channels; ++c)
      slice[c].assign(in[c].begin() + static_cast<long>(pos), in[c].begin() + static_cast<long>(pos + n));
    EXPECT_EQ(s.Render(slice, part, static_cast<UInt32>(n)), noErr);
    for (UInt32 c = 0; c < channels; ++c)
      std::copy(part[c].begin(), part[c].end(), out[c].begin() + static_cast<long>(pos));
  }
  return out;
}

/** Bit-for-bit equality (NaNs included), with the first difference as the message. */
inline ::testing::AssertionResult sameSamples(const Channels& a, const Channels& b)
{
  if (a.size() != b.size())
    return ::testing::AssertionFailure() << a.size() << " channels against " << b.size();
  for (size_t c = 0; c < a.size(); ++c)
  {
    if (a[c].size() != b[c].size())
      return ::testing::AssertionFailure()
             << "channel " << c << ": " << a[c].size() << " frames against " << b[c].size();
    for (size_t i = 0; i < a[c].size(); ++i)
      if (std::memcmp(&a[c][i], &b[c][i], sizeof(float)) != 0)
        return ::testing::AssertionFailure()
               << "channel " << c << ", frame " << i << ": " << a[c][i] << " against " << b[c][i];
  }
  return ::testing::AssertionSuccess();
}

inline std::string korvaBundle() { return KORVA_BUNDLE_DIR; }

/** auhost run as the user nobody (65534), through setpriv. */
inline const Launch kAsNobody{{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}, {}};

/** Empty where auhost runs as nobody here, else why not. Opens `dir` to all, so that nobody
 *  reaches the files the test makes in it. */
inline std::string whyNotAsNobody(const TempDir& dir)
{
  if (geteuid() != 0)
    return "runs auhost as nobody, which needs root";
  chmod(dir.path().c_str(), 0755);
  const RunResult run = runAuhost({"state", korvaBundle(), "--save", "/dev/null"}, dir, kAsNobody);
  if (run.exitCode != 0)
    return "auhost does not run as nobody here (no setpriv, or the build out of nobody's reach): " + run.err;
  return {};
}

/** The number of lines of a text: its newlines. */
inline size_t countLines(const std::string& text)
{
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

/** Writes the class-info dictionary of a fresh instance, changed by `edit`, as .aupreset XML. */
template <class Edit>
void writePreset(const fs::path& path, Edit edit)
{
  AudioUnit unit = korva::test::Open(korva::test::EntryPoint::kFactory);
  ASSERT_NE(unit, nullptr);
  CFPropertyListRef state = nullptr;
  ASSERT_EQ(korva::test::GetProp(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, state), noErr);
  CFMutableDictionaryRef copy = CFDictionaryCreateMutableCopy(nullptr, 0, static_cast<CFDictionaryRef>(state));
  edit(copy);
  CFDataRef xml = CFPropertyListCreateData(nullptr, copy, kCFPropertyListXMLFormat_v1_0, 0, nullptr);
  ASSERT_NE(xml, nullptr);
  writeFile(
    path, std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(xml)), static_cast<size_t>(CFDataGetLength(xml))));
  CFRelease(xml);
  CFRelease(copy);
  CFRelease(state);
  korva::test::Close(unit, korva::test::EntryPoint::kFactory);
}

} // namespace auhost::test
