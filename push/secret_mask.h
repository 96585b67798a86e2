// Keeps the AppSecret and the access token out of everything the plug-in shows, logs or sends.
// Answers of servers and proxies may echo a request in any form; so every text that leaves the
// cycle (status line, log, alert, dry-run output) goes through RedactSecrets first.
#pragma once

#include <initializer_list>
#include <string_view>

#include "base/text.h"

namespace xlpush {

// The text with every run of 6 or more consecutive characters of any secret replaced by
// "******": in any letter case, and also where the text writes those characters as \uXXXX
// escapes, as %XX percent escapes (mixed with plain characters or not), or inside base64 (or
// base64url) of the secret at any alignment. Secrets shorter than 6 bytes are masked only
// whole (ASCII case ignored). GBK double-byte characters of the text are never cut: a match
// starts and ends on character boundaries. Empty secrets are ignored. The plug-in's own words
// AppSecret, access_token and APPID, written as its texts write them, are never masked.
Text RedactSecrets(std::string_view text, std::initializer_list<std::string_view> secrets);

// True when `text` holds a run of 6 or more characters of `secret` in any of the forms above;
// for tests and for a last check before a text leaves the plug-in.
bool HoldsSecretPiece(std::string_view text, std::string_view secret);

}  // namespace xlpush
