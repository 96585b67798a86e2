// Protection of stored secrets (the AppSecret in the configuration file) with a key the system
// keeps for the current user. The stored form is printable text that starts with kProtectedPrefix;
// what follows the prefix is the adapter's own (POSIX: "sodium:" and the base64 of a random
// 24-byte nonce followed by the libsodium secretbox of the secret; Windows: the user's data
// protection). A plain secret never starts with the prefix (an AppSecret is 32 hexadecimal
// digits), so values written before protection existed are told apart and still load.
//
// POSIX key: 32 random bytes in "secret.key" (mode 0600) in the directory named by
// XLPUSH_KEY_DIR when set (for tests), otherwise $XDG_CONFIG_HOME/xlpush or ~/.config/xlpush
// (created with mode 0700). It is created on the first protection.
#pragma once

#include <string>
#include <string_view>

#include "base/text.h"

namespace xlpush::secrets {

inline constexpr std::string_view kProtectedPrefix = "{xlpush-protected}";

// True when the stored value is in protected form (it may still fail to decrypt).
inline bool IsProtected(std::string_view stored) { return stored.starts_with(kProtectedPrefix); }

// The stored form of the secret. Returns false when the user's key cannot be read or created;
// *stored is then untouched and *error (when given) receives the reason (GBK).
bool ProtectSecret(std::string_view secret, Text* stored, std::string* error = nullptr);

// The secret of a stored value. A value without the prefix is a plain secret and is returned as
// it is. A protected value that does not decrypt (another user's, a lost key, damaged text) gives
// the empty text and false; the ciphertext is never returned.
Text UnprotectSecret(std::string_view stored, bool* ok = nullptr);

}  // namespace xlpush::secrets
