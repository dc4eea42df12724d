// Writes the bundle's Info.plist at build time: the template with each @NAME@ replaced by a
// value of KORVA's configuration, so that the codes, names and version a host reads there are
// the ones the plug-in is built with.
//
//   korva_info_plist TEMPLATE OUTPUT EXECUTABLE
//
// EXECUTABLE is the binary's name without its suffix, which the build gives it. A name the
// program does not know, or an @ left open, is an error that writes nothing.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "KORVAConfig.h"

namespace
{

/** "4.0.0" for 0x00040000: major 16 bits, minor and patch 8 bits each. */
std::string VersionText(int version)
{
  return std::to_string(version >> 16) + "." + std::to_string((version >> 8) & 0xFF) + "." +
         std::to_string(version & 0xFF);
}

} // namespace

int main(int argc, char** argv)
{
  if (argc != 4)
  {
    std::fprintf(stderr, "usage: korva_info_plist TEMPLATE OUTPUT EXECUTABLE\n");
    return 2;
  }
  const std::string templatePath = argv[1], outputPath = argv[2];

  using namespace korva;
  const std::map<std::string, std::string> values = {
    {"BUNDLE_EXECUTABLE", argv[3]},
    {"BUNDLE_ID", kBundleID},
    {"BUNDLE_NAME", kPluginName},
    {"VERSION", VersionText(kVersion)},
    {"AU_TYPE", kAUTypeCode},
    {"AU_SUBTYPE", kUniqueIDCode},
    {"AU_MANUFACTURER", kMfrIDCode},
    {"AU_NAME", std::string(kMfrName) + ": " + kPluginName}, // Apple's "Manufacturer: Name"
    {"AU_VERSION", std::to_string(kVersion)},
  };

  std::ifstream in(templatePath, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in)
  {
    std::fprintf(stderr, "korva_info_plist: cannot read %s\n", templatePath.c_str());
    return 1;
  }

  std::string out;
  for (size_t at = 0;;)
  {
    const size_t open = text.find('@', at);
    out.append(text, at, open - at);
    if (open == std::string::npos)
      break;
    const size_t close = text.find('@', open + 1);
    if (close == std::string::npos)
    {
      std::fprintf(stderr, "korva_info_plist: %s: the @ at byte %zu is not closed\n", templatePath.c_str(), open);
      return 1;
    }
    const std::string name = text.substr(open + 1, close - open - 1);
    const auto value = values.find(name);
    if (value == values.end())
    {
      std::fprintf(stderr, "korva_info_plist: %s: no value for @%s@\n", templatePath.c_str(), name.c_str());
      return 1;
    }
    out += value->second;
    at = close + 1;
  }

  // Written beside the output and moved over it, so that a failed write leaves no half file.
  const std::string temporary = outputPath + ".tmp";
  std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
  file << out;
  file.close();
  if (!file || std::rename(temporary.c_str(), outputPath.c_str()) != 0)
  {
    std::fprintf(stderr, "korva_info_plist: cannot write %s\n", outputPath.c_str());
    std::remove(temporary.c_str());
    return 1;
  }
  return 0;
}
