// Discovery in a crowded plug-in folder: `auhost list DIR` over N copies of the bundle, and a
// `type:subtype:manufacturer` lookup among them (`auhost info`, which opens the one it finds).
// Each copy has an Info.plist of its own (its own subtype) and links to the built binary and
// resources. Every iteration is a fresh auhost process, so nothing is registered beforehand.
//
//   korva_discovery_bench [--benchmark_repetitions=3]
//
// peak_rss_MiB is the auhost process's maximum resident set size.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

#include "KORVAConfig.h"

extern char** environ;

namespace korva::bench
{

namespace
{

namespace fs = std::filesystem;

/** The subtype of copy i: "C" and three base-36 digits. */
std::string subtype(int i)
{
  const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
  return std::string("C") + digits[i / 1296 % 36] + digits[i / 36 % 36] + digits[i % 36];
}

/** A folder of `count` bundle copies, made once per count and removed at exit. */
class Folder
{
public:
  explicit Folder(int count)
  {
    std::string pattern = (fs::temp_directory_path() / "korva-discovery-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : "";
    const std::string bundle = KORVA_BUNDLE_DIR;
    std::ifstream in(bundle + "/Contents/Info.plist", std::ios::binary);
    const std::string info((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string ownSubtype = std::string("<string>") + kUniqueIDCode + "</string>";
    const size_t at = info.find(ownSubtype);
    for (int i = 0; i < count; ++i)
    {
      const fs::path copy = path_ / ("Copy" + std::to_string(i) + ".component");
      fs::create_directories(copy / "Contents" / "x86_64-linux");
      std::string own = info;
      own.replace(at + 8, 4, subtype(i));
      std::ofstream(copy / "Contents" / "Info.plist", std::ios::binary) << own;
      fs::create_symlink(bundle + "/Contents/x86_64-linux/KORVA.so", copy / "Contents" / "x86_64-linux" / "KORVA.so");
      fs::create_directory_symlink(bundle + "/Contents/Resources", copy / "Contents" / "Resources");
    }
  }
  ~Folder()
  {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

private:
  fs::path path_;
};

const Folder& folder(int count)
{
  static std::map<int, Folder> folders;
  return folders.try_emplace(count, count).first->second;
}

/** Runs auhost with its output thrown away; false unless it exits with 0. Adds its peak RSS. */
bool runAuhost(std::vector<std::string> args, long& peakKiB)
{
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  args.insert(args.begin(), AUHOST_PATH);
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = -1;
  if (posix_spawn(&pid, AUHOST_PATH, &actions, nullptr, argv.data(), environ) == 0)
  {
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    peakKiB = std::max(peakKiB, usage.ru_maxrss);
  }
  posix_spawn_file_actions_destroy(&actions);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void report(benchmark::State& state, long peakKiB)
{
  state.counters["peak_rss_MiB"] = static_cast<double>(peakKiB) / 1024.0;
  state.counters["bundles"] = static_cast<double>(state.range(0));
}

void BM_ListFolder(benchmark::State& state)
{
  const Folder& f = folder(static_cast<int>(state.range(0)));
  long peakKiB = 0;
  for (auto _ : state)
    if (!runAuhost({"list", f.path().string()}, peakKiB))
      state.SkipWithError("auhost list failed");
  report(state, peakKiB);
}

void BM_LookUpAndOpenOne(benchmark::State& state)
{
  const int count = static_cast<int>(state.range(0));
  const Folder& f = folder(count);
  setenv("AU_PLUGIN_PATH", f.path().c_str(), 1);
  const std::string triple =
    std::string(kAUTypeCode) + ":" + subtype(count - 1) + ":" + kMfrIDCode; // the last in search order
  long peakKiB = 0;
  for (auto _ : state)
    if (!runAuhost({"info", triple}, peakKiB))
      state.SkipWithError("auhost info failed");
  report(state, peakKiB);
}

} // namespace

BENCHMARK(BM_ListFolder)->Arg(100)->Arg(2000)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LookUpAndOpenOne)->Arg(100)->Arg(2000)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace korva::bench

BENCHMARK_MAIN();
