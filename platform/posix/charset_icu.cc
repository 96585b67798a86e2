// POSIX charset adapter. GBK goes through tables built once from ICU's "windows-936" converter,
// which maps exactly as Windows code page 936 does (including the user-defined areas to the
// Private Use Area); every other named charset goes through an ICU converter per call.
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "base/utf8.h"
#include "platform/charset.h"

namespace xlpush::charset {
namespace {

constexpr char16_t kQuestion = u'?';

struct GbkTables {
  // decode[(lead - 0x81) * 191 + (trail - 0x40)]: the unit, or 0 when the pair is unmapped.
  std::vector<char16_t> decode;
  std::array<char16_t, 128> high_single{};  // bytes 0x80..0xFF on their own, 0 = no character
  // encode[unit]: 0 = unmappable; below 0x100 a single byte; otherwise lead << 8 | trail.
  std::vector<uint16_t> encode;
};

const GbkTables& Tables() {
  static const GbkTables tables = [] {
    GbkTables t;
    t.decode.assign(126 * 191, 0);
    t.encode.assign(0x10000, 0);
    UErrorCode err = U_ZERO_ERROR;
    UConverter* conv = ucnv_open("windows-936", &err);
    if (U_FAILURE(err) || conv == nullptr) return t;
    ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    ucnv_setFromUCallBack(conv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    // Windows converts with best-fit mappings; ICU's fallbacks for this table are the same ones.
    ucnv_setFallback(conv, true);
    auto to_unit = [&](const char* bytes, int len) -> char16_t {
      UChar out[4];
      UErrorCode e = U_ZERO_ERROR;
      ucnv_resetToUnicode(conv);
      const int n = ucnv_toUChars(conv, out, 4, bytes, len, &e);
      return (U_SUCCESS(e) && n == 1 && out[0] != 0xFFFD && out[0] != 0x1A) ? out[0] : 0;
    };
    for (int b = 0x80; b <= 0xFF; ++b) {
      const char c = static_cast<char>(b);
      t.high_single[b - 0x80] = to_unit(&c, 1);
    }
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
      for (int trail = 0x40; trail <= 0xFE; ++trail) {
        if (trail == 0x7F) continue;
        const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        t.decode[(lead - 0x81) * 191 + (trail - 0x40)] = to_unit(pair, 2);
      }
    }
    for (uint32_t u = 0x80; u < 0x10000; ++u) {
      if (u >= 0xD800 && u <= 0xDFFF) continue;
      const UChar unit = static_cast<UChar>(u);
      char out[8];
      UErrorCode e = U_ZERO_ERROR;
      ucnv_resetFromUnicode(conv);
      const int n = ucnv_fromUChars(conv, out, sizeof out, &unit, 1, &e);
      if (U_FAILURE(e)) continue;
      if (n == 1) {
        t.encode[u] = static_cast<unsigned char>(out[0]);
      } else if (n == 2) {
        t.encode[u] = static_cast<uint16_t>(static_cast<unsigned char>(out[0]) << 8 |
                                            static_cast<unsigned char>(out[1]));
      }
    }
    ucnv_close(conv);
    return t;
  }();
  return tables;
}

std::string Normalized(std::string_view name) {
  while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  std::string n(name);
  for (char& c : n) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return n;
}

enum class Family { kGbk, kUtf8, kUtf16Le, kUtf16Be, kIcu, kUnknown };

Family FamilyOf(const std::string& n) {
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
  if (n.empty()) return Family::kUnknown;
  if (in(kGbkNames)) return Family::kGbk;
  if (in(kUtf8Names)) return Family::kUtf8;
  if (in(kLeNames)) return Family::kUtf16Le;
  if (in(kBeNames)) return Family::kUtf16Be;
  UErrorCode err = U_ZERO_ERROR;
  UConverter* conv = ucnv_open(n.c_str(), &err);
  if (conv == nullptr || U_FAILURE(err)) return Family::kUnknown;
  ucnv_close(conv);
  return Family::kIcu;
}

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter OpenIcu(const std::string& name) {
  UErrorCode err = U_ZERO_ERROR;
  Converter conv(ucnv_open(name.c_str(), &err));
  if (U_FAILURE(err)) return nullptr;
  return conv;
}

}  // namespace

std::u16string GbkToUtf16(std::string_view gbk) {
  const GbkTables& t = Tables();
  std::u16string out;
  out.resize(gbk.size());
  char16_t* o = out.data();
  const auto* p = reinterpret_cast<const unsigned char*>(gbk.data());
  const size_t n = gbk.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      // Runs of ASCII, the bulk of most texts, are widened eight bytes at a time.
      for (uint64_t word; i + 8 <= n; i += 8, o += 8) {
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ULL) break;
        for (int k = 0; k < 8; ++k) o[k] = p[i + k];
      }
      if (i < n && p[i] < 0x80) {
        *o++ = p[i];
        ++i;
      }
    } else if (b >= 0x81 && b <= 0xFE && i + 1 < n && p[i + 1] >= 0x40 && p[i + 1] <= 0xFE &&
               p[i + 1] != 0x7F) {
      const char16_t u = t.decode[(b - 0x81) * 191 + (p[i + 1] - 0x40)];
      *o++ = u ? u : kQuestion;
      i += 2;
    } else {
      const char16_t u = (b == 0x80 || b == 0xFF) ? t.high_single[b - 0x80] : 0;
      *o++ = u ? u : kQuestion;
      ++i;
    }
  }
  out.resize(static_cast<size_t>(o - out.data()));
  return out;
}

