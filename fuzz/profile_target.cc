// Fuzz target of the INI reader and writer over an arbitrary configuration file.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz/fuzz_targets.h"
#include "platform/profile_file.h"

namespace xlpush::fuzz {
namespace {

const std::string& ScratchPath() {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/xlpush-fuzz-profile-" +
           std::to_string(getpid()) + ".ini";
  }();
  return path;
}

void WriteScratch(std::string_view content) {
  std::ofstream file(ScratchPath(), std::ios::binary | std::ios::trunc);
  file.write(content.data(), static_cast<std::streamsize>(content.size()));
}

}  // namespace

// Parts: the file's bytes, a section name, a key name. Reads the key; then writes a plain key
// into a plain section of the same file, which must read back as written.
void ProfileFileTarget(std::string_view data) {
  FuzzInput in(data);
  const std::string_view content = in.Next();
  const std::string_view section = in.Next();
  const std::string_view key = in.Next();
  WriteScratch(content);
  const Text path = ScratchPath();
  (void)profile::ReadProfileString(path, section, key);
  (void)profile::ReadProfileString(path, "\xc5\xe4\xd6\xc3", "AppSecret");

  std::string error;
  if (profile::WriteProfileString(path, "FuzzSection", "FuzzKey", "fuzz value", &error)) {
    const Text back = profile::ReadProfileString(path, "FuzzSection", "FuzzKey");
    XL_FUZZ_REQUIRE(back == "fuzz value", content, back);
  }
  std::remove(path.c_str());
}

}  // namespace xlpush::fuzz
