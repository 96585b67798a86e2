// The fuzz targets: one function per reader of outside input, each taking the raw bytes libFuzzer
// (or a regression test) hands it. A target returns normally for every input; it aborts, after
// printing what it found, only when a property it checks fails (a serialised tree that does not
// read back the same, a base64 text that does not decode to what was encoded). Crashes, leaks and
// undefined behaviour are left to the sanitizers.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace xlpush::fuzz {

using FuzzFn = void (*)(std::string_view data);

struct FuzzTarget {
  std::string_view name;  // directory name under fuzz/corpus/ and fuzz/regressions/
  FuzzFn run;
};

// Every target, in a fixed order.
std::span<const FuzzTarget> FuzzTargets();

void JsonDocumentTarget(std::string_view data);
void JsonPathsTarget(std::string_view data);
void ScriptJsonTarget(std::string_view data);
void ScriptJsonPathsTarget(std::string_view data);
void WideObjectTarget(std::string_view data);
void ForumChainTarget(std::string_view data);
void UnescapeTarget(std::string_view data);
void TranscodeTarget(std::string_view data);
void PercentDecodeTarget(std::string_view data);
void Base64Target(std::string_view data);
void HeaderTextTarget(std::string_view data);
void UrlPartsTarget(std::string_view data);
void HostEventsTarget(std::string_view data);
void HostReplyTarget(std::string_view data);
void ProfileFileTarget(std::string_view data);
void ConfigFileTarget(std::string_view data);
void CharsetRegexTarget(std::string_view data);
void RegexPatternTarget(std::string_view data);
void GbkConversionTarget(std::string_view data);
void LedgerTarget(std::string_view data);
void OutboxTarget(std::string_view data);

// Inputs with several parts separate them with this byte (the seed files are written with it).
inline constexpr char kPartSeparator = '\x1e';

// Takes an input apart: Next() gives the text up to the next separator (all the rest for the
// last part, empty once exhausted); Byte() takes one byte off the front as a small number.
class FuzzInput {
 public:
  explicit FuzzInput(std::string_view data) : rest_(data) {}
  unsigned Byte();
  std::string_view Next();
  std::string_view Rest() const { return rest_; }

 private:
  std::string_view rest_;
};

// Prints the failed property with the values involved and aborts.
[[noreturn]] void PropertyFailed(const char* what, std::string_view first,
                                 std::string_view second = {});

#define XL_FUZZ_REQUIRE(condition, first, second)                                    \
  do {                                                                               \
    if (!(condition)) ::xlpush::fuzz::PropertyFailed(#condition, (first), (second)); \
  } while (false)

}  // namespace xlpush::fuzz
