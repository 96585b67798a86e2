// What the loopback servers recorded, and the answer script they follow: files in the servers'
// directory, the same on every system.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/servers/loopback_servers.h"

namespace xlpush::testing {

namespace fs = std::filesystem;

std::string LoopbackServers::Http() const { return "http://127.0.0.1:" + std::to_string(httpPort); }
std::string LoopbackServers::Https() const {
  return "https://127.0.0.1:" + std::to_string(httpsPort);
}

// The closing brace of the inner block closes the stream, so the whole script is on disk before
// the rename puts it in place. A reader of script.json therefore finds the old script or the new
// one, not a half-written one.
void LoopbackServers::Script(const std::string& json) {
  const fs::path dir(dir_);
  {
    std::ofstream out(dir / "script.json.tmp", std::ios::binary);
    out << json;
  }
  std::error_code ignored;
  fs::rename(dir / "script.json.tmp", dir / "script.json", ignored);
  for (const auto& entry : fs::directory_iterator(dir / "log", ignored)) {
    fs::remove(entry.path(), ignored);
  }
}

std::vector<RecordedRequest> LoopbackServers::Requests() const {
  std::vector<fs::path> files;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(fs::path(dir_) / "log", ignored)) {
    if (entry.path().extension() == ".bin") files.push_back(entry.path());
  }
  // Directory iteration has no set order, so the arrival order comes from the sorted file names.
  std::sort(files.begin(), files.end());
  std::vector<RecordedRequest> requests;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream raw;
    raw << in.rdbuf();
    const std::string stem = file.stem().string();
    // The kind is what follows the first dash: a stem 0007-http-c3 gives http-c3. Without a dash,
    // npos + 1 wraps to 0 and the whole stem is kept.
    requests.push_back({stem.substr(stem.find('-') + 1), raw.str()});
  }
  return requests;
}

std::string LoopbackServers::Last(const std::string& listener) const {
  std::string raw;
  for (const auto& r : Requests()) {
    // The dash after the name keeps "http" from matching "https-c4". Later matches overwrite
    // earlier ones, so the last one remains.
    if (r.kind == listener || r.kind.rfind(listener + "-", 0) == 0) raw = r.raw;
  }
  return raw;
}

int LoopbackServers::ConnectionsWithoutRequest(const std::string& listener) const {
  int count = 0;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(fs::path(dir_) / "log", ignored)) {
    const std::string stem = entry.path().stem().string();
    if (entry.path().extension() == ".norequest" &&
        stem.find("-" + listener + "-c") != std::string::npos) {
      ++count;
    }
  }
  return count;
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  // Unsigned, since a negative char would index before the table. 0xAF gives "af".
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

}  // namespace xlpush::testing
