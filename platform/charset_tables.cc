/*
 * Converts text between GBK, UTF-8, UTF-16 bytes and UTF-16 units, and sorts charset names into
 * the families handled here. A name goes through NormalizeCharsetName, then BuiltInFamily, and the
 * family selects the conversion in DecodeBuiltIn or EncodeBuiltIn; false from these means the
 * family is not built in. The two GBK loops share the tables of SystemGbkTables, write through a
 * raw pointer into a buffer sized for the longest possible result, and trim it at the end.
 */
#include "platform/charset_tables.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/utf8.h"
#include "platform/charset.h"

namespace xlpush::charset {
namespace {

constexpr char16_t kQuestion = u'?';

// The ASCII runs are tested a 64-bit word at a time. On 32-bit targets that test costs more on
// Chinese text than it saves on ASCII (measured on i686), so there the loops go unit by unit.
constexpr bool kWordRuns = sizeof(void*) >= 8;

}  // namespace

std::u16string GbkToUtf16(std::string_view gbk) {
  const GbkTables& t = SystemGbkTables();
  std::u16string out;
  // Each step below writes no more units than it consumes bytes, so one unit per input byte is
  // enough room.
  out.resize(gbk.size());
  char16_t* o = out.data();
  const auto* p = reinterpret_cast<const unsigned char*>(gbk.data());
  const size_t n = gbk.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      if constexpr (kWordRuns) {
        // Runs of ASCII, the bulk of most texts, are widened eight bytes at a time.
        for (uint64_t word; i + 8 <= n; i += 8, o += 8) {
          // memcpy lets the word start at any address, where a cast pointer would need alignment.
          std::memcpy(&word, p + i, 8);
          // A set top bit marks a byte of 0x80 or above. All eight are tested alike, so the
          // machine's byte order does not matter.
          if (word & 0x8080808080808080ULL) break;
          for (int k = 0; k < 8; ++k) o[k] = p[i + k];
        }
        // Takes one ASCII byte from a mixed or short word. The check is needed because the run may
        // have ended at the end of the text or right before a high byte, which the outer loop then
        // handles.
        if (i < n && p[i] < 0x80) {
          *o++ = p[i];
          ++i;
        }
      } else {
        *o++ = b;
        ++i;
      }
    } else if (b >= 0x81 && b <= 0xFE && i + 1 < n && p[i + 1] >= 0x40 && p[i + 1] <= 0xFE &&
               p[i + 1] != 0x7F) {
      // For D6 D0 the index is 85 * 191 + 144 = 16379, the entry for U+4E2D. An unmapped pair
      // holds 0 and becomes one question mark for both bytes.
      const char16_t u = t.decode[(b - 0x81) * GbkTables::kTrails + (p[i + 1] - 0x40)];
      *o++ = u ? u : kQuestion;
      i += 2;
    } else {
      // 0x80 and 0xFF cannot lead a pair and have their own table. Any other byte here is a lead
      // without a valid trail and consumes only itself, so 81 20 61 gives a question mark, a space
      // and "a".
      const char16_t u = (b == 0x80 || b == 0xFF) ? t.high_single[b - 0x80] : 0;
      *o++ = u ? u : kQuestion;
      ++i;
    }
  }
  out.resize(static_cast<size_t>(o - out.data()));
  return out;
}

std::string Utf16ToGbk(std::u16string_view units) {
  const GbkTables& t = SystemGbkTables();
  std::string out;
  // A unit becomes at most two bytes.
  out.resize(units.size() * 2);
  char* o = out.data();
  const size_t n = units.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t u = units[i];
    if (u < 0x80) {
      if constexpr (kWordRuns) {
        // Runs of ASCII are narrowed four units at a time.
        for (uint64_t word; i + 4 <= n; i += 4, o += 4) {
          std::memcpy(&word, units.data() + i, 8);
          // The mask covers bit 7 and up of each 16-bit unit, so the run stops at a word holding
          // any unit of 0x80 or above.
          if (word & 0xFF80FF80FF80FF80ULL) break;
          for (int k = 0; k < 4; ++k) o[k] = static_cast<char>(units[i + k]);
        }
        // The unit that led here is ASCII, so the else branch is reached only after at least one
        // whole word was copied, and stepping i back cannot take it below zero.
        if (i < n && units[i] < 0x80) {
          *o++ = static_cast<char>(units[i]);
        } else {
          --i;  // the loop's step brings it back to the unit that ended the run
        }
      } else {
        *o++ = static_cast<char>(u);
      }
      continue;
    }
    // Handled before the table lookup, since encoding the halves one by one would give two
    // question marks for a pair.
    if (u >= 0xD800 && u <= 0xDFFF) {
      // A surrogate pair is one character and becomes one "?".
      if (u <= 0xDBFF && i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) ++i;
      *o++ = '?';
      continue;
    }
    // U+4E2D gives 0xD6D0, written as D6 then D0, while the euro sign gives the single byte 0x80.
    // Zero can stand for unmappable because U+0000 was already copied as ASCII.
    const uint16_t code = t.encode[u];
    if (code == 0) {
      *o++ = '?';
    } else if (code < 0x100) {
      *o++ = static_cast<char>(code);
    } else {
      *o++ = static_cast<char>(code >> 8);
      *o++ = static_cast<char>(code & 0xFF);
    }
  }
  out.resize(static_cast<size_t>(o - out.data()));
  return out;
}

