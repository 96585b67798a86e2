// Fuzz target of the configuration file as the window loads it: nine profile reads and the
// decryption of a stored AppSecret, over an arbitrary (damaged, foreign, truncated) file.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "fuzz/fuzz_targets.h"
#include "platform/gbk.h"
#include "platform/secret_protector.h"
#include "settings/config_file.h"

namespace xlpush::fuzz {
namespace {

// A directory of this process for the file and the user key, so that no real key is touched.
const std::string& ScratchDir() {
  static const std::string dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/xlpush-fuzz-config-XXXXXX";
    const char* made = mkdtemp(pattern.data());
    const std::string d = made != nullptr ? made : "/tmp";
    setenv("XLPUSH_KEY_DIR", (d + "/key").c_str(), 1);
    return d;
  }();
  return dir;
}

}  // namespace

// Flags byte: 1 the rest is the stored secret after the protected prefix of the POSIX form, in an
// otherwise plain file; 2 a key exists (one protection was made first). Otherwise the rest is the
// whole file.
void ConfigFileTarget(std::string_view data) {
  FuzzInput in(data);
  const unsigned flags = in.Byte();
  const std::string_view rest = in.Rest();
  const std::string path = ScratchDir() + "/config.ini";
  if ((flags & 2) != 0) {
    Text stored;
    (void)secrets::ProtectSecret("0123456789abcdef0123456789abcdef", &stored);
  }
  std::string content;
  if ((flags & 1) != 0) {
    content = Gbk(u"[小程序配置]\r\n小程序AppSecret=") + std::string(secrets::kProtectedPrefix) +
              "sodium:" + std::string(rest) + "\r\n";
  } else {
    content = std::string(rest);
  }
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
  }
  const settings::ConfigValues values = settings::ReadConfig(path);
  // A protected value that does not decrypt gives the empty text, never the stored text.
  const Text& secret = values[settings::kSecretKeyIndex];
  XL_FUZZ_REQUIRE(!secrets::IsProtected(secret), secret, content);
  bool ok = false;
  (void)secrets::UnprotectSecret(rest, &ok);
  std::remove(path.c_str());
}

}  // namespace xlpush::fuzz
