// Stored-secret protection on POSIX: libsodium secretbox under a random per-user key file.
#include <errno.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dev_switches.h"
#include "platform/gbk.h"
#include "platform/secret_protector.h"

namespace xlpush::secrets {
namespace {

constexpr std::string_view kMethod = "sodium:";
constexpr size_t kKeyBytes = crypto_secretbox_KEYBYTES;

// The directory is worked out afresh on every LoadKey call, so a changed environment selects a
// different key file, and secrets sealed under the earlier key no longer open. A directory from
// dev::KeyDir() is used as it stands, without "/xlpush" appended.
std::string KeyDirectory() {
  if (std::string dir = dev::KeyDir(); !dir.empty()) return dir;
  // An unset, empty or relative value falls through to HOME.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
    return std::string(xdg) + "/xlpush";
  }
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr && *home != '\0' ? home : ".") + "/.config/xlpush";
}

// Creates each missing directory of the path (0700: the key must not be listed to others).
bool MakeDirectories(const std::string& dir, std::string* error) {
  // Starting at 1 skips the leading slash, and running up to dir.size() includes the last
  // component: "/a/b" makes "/a" at pos 2 and "/a/b" at pos 4.
  for (size_t pos = 1; pos <= dir.size(); ++pos) {
    if (pos != dir.size() && dir[pos] != '/') continue;
    const std::string part = dir.substr(0, pos);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      if (error) *error = part + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

// Succeeds only for a file of exactly kKeyBytes bytes. After a failure the buffer may be partly
// filled and must not be used as a key.
bool ReadKey(const std::string& file, unsigned char key[kKeyBytes], std::string* error) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = file + ": " + std::strerror(errno);
    return false;
  }
  size_t got = 0;
  unsigned char extra;
  bool ok = true;
  // read() may deliver fewer bytes than asked for, so the loop goes on until the key is full; end
  // of file before that is a failure.
  while (got < kKeyBytes) {
    const ssize_t n = ::read(fd, key + got, kKeyBytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    got += static_cast<size_t>(n);
  }
  // One more read must hit end of file, which refuses a file longer than a key.
  if (ok && ::read(fd, &extra, 1) != 0) ok = false;
  ::close(fd);
  if (!ok && error) *error = file + ": not a key file of " + std::to_string(kKeyBytes) + " bytes";
  return ok;
}

// The user's key; created (under a temporary name, then linked into place so that two processes
// never see a half-written key) when `create` is set and there is none yet.
bool LoadKey(bool create, unsigned char key[kKeyBytes], std::string* error) {
  // Must come before any other libsodium call; ProtectSecret relies on this for its nonce.
  // Repeated calls are harmless, since an initialised library returns 1.
  if (sodium_init() < 0) {
    if (error) *error = "libsodium cannot be initialised";
    return false;
  }
  const std::string dir = KeyDirectory();
  const std::string file = dir + "/secret.key";
  // Without `create`, a missing file ends in ReadKey's open error, and no directory or key is
  // made.
  if (::access(file.c_str(), F_OK) == 0 || !create) return ReadKey(file, key, error);
  if (!MakeDirectories(dir, error)) return false;
  // The temporary file shares the key's directory because a hard link cannot cross file systems.
  std::string temp = dir + "/.secret.key.XXXXXX";
  const int fd = ::mkstemp(temp.data());  // mode 0600
  if (fd < 0) {
    if (error) *error = dir + ": " + std::strerror(errno);
    return false;
  }
  crypto_secretbox_keygen(key);
  bool ok = ::write(fd, key, kKeyBytes) == static_cast<ssize_t>(kKeyBytes) && ::fsync(fd) == 0;
  // Saved at once, since close and unlink may overwrite errno.
  int err = ok ? 0 : errno;
  ::close(fd);
  // Unlike rename, link fails with EEXIST instead of replacing, so a key that already seals
  // secrets is never overwritten.
  if (ok && ::link(temp.c_str(), file.c_str()) != 0) {
    err = errno;
    ok = false;
  }
  ::unlink(temp.c_str());
  sodium_memzero(key, kKeyBytes);
  if (!ok && err != EEXIST) {
    if (error) *error = file + ": " + std::strerror(err);
    return false;
  }
  // Whoever won the race to create it, the file in place is the key.
  return ReadKey(file, key, error);
}

}  // namespace

bool ProtectSecret(std::string_view secret, Text* stored, std::string* error) {
  unsigned char key[kKeyBytes];
  std::string reason;
  if (!LoadKey(true, key, &reason)) {
    if (error) *error = Utf8ToGbk(reason);
    return false;
  }
  // Layout: nonce, then MAC, then ciphertext. A 10-byte secret takes 24 + 16 + 10 = 50 bytes.
  std::string box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + secret.size(), '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(box.data());
  // A nonce must not repeat under one key, so each call draws a new one, and equal secrets give
  // different stored texts.
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(secret.data()), secret.size(), nonce,
                        key);
  sodium_memzero(key, kKeyBytes);
  const int variant = sodium_base64_VARIANT_ORIGINAL;
  std::string base64(sodium_base64_encoded_len(box.size(), variant), '\0');
  sodium_bin2base64(base64.data(), base64.size(), reinterpret_cast<unsigned char*>(box.data()),
                    box.size(), variant);
  // The encoded length counts the terminating NUL: 50 bytes need 69, cut here to 68 characters.
  base64.resize(std::strlen(base64.c_str()));
  *stored = std::string(kProtectedPrefix) + std::string(kMethod) + base64;
  return true;
}

Text UnprotectSecret(std::string_view stored, bool* ok) {
  if (ok) *ok = true;
  if (!IsProtected(stored)) return Text(stored);
  // Preset to failure, so each early return below reports it; only a successful opening sets it
  // back.
  if (ok) *ok = false;
  std::string_view rest = stored.substr(kProtectedPrefix.size());
  if (!rest.starts_with(kMethod)) return Text();
  rest.remove_prefix(kMethod.size());
  unsigned char key[kKeyBytes];
  if (!LoadKey(false, key, nullptr)) return Text();
  // Decoded data is never longer than its base64 text, so this size suffices.
  std::string box(rest.size(), '\0');
  size_t box_len = 0;
  const size_t overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
  // With no ignore set and no end pointer, any stray character fails the decoding. The length
  // check keeps the subtraction below from wrapping; exactly 40 bytes is a valid empty secret.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(box.data()), box.size(), rest.data(),
                        rest.size(), nullptr, &box_len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      box_len < overhead) {
    sodium_memzero(key, kKeyBytes);
    return Text();
  }
  const auto* nonce = reinterpret_cast<const unsigned char*>(box.data());
  Text secret(box_len - overhead, '\0');
  // The MAC is verified first, so another key or an altered byte fails here instead of yielding
  // garbage.
  const bool opened =
      crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(secret.data()),
                                 nonce + crypto_secretbox_NONCEBYTES,
                                 box_len - crypto_secretbox_NONCEBYTES, nonce, key) == 0;
  sodium_memzero(key, kKeyBytes);
  if (!opened) return Text();
  if (ok) *ok = true;
  return secret;
}

}  // namespace xlpush::secrets
