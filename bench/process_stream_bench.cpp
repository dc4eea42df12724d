// `auhost process` on whole files: stereo 48 kHz demo signals of 1 and 10 minutes, made in a
// temporary folder, rendered with the unit's defaults (its cheapest render, which leaves the
// file I/O the largest share). For each it prints the whole
// process's wall time next to the render loop's own time (what --time prints) and the
// process's peak resident memory, the medians of a few rounds.
//
//   korva_process_stream_bench [rounds]      (default 3)
//
// Goals: wall time within 1.15x of the render loop; the 10-minute file's peak memory within
// 1.25x of the 1-minute file's, and under 64 MB. Written to a fresh OUT each time; the rows
// "OUT replaced" show what replacing an existing file of that size adds (the file system's
// work of freeing the old one).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace korva::bench
{

namespace
{

namespace fs = std::filesystem;

struct Run
{
  double wallSeconds = 0;
  double renderSeconds = 0; // from --time
  double peakMegabytes = 0;
};

/** Runs auhost with `args`, its stderr into `errPath`; the child's own figures. */
bool runAuhost(const std::vector<std::string>& args, const std::string& errPath, double& wall, rusage& usage)
{
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> words = {AUHOST_PATH};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words)
    argv.push_back(w.data());
  argv.push_back(nullptr);

  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const bool spawned = posix_spawn(&pid, AUHOST_PATH, &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (!spawned || wait4(pid, &status, 0, &usage) != pid)
    return false;
  wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double median(std::vector<double> v)
{
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

} // namespace korva::bench

int main(int argc, char** argv)
{
  using namespace korva::bench;
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::string pattern = (fs::temp_directory_path() / "korva-process-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data()))
    return 1;
  const fs::path dir = pattern;
  const std::string err = (dir / "stderr.txt").string();

  struct Case
  {
    const char* name;
    int seconds;
    bool replace;
  };
  const Case cases[] = {{"1 min", 60, false},
                        {"10 min", 600, false},
                        {"1 min, OUT replaced", 60, true},
                        {"10 min, OUT replaced", 600, true}};
  std::vector<Run> results;
  int status = 0;
  for (const Case& c : cases)
  {
    const std::string in = (dir / ("in" + std::to_string(c.seconds) + ".wav")).string();
    const std::string out = (dir / "out.wav").string();
    double wall = 0;
    rusage usage{};
    if (!fs::exists(in) && !runAuhost({"demo-input", in, "--seconds", std::to_string(c.seconds)}, err, wall, usage))
    {
      std::fprintf(stderr, "cannot write %s\n", in.c_str());
      status = 1;
      break;
    }
    std::vector<double> walls, renders, peaks;
    for (int r = 0; r < rounds; ++r)
    {
      if (c.replace)
        fs::copy_file(in, out, fs::copy_options::overwrite_existing); // an OUT of the same size
      else
        fs::remove(out);
      if (!runAuhost({"process", KORVA_BUNDLE_DIR, in, out, "--time"}, err, wall, usage))
      {
        std::fprintf(stderr, "auhost process failed on %s\n", in.c_str());
        status = 1;
        break;
      }
      std::ifstream text(err);
      const std::string log((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
      const size_t at = log.find("auhost: render ");
      walls.push_back(wall);
      renders.push_back(at == std::string::npos ? 0 : std::atof(log.c_str() + at + 15));
      peaks.push_back(static_cast<double>(usage.ru_maxrss) / 1024.0); // KiB on Linux
    }
    results.push_back({median(walls), median(renders), median(peaks)});
    fs::remove(out);
  }
  fs::remove_all(dir);
  if (status != 0)
    return status;

  std::printf("auhost process, stereo 48 kHz, medians of %d rounds\n\n", rounds);
  std::printf("%-22s %9s %9s %12s %10s\n", "file", "wall s", "render s", "wall/render", "peak MB");
  for (size_t i = 0; i < results.size(); ++i)
    std::printf("%-22s %9.3f %9.3f %11.3fx %10.1f\n", cases[i].name, results[i].wallSeconds, results[i].renderSeconds,
                results[i].wallSeconds / results[i].renderSeconds, results[i].peakMegabytes);

  const Run& one = results[0];
  const Run& ten = results[1];
  const double worstRatio = std::max(one.wallSeconds / one.renderSeconds, ten.wallSeconds / ten.renderSeconds);
  std::printf("\nwall time within 1.15x of the render loop:        %s (%.3fx at most)\n",
              worstRatio <= 1.15 ? "yes" : "NO", worstRatio);
  std::printf("10-minute peak memory within 1.25x of 1-minute's: %s (%.3fx)\n",
              ten.peakMegabytes <= 1.25 * one.peakMegabytes ? "yes" : "NO", ten.peakMegabytes / one.peakMegabytes);
  std::printf("10-minute peak memory under 64 MB:                %s (%.1f MB)\n", ten.peakMegabytes < 64 ? "yes" : "NO",
              ten.peakMegabytes);
  return 0;
}