std::string Utf16ToGbk(std::u16string_view units) {
  const GbkTables& t = Tables();
  std::string out;
  out.resize(units.size() * 2);
  char* o = out.data();
  const size_t n = units.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t u = units[i];
    if (u < 0x80) {
      // Runs of ASCII are narrowed four units at a time.
      for (uint64_t word; i + 4 <= n; i += 4, o += 4) {
        std::memcpy(&word, units.data() + i, 8);
        if (word & 0xFF80FF80FF80FF80ULL) break;
        for (int k = 0; k < 4; ++k) o[k] = static_cast<char>(units[i + k]);
      }
      if (i < n && units[i] < 0x80) {
        *o++ = static_cast<char>(units[i]);
      } else {
        --i;  // the loop's step brings it back to the unit that ended the run
      }
      continue;
    }
    if (u >= 0xD800 && u <= 0xDFFF) {
      // A surrogate pair is one character and becomes one "?".
      if (u <= 0xDBFF && i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) ++i;
      *o++ = '?';
      continue;
    }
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

std::u16string Utf8ToUtf16(std::string_view utf8) { return DecodeUtf8(utf8); }

std::string Utf16ToUtf8(std::u16string_view units) { return EncodeUtf8(units); }

bool IsKnownCharset(std::string_view name) {
  return FamilyOf(Normalized(name)) != Family::kUnknown;
}

bool DecodeCharset(std::string_view name, std::string_view bytes, std::u16string* out) {
  const std::string n = Normalized(name);
  switch (FamilyOf(n)) {
    case Family::kGbk:
      *out = GbkToUtf16(bytes);
      return true;
    case Family::kUtf8:
      *out = DecodeUtf8(bytes);
      return true;
    case Family::kUtf16Le:
    case Family::kUtf16Be: {
      const bool be = FamilyOf(n) == Family::kUtf16Be;
      std::u16string s(bytes.size() / 2, u'\0');
      for (size_t k = 0; k < s.size(); ++k) {
        const auto a = static_cast<unsigned char>(bytes[2 * k]);
        const auto b = static_cast<unsigned char>(bytes[2 * k + 1]);
        s[k] = static_cast<char16_t>(be ? (a << 8 | b) : (b << 8 | a));
      }
      if (bytes.size() % 2) s.push_back(0xFFFD);
      *out = std::move(s);
      return true;
    }
    case Family::kIcu: {
      Converter conv = OpenIcu(n);
      if (!conv) return false;
      std::u16string s(bytes.size() * 2 + 16, u'\0');
      UErrorCode err = U_ZERO_ERROR;
      const int32_t len = ucnv_toUChars(conv.get(), reinterpret_cast<UChar*>(s.data()),
                                        static_cast<int32_t>(s.size()), bytes.data(),
                                        static_cast<int32_t>(bytes.size()), &err);
      if (U_FAILURE(err)) return false;
      s.resize(static_cast<size_t>(len));
      *out = std::move(s);
      return true;
    }
    case Family::kUnknown:
      break;
  }
  return false;
}

bool EncodeCharset(std::string_view name, std::u16string_view units, std::string* out) {
  const std::string n = Normalized(name);
  switch (FamilyOf(n)) {
    case Family::kGbk:
      *out = Utf16ToGbk(units);
      return true;
    case Family::kUtf8:
      *out = EncodeUtf8(units);
      return true;
    case Family::kUtf16Le:
    case Family::kUtf16Be: {
      const bool be = FamilyOf(n) == Family::kUtf16Be;
      std::string s;
      s.reserve(units.size() * 2);
      for (char16_t u : units) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        s.push_back(be ? hi : lo);
        s.push_back(be ? lo : hi);
      }
      *out = std::move(s);
      return true;
    }
    case Family::kIcu: {
      Converter conv = OpenIcu(n);
      if (!conv) return false;
      UErrorCode err = U_ZERO_ERROR;
      ucnv_setSubstChars(conv.get(), "?", 1, &err);
      err = U_ZERO_ERROR;
      std::string s(units.size() * 4 + 16, '\0');
      const int32_t len = ucnv_fromUChars(conv.get(), s.data(), static_cast<int32_t>(s.size()),
                                          reinterpret_cast<const UChar*>(units.data()),
                                          static_cast<int32_t>(units.size()), &err);
      if (U_FAILURE(err)) return false;
      s.resize(static_cast<size_t>(len));
      *out = std::move(s);
      return true;
    }
    case Family::kUnknown:
      break;
  }
  return false;
}

}  // namespace xlpush::charset
