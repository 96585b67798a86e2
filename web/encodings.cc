/*
 * Converts bytes and text between Base64, percent escapes, script escapes, JSON string content and
 * charsets. The functions share constant tables but no changing state, so they need no order of
 * calls. Charset changes go through UTF-16: input is decoded to code units, worked on there if
 * need be, then encoded again. UnescapeText is the longest path, hiding some characters behind
 * markers, running two decoders in turn and putting the characters back. Bad input is not reported
 * separately: Base64Decode returns nothing, TranscodeBytes returns its input, and the percent
 * decoders keep a "%" they cannot read.
 */
#include "web/encodings.h"

#include <array>
#include <optional>

#include "base/text_utils.h"
#include "base/utf8.h"
#include "platform/charset.h"

namespace xlpush {
namespace {

// The position of a character is its sextet value. Base64Encode indexes this table and
// Base64Decode builds its reverse from it, so both change together.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The right single quotation mark U+2019 in GBK: stands in for the apostrophe while decoding.
constexpr std::string_view kApostropheMarker = "\xa1\xaf";
// The line break markers must hold no backslash, percent sign, quote or line terminator, or
// DecodeLiteral and Unescape would alter or refuse them before UnescapeText turns them back.
constexpr std::string_view kCrLfMarker = "{$}";
constexpr std::string_view kLfMarker = "{//n//}";

// The value 0 to 15 of a hex digit, or -1 for anything else. Callers holding a char cast it to
// unsigned char first, so that a byte above 0x7F does not sign-extend into another code unit.
int HexValue(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// What sscanf("%x") makes of `field` (at most two characters): the number, or nothing when the
// conversion fails.
std::optional<long> ScanHex(std::string_view field) {
  // Leading space and a sign use up the two-character field as they do for sscanf: " 5" gives 5
  // and "-5" gives -5, which PercentDecode masks to the byte 0xFB.
  size_t i = 0;
  while (i < field.size() && IsCSpace(field[i])) ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  if (i >= field.size() || HexValue(static_cast<unsigned char>(field[i])) < 0) {
    return std::nullopt;
  }
  long value = 0;
  // A "0x" prefix is allowed by %x; with two characters it can only be "0x" itself, which is 0.
  while (i < field.size() && HexValue(static_cast<unsigned char>(field[i])) >= 0) {
    value = value * 16 + HexValue(static_cast<unsigned char>(field[i++]));
  }
  return negative ? -value : value;
}

// Decodes the content of a single-quoted string literal under the escape rules of ECMA-262 3rd
// edition (with the octal escapes of its Annex B). Nothing when the content is no valid literal
// content.
std::optional<std::u16string> DecodeLiteral(std::u16string_view in) {
  std::u16string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    const char16_t c = in[i];
    if (c == u'\'' || c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029') {
      return std::nullopt;  // would end the literal, or a raw line terminator
    }
    if (c != u'\\') {
      out.push_back(c);
      continue;
    }
    if (++i >= in.size()) return std::nullopt;  // the backslash would escape the closing quote
    const char16_t e = in[i];
    switch (e) {
      case u'b':
        out.push_back(u'\b');
        break;
      case u't':
        out.push_back(u'\t');
        break;
      case u'n':
        out.push_back(u'\n');
        break;
      case u'v':
        out.push_back(u'\v');
        break;
      case u'f':
        out.push_back(u'\f');
        break;
      case u'r':
        out.push_back(u'\r');
        break;
      case u'x': {
        if (i + 2 >= in.size() || HexValue(in[i + 1]) < 0 || HexValue(in[i + 2]) < 0) {
          return std::nullopt;
        }
        // The number is a UTF-16 code unit, not a GBK byte: \xd6 gives U+00D6.
        out.push_back(static_cast<char16_t>(HexValue(in[i + 1]) * 16 + HexValue(in[i + 2])));
        i += 2;
        break;
      }
      case u'u': {
        if (i + 4 >= in.size()) return std::nullopt;
        int value = 0;
        for (size_t k = 1; k <= 4; ++k) {
          const int h = HexValue(in[i + k]);
          if (h < 0) return std::nullopt;
          value = value * 16 + h;
        }
        out.push_back(static_cast<char16_t>(value));
        i += 4;
        break;
      }
      case u'\n':
      case u'\r':
      case u'\u2028':
      case u'\u2029':
        return std::nullopt;  // no line continuation in the 3rd edition
      default:
        if (e >= u'0' && e <= u'7') {
          // Up to three octal digits when the first is 0-3, up to two when it is 4-7.
          int value = e - u'0';
          // The limit keeps an octal escape at or below \377, which is 255. For \400 only "40" is
          // taken, giving 32 (a space), and the last 0 follows as an ordinary character.
          const size_t maxDigits = e <= u'3' ? 3 : 2;
          size_t digits = 1;
          while (digits < maxDigits && i + 1 < in.size() && in[i + 1] >= u'0' &&
                 in[i + 1] <= u'7') {
            value = value * 8 + (in[++i] - u'0');
            ++digits;
          }
          out.push_back(static_cast<char16_t>(value));
        } else {
          out.push_back(e);  // any other escaped character stands for itself (\8 and \9 too)
        }
    }
  }
  return out;
}

// The script `unescape` function: %XX and %uXXXX give code units, any other "%" stays.
std::u16string Unescape(std::u16string_view in) {
  std::u16string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == u'%') {
      // A malformed %u falls through to the %XX test, which fails on the "u", so the percent sign
      // is copied and the rest is read as plain text.
      if (i + 5 < in.size() && in[i + 1] == u'u') {
        int value = 0;
        bool ok = true;
        for (size_t k = 2; k <= 5 && ok; ++k) {
          const int h = HexValue(in[i + k]);
          ok = h >= 0;
          value = value * 16 + h;
        }
        if (ok) {
          out.push_back(static_cast<char16_t>(value));
          i += 5;
          continue;
        }
      }
      if (i + 2 < in.size() && HexValue(in[i + 1]) >= 0 && HexValue(in[i + 2]) >= 0) {
        // Output is not scanned again: "%2541" gives "%41", not "A".
        out.push_back(static_cast<char16_t>(HexValue(in[i + 1]) * 16 + HexValue(in[i + 2])));
        i += 2;
        continue;
      }
    }
    out.push_back(in[i]);
  }
  return out;
}

}  // namespace

