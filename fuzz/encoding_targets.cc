// Fuzz targets of the encodings applied to responses.
#include <string>

#include "base/text_utils.h"
#include "fuzz/fuzz_targets.h"
#include "web/encodings.h"

namespace xlpush::fuzz {

void UnescapeTarget(std::string_view data) { (void)UnescapeText(data); }

namespace {

// Charset names an answer or a page may declare, and some no converter knows.
constexpr std::string_view kCharsets[] = {
    "",         "UTF-8",    "utf-8",     "GBK",        "gb2312",       "GB18030",   "UTF-16",
    "UTF-16LE", "utf-16be", "big5",      "ISO-8859-1", "windows-1252", "shift_jis", "euc-jp",
    "us-ascii", "koi8-r",   "x-unknown", "utf-7",      "UTF-32",       "cp936",     "hz-gb-2312"};

std::string_view Charset(unsigned choice, FuzzInput& in) {
  constexpr unsigned kCount = sizeof kCharsets / sizeof kCharsets[0];
  // Past the table the name itself comes from the input.
  return choice % (kCount + 1) < kCount ? kCharsets[choice % (kCount + 1)] : in.Next();
}

}  // namespace

// Bytes: from-charset choice, to-charset choice, skip; then the bytes. The last mode runs the
// short-link answer's road of the push cycle instead.
void TranscodeTarget(std::string_view data) {
  FuzzInput in(data);
  const unsigned from_choice = in.Byte();
  const unsigned to_choice = in.Byte();
  const int skip = static_cast<int>(in.Byte()) - 16;
  if (from_choice == 255) {
    (void)TextBetween(UnescapeText(TextOf(TranscodeBytes(in.Rest()))), "tovaldrin/", "\"");
    return;
  }
  const std::string_view from = Charset(from_choice, in);
  const std::string_view to = Charset(to_choice, in);
  (void)TranscodeBytes(in.Rest(), from, to, skip);
}

void PercentDecodeTarget(std::string_view data) {
  (void)PercentDecode(data, false);
  (void)PercentDecode(data, true);
  (void)Utf8ToText(data);
}

// Decodes arbitrary text, and encodes the input and decodes it again: that must give the input.
void Base64Target(std::string_view data) {
  (void)Base64Decode(data);
  const Text encoded = Base64Encode(data);
  const Bytes decoded = Base64Decode(encoded);
  XL_FUZZ_REQUIRE(decoded == data, data, decoded);
}

}  // namespace xlpush::fuzz