// UTF-8 goes through the project's own converter on every system rather than code page 65001:
// Windows' replacement of ill-formed input differs between its versions.
std::u16string Utf8ToUtf16(std::string_view utf8) { return DecodeUtf8(utf8); }

std::string Utf16ToUtf8(std::u16string_view units) { return EncodeUtf8(units); }

std::u16string DecodeUtf16Bytes(std::string_view bytes, bool big_endian) {
  std::u16string s(bytes.size() / 2, u'\0');
  for (size_t k = 0; k < s.size(); ++k) {
    // The unsigned casts keep a byte of 0x80 or above from being sign-extended and overwriting the
    // other half of the unit. The bytes 2D 4E give 0x4E2D in little-endian order.
    const auto a = static_cast<unsigned char>(bytes[2 * k]);
    const auto b = static_cast<unsigned char>(bytes[2 * k + 1]);
    s[k] = static_cast<char16_t>(big_endian ? (a << 8 | b) : (b << 8 | a));
  }
  if (bytes.size() % 2) s.push_back(0xFFFD);
  return s;
}

std::string EncodeUtf16Bytes(std::u16string_view units, bool big_endian) {
  std::string s;
  s.reserve(units.size() * 2);
  for (char16_t u : units) {
    // Splitting by shifts makes the output independent of the machine's own byte order.
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    s.push_back(big_endian ? hi : lo);
    s.push_back(big_endian ? lo : hi);
  }
  return s;
}

std::string NormalizeCharsetName(std::string_view name) {
  while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  std::string n(name);
  // Only A to Z are changed, whatever the locale; blanks inside the name stay and keep it from
  // matching.
  for (char& c : n) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return n;
}

// Names must match a list entry in full, so the argument has to be normalized first. gb18030 is in
// no list and gives kOther, which leaves it to the adapter.
CharsetFamily BuiltInFamily(std::string_view n) {
  static constexpr std::string_view kGbkNames[] = {
      "gbk",   "gb2312",    "cp936",    "windows-936", "x-gbk",     "gb_2312-80",
      "ms936", "x-cp936",   "csgb2312", "chinese",     "iso-ir-58", "csiso58gb231280",
      "936",   "gb2312-80", "euc-cn",   "x-euc-cn"};
  static constexpr std::string_view kUtf8Names[] = {"utf-8", "utf8", "unicode-1-1-utf-8",
                                                    "x-unicode20utf8", "unicode-2-0-utf-8"};
  static constexpr std::string_view kLeNames[] = {"unicode", "utf-16",          "utf-16le", "utf16",
                                                  "ucs-2",   "iso-10646-ucs-2", "csunicode"};
  static constexpr std::string_view kBeNames[] = {"unicodefffe", "utf-16be", "unicodefeff"};
  auto in = [&](const auto& list) {
    return std::find(std::begin(list), std::end(list), n) != std::end(list);
  };
  // Without this check an empty name would fall through to kOther and pass for a charset the
  // adapter may know.
  if (n.empty()) return CharsetFamily::kUnknown;
  if (in(kGbkNames)) return CharsetFamily::kGbk;
  if (in(kUtf8Names)) return CharsetFamily::kUtf8;
  if (in(kLeNames)) return CharsetFamily::kUtf16Le;
  if (in(kBeNames)) return CharsetFamily::kUtf16Be;
  return CharsetFamily::kOther;
}

// Success means that the family is built in, not that the bytes were well formed; bad input shows
// up as replacement characters in the result.
bool DecodeBuiltIn(CharsetFamily family, std::string_view bytes, std::u16string* out) {
  switch (family) {
    case CharsetFamily::kGbk:
      *out = GbkToUtf16(bytes);
      return true;
    case CharsetFamily::kUtf8:
      *out = DecodeUtf8(bytes);
      return true;
    case CharsetFamily::kUtf16Le:
    case CharsetFamily::kUtf16Be:
      *out = DecodeUtf16Bytes(bytes, family == CharsetFamily::kUtf16Be);
      return true;
    case CharsetFamily::kOther:
    case CharsetFamily::kUnknown:
      break;
  }
  return false;
}

// Likewise true even when units were replaced by question marks. A family added to the enum needs
// its own case in both switches, or it ends in false.
bool EncodeBuiltIn(CharsetFamily family, std::u16string_view units, std::string* out) {
  switch (family) {
    case CharsetFamily::kGbk:
      *out = Utf16ToGbk(units);
      return true;
    case CharsetFamily::kUtf8:
      *out = EncodeUtf8(units);
      return true;
    case CharsetFamily::kUtf16Le:
    case CharsetFamily::kUtf16Be:
      *out = EncodeUtf16Bytes(units, family == CharsetFamily::kUtf16Be);
      return true;
    case CharsetFamily::kOther:
    case CharsetFamily::kUnknown:
      break;
  }
  return false;
}

}  // namespace xlpush::charset