Text Base64Encode(std::string_view bytes) {
  Text out;
  // Rounds up to whole groups of four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = static_cast<uint8_t>(bytes[i]) << 16 |
                       static_cast<uint8_t>(bytes[i + 1]) << 8 | static_cast<uint8_t>(bytes[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    // The missing low bytes count as zero bits and "=" fills the group to four characters. The
    // single byte "M" (0x4D) gives sextets 19 and 16, hence "TQ==".
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

Bytes Base64Decode(std::string_view base64, int format) {
  if (format != 1) return Bytes();
  // Built once, on the first call. Characters outside the alphabet map to -1; the index must be
  // unsigned because char may be negative.
  static const std::array<int8_t, 256> kValues = [] {
    std::array<int8_t, 256> v;
    v.fill(-1);
    for (int k = 0; k < 64; ++k) v[static_cast<uint8_t>(kAlphabet[k])] = static_cast<int8_t>(k);
    return v;
  }();
  Bytes out;
  out.reserve(base64.size() / 4 * 3);
  uint32_t acc = 0;
  int pending = 0;  // sextets in acc
  int padding = 0;
  for (const char ch : base64) {
    if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n') continue;
    if (ch == '=') {
      ++padding;
      continue;
    }
    const int v = kValues[static_cast<uint8_t>(ch)];
    // Data after a "=" is refused, so two padded texts joined together do not decode. The empty
    // result drops the groups already decoded and looks the same as that of an empty input.
    if (v < 0 || padding > 0) return Bytes();
    acc = acc << 6 | static_cast<uint32_t>(v);
    if (++pending == 4) {
      out += static_cast<char>(acc >> 16);
      out += static_cast<char>(acc >> 8);
      out += static_cast<char>(acc);
      acc = 0;
      pending = 0;
    }
  }
  // One leftover sextet holds only 6 bits, too few for a byte. Padding may be left out altogether,
  // but if present it must complete the group: "TQ" and "TQ==" pass, "TQ=" does not.
  if (pending == 1 || padding > 2 || (padding > 0 && pending + padding != 4)) return Bytes();
  // Two sextets hold 12 bits, of which the low 4 are filler: for "TQ", 19 * 64 + 16 = 1232, and
  // 1232 >> 4 = 77, "M". Three sextets hold 18 bits with 2 of filler. Filler bits are not checked.
  if (pending == 2) {
    out += static_cast<char>(acc >> 4);
  } else if (pending == 3) {
    out += static_cast<char>(acc >> 10);
    out += static_cast<char>(acc >> 2);
  }
  return out;
}

Text PercentDecode(std::string_view text, bool asUtf8) {
  text = text_internal::UpToZero(text);
  Bytes out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '%') {
      const std::optional<long> number = ScanHex(text.substr(i + 1, 2));
      if (number) {
        out += static_cast<char>(static_cast<unsigned long>(*number) & 0xFF);
        // The whole three-character field is consumed even if the conversion stopped early: "%4G"
        // gives the byte 4 and the G is dropped. The minimum covers a field cut short by the end,
        // such as a final "%4".
        i = std::min(i + 3, text.size());
      } else {
        out += '%';
        ++i;
      }
    } else {
      out += c == '+' ? ' ' : c;
      ++i;
    }
  }
  // The charset is applied only after all escapes are decoded, because the bytes of one character
  // may be spread over several of them.
  return asUtf8 ? Utf8ToText(out) : TextOf(out);
}

Text Utf8ToText(std::string_view bytes) { return Utf16ToText(charset::Utf8ToUtf16(bytes)); }

// The result ends with a zero unit that counts in its size, so "A" gives two units. Empty text
// gives no units at all, not even the zero.
std::u16string TextToUtf16(std::string_view text) {
  text = text_internal::UpToZero(text);
  if (text.empty()) return std::u16string();
  std::u16string units = charset::GbkToUtf16(text);
  units.push_back(u'\0');
  return units;
}

// Stops at the first zero unit, which drops the terminator TextToUtf16 adds. A zero produced by
// decoding, such as \0 in UnescapeText, cuts off what follows it too.
Text Utf16ToText(std::u16string_view units) {
  const size_t zero = units.find(u'\0');
  return charset::Utf16ToGbk(zero == std::u16string_view::npos ? units : units.substr(0, zero));
}

Bytes TranscodeBytes(std::string_view bytes, std::string_view fromCharset,
                     std::string_view toCharset, int skip) {
  const std::string_view from = fromCharset.empty() ? std::string_view("UTF-8") : fromCharset;
  const std::string_view to = toCharset.empty() ? std::string_view("GBK") : toCharset;
  Bytes out;
  std::u16string units;
  if (charset::IsKnownCharset(from) && charset::IsKnownCharset(to) &&
      charset::DecodeCharset(from, bytes, &units)) {
    // A leading byte order mark is removed so that it is not encoded as a character. When the
    // input is returned unconverted, its mark stays.
    if (!units.empty() && units.front() == u'\ufeff') units.erase(0, 1);
    if (!charset::EncodeCharset(to, units, &out)) out.assign(bytes);
  } else {
    out.assign(bytes);
  }
  // Counts bytes of the result, not of the input, and applies to unconverted bytes as well. A
  // count beyond the end empties the result; zero or less removes nothing.
  if (skip > 0) out.erase(0, static_cast<size_t>(skip));
  return out;
}

Text UnescapeText(std::string_view text) {
  // Protect line breaks and apostrophes; "\u" goes to the unescape step as "%u".
  Text prepared = ReplaceText(text, "\r\n", kCrLfMarker, 1, -1, true);
  // Must come after the "\r\n" step, which would otherwise find no pairs left and leave bare "\r"
  // characters that DecodeLiteral refuses.
  prepared = ReplaceText(prepared, "\n", kLfMarker, 1, -1, true);
  if (!prepared.empty() && prepared.front() == '\r') prepared.erase(0, 1);
  if (prepared.find("\\u") != Text::npos)
    prepared = ReplaceText(prepared, "\\u", "%u", 1, -1, true);
  // A bare apostrophe would end the single-quoted literal, and DecodeLiteral would return nothing.
  prepared = ReplaceText(prepared, "'", kApostropheMarker, 1, -1, true);

  Text decoded;
  // Backslash escapes are resolved first, so they can form percent escapes for the second step:
  // "\x2541" becomes "%41" and then "A".
  if (const auto literal = DecodeLiteral(charset::GbkToUtf16(prepared))) {
    decoded = Utf16ToText(Unescape(*literal));
  }
  // Content that no literal can hold, or that decodes to nothing, comes back as prepared.
  if (decoded.empty()) decoded = prepared;

  decoded = ReplaceText(decoded, kApostropheMarker, "'", 1, -1, true);
  decoded = ReplaceText(decoded, kCrLfMarker, "\r\n", 1, -1, true);
  return ReplaceText(decoded, kLfMarker, "\n", 1, -1, true);
}

namespace {

// The two hex digits of a byte, after `prefix`.
void AppendHexByte(Text* out, std::string_view prefix, unsigned char byte, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  out->append(prefix);
  *out += digits[byte >> 4];
  *out += digits[byte & 15];
}

// Spelled out as ASCII ranges, so the locale has no say and bytes from 0x80 up are always escaped.
bool IsUnreserved(unsigned char byte) {
  return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= 'a' && byte <= 'z') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

}  // namespace

// A space becomes "%20" and a plus "%2B", so PercentDecode, which reads a bare "+" as a space,
// gives both back.
Text QueryValue(std::string_view value) {
  Text out;
  for (const char ch : value) {
    const auto byte = static_cast<unsigned char>(ch);
    if (IsUnreserved(byte)) {
      out += ch;
    } else {
      AppendHexByte(&out, "%", byte, true);
    }
  }
  return out;
}

Text PercentEncodeEveryByte(std::string_view bytes) {
  Text out;
  out.reserve(bytes.size() * 3);
  for (const char ch : bytes) AppendHexByte(&out, "%", static_cast<unsigned char>(ch), true);
  return out;
}

Text JsonStringContent(std::string_view value) {
  Text out;
  for (const char ch : value) {
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (byte < 0x20) {
      AppendHexByte(&out, "\\u00", byte, false);
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace xlpush
