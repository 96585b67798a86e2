/*
 * Gives the fuzz targets one table of names and functions, cuts a raw input into the pieces a
 * target asks for, and reports a broken property. Byte and Next both consume the front of the same
 * remaining view, so the order of a target's calls decides what each input byte means.
 */
#include "fuzz/fuzz_targets.h"

#include <cstdio>
#include <cstdlib>

namespace xlpush::fuzz {

std::span<const FuzzTarget> FuzzTargets() {
  // Static because the returned span points into it after the call ends.
  static constexpr FuzzTarget kTargets[] = {
      {"json_document", JsonDocumentTarget},
      {"json_paths", JsonPathsTarget},
      {"script_json", ScriptJsonTarget},
      {"script_json_paths", ScriptJsonPathsTarget},
      {"wide_object", WideObjectTarget},
      {"forum_chain", ForumChainTarget},
      {"unescape", UnescapeTarget},
      {"transcode", TranscodeTarget},
      {"percent_decode", PercentDecodeTarget},
      {"base64", Base64Target},
      {"header_text", HeaderTextTarget},
      {"url_parts", UrlPartsTarget},
      {"host_events", HostEventsTarget},
      {"host_reply", HostReplyTarget},
      {"profile_file", ProfileFileTarget},
      {"config_file", ConfigFileTarget},
      {"charset_regex", CharsetRegexTarget},
      {"regex_pattern", RegexPatternTarget},
      {"gbk_conversion", GbkConversionTarget},
      {"ledger", LedgerTarget},
      {"outbox", OutboxTarget},
  };
  return kTargets;
}

unsigned FuzzInput::Byte() {
  // An exhausted input reads as 0, so short inputs still run.
  if (rest_.empty()) return 0;
  const auto value = static_cast<unsigned char>(rest_.front());
  rest_.remove_prefix(1);
  return value;
}

std::string_view FuzzInput::Next() {
  const size_t end = rest_.find(kPartSeparator);
  std::string_view part = rest_.substr(0, end);
  // The separator is dropped; without one, the part is all that remained and later calls give
  // empty parts.
  rest_ = end == std::string_view::npos ? std::string_view() : rest_.substr(end + 1);
  return part;
}

namespace {

void PrintEscaped(std::string_view label, std::string_view bytes) {
  std::fprintf(stderr, "%.*s (%zu bytes): \"", static_cast<int>(label.size()), label.data(),
               bytes.size());
  for (const char ch : bytes.substr(0, 2000)) {
    // Without the cast, a negative char such as 0xE9 would print as ffffffe9.
    const auto byte = static_cast<unsigned char>(ch);
    if (byte >= 0x20 && byte < 0x7f && byte != '\\' && byte != '"') {
      std::fputc(byte, stderr);
    } else {
      std::fprintf(stderr, "\\x%02x", byte);
    }
  }
  std::fprintf(stderr, "%s\"\n", bytes.size() > 2000 ? "..." : "");
}

}  // namespace

void PropertyFailed(const char* what, std::string_view first, std::string_view second) {
  std::fprintf(stderr, "fuzz property failed: %s\n", what);
  PrintEscaped("first", first);
  if (!second.empty()) PrintEscaped("second", second);
  // Aborting makes the failure a crash that a fuzzing engine can detect.
  std::abort();
}

}  // namespace xlpush::fuzz
