// Windows charset adapter. GBK goes through tables built once from the system's own code page 936
// (MultiByteToWideChar / WideCharToMultiByte), so that the sequence rules (which bytes form one
// character, what becomes "?") are exactly the POSIX adapter's while the mapping is the system's.
// Named charsets go to the code page that carries them.
#include <windows.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "platform/charset.h"

namespace xlpush::charset {
namespace {

constexpr UINT kGbkCodePage = 936;
constexpr char16_t kQuestion = u'?';

struct GbkTables {
  // decode[(lead - 0x81) * 191 + (trail - 0x40)]: the unit, or 0 when the pair is unmapped.
  std::vector<char16_t> decode;
  std::array<char16_t, 128> high_single{};  // bytes 0x80..0xFF on their own, 0 = no character
  // encode[unit]: 0 = unmappable; below 0x100 a single byte; otherwise lead << 8 | trail.
  std::vector<uint16_t> encode;
};

char16_t DecodeOne(const char* bytes, int len) {
  wchar_t out[4];
  const int n = MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, bytes, len, out, 4);
  if (n != 1 || out[0] == 0xFFFD) return 0;
  return static_cast<char16_t>(out[0]);
}

const GbkTables& Tables() {
  static const GbkTables tables = [] {
    GbkTables t;
    t.decode.assign(126 * 191, 0);
    t.encode.assign(0x10000, 0);
    for (int b = 0x80; b <= 0xFF; ++b) {
      const char c = static_cast<char>(b);
      t.high_single[b - 0x80] = DecodeOne(&c, 1);
    }
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
      for (int trail = 0x40; trail <= 0xFE; ++trail) {
        if (trail == 0x7F) continue;
        const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        t.decode[(lead - 0x81) * 191 + (trail - 0x40)] = DecodeOne(pair, 2);
      }
    }
    // Flags 0: the system's best-fit mappings apply, as they do for every ANSI call on Windows.
    for (uint32_t u = 0x80; u < 0x10000; ++u) {
      if (u >= 0xD800 && u <= 0xDFFF) continue;
      const wchar_t unit = static_cast<wchar_t>(u);
      char out[8];
      BOOL used_default = FALSE;
      const int n =
          WideCharToMultiByte(kGbkCodePage, 0, &unit, 1, out, sizeof out, nullptr, &used_default);
      if (used_default || n <= 0) continue;
      if (n == 1) {
        t.encode[u] = static_cast<unsigned char>(out[0]);
      } else if (n == 2) {
        t.encode[u] = static_cast<uint16_t>(static_cast<unsigned char>(out[0]) << 8 |
                                            static_cast<unsigned char>(out[1]));
      }
    }
    // Entries of code page 936 that some systems' tables leave out (Wine's lacks these six), taken
    // from the windows-936 table; filled in only where the system gave nothing.
    if (t.high_single[0xFF - 0x80] == 0) t.high_single[0xFF - 0x80] = 0xF8F5;
    constexpr std::pair<char16_t, uint8_t> kBestFit[] = {
        {0xFFE9, 0x1B}, {0xFFEA, 0x18}, {0xFFEB, 0x1A}, {0xFFEC, 0x19}, {0xFFEE, 0x09}};
    for (const auto& [unit, byte] : kBestFit) {
      if (t.encode[unit] == 0) t.encode[unit] = byte;
    }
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

enum class Family { kGbk, kUtf8, kUtf16Le, kUtf16Be, kCodePage, kUnknown };

struct NamedPage {
  std::string_view name;
  UINT code_page;
};

// The labels HTML pages and HTTP headers declare, with the Windows code page of each.
constexpr NamedPage kNamedPages[] = {
    {"gb18030", 54936},
    {"hz-gb-2312", 52936},
    {"big5", 950},
    {"big5-hkscs", 950},
    {"cn-big5", 950},
    {"csbig5", 950},
    {"x-x-big5", 950},
    {"cp950", 950},
    {"shift_jis", 932},
    {"shift-jis", 932},
    {"sjis", 932},
    {"x-sjis", 932},
    {"ms_kanji", 932},
    {"csshiftjis", 932},
    {"windows-31j", 932},
    {"cp932", 932},
    {"ms932", 932},
    {"euc-jp", 20932},
    {"x-euc-jp", 20932},
    {"cseucpkdfmtjapanese", 20932},
    {"iso-2022-jp", 50220},
    {"csiso2022jp", 50220},
    {"euc-kr", 949},
    {"ks_c_5601-1987", 949},
    {"ks_c_5601-1989", 949},
    {"ksc5601", 949},
    {"ksc_5601", 949},
    {"korean", 949},
    {"csksc56011987", 949},
    {"iso-ir-149", 949},
    {"windows-949", 949},
    {"cp949", 949},
    {"iso-2022-kr", 50225},
    {"us-ascii", 20127},
    {"ascii", 20127},
    {"iso-8859-1", 28591},
    {"iso8859-1", 28591},
    {"iso_8859-1", 28591},
    {"latin1", 28591},
    {"l1", 28591},
    {"cp819", 28591},
    {"ibm819", 28591},
    {"iso-8859-2", 28592},
    {"latin2", 28592},
    {"iso-8859-3", 28593},
    {"iso-8859-4", 28594},
    {"iso-8859-5", 28595},
    {"iso-8859-6", 28596},
    {"iso-8859-7", 28597},
    {"iso-8859-8", 28598},
    {"iso-8859-9", 28599},
    {"latin5", 28599},
    {"iso-8859-13", 28603},
    {"iso-8859-15", 28605},
    {"latin-9", 28605},
    {"windows-874", 874},
    {"tis-620", 874},
    {"iso-8859-11", 874},
    {"windows-1250", 1250},
    {"windows-1251", 1251},
    {"windows-1252", 1252},
    {"windows-1253", 1253},
    {"windows-1254", 1254},
    {"windows-1255", 1255},
    {"windows-1256", 1256},
    {"windows-1257", 1257},
    {"windows-1258", 1258},
    {"cp1250", 1250},
    {"cp1251", 1251},
    {"cp1252", 1252},
    {"cp1253", 1253},
    {"cp1254", 1254},
    {"cp1255", 1255},
    {"cp1256", 1256},
    {"cp1257", 1257},
    {"cp1258", 1258},
    {"koi8-r", 20866},
    {"koi8", 20866},
    {"cskoi8r", 20866},
    {"koi8-u", 21866},
    {"ibm866", 866},
    {"cp866", 866},
    {"macintosh", 10000},
    {"x-mac-roman", 10000},
    {"x-mac-cyrillic", 10007},
    {"utf-7", 65000},
};

Family FamilyOf(const std::string& n, UINT* code_page) {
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
  for (const NamedPage& page : kNamedPages) {
    if (page.name == n) {
      if (!IsValidCodePage(page.code_page)) {
        // Without the system's GB18030 tables its two-byte part, which is GBK, still decodes.
        return page.code_page == 54936 ? Family::kGbk : Family::kUnknown;
      }
      *code_page = page.code_page;
      return Family::kCodePage;
    }
  }
  return Family::kUnknown;
}

bool DecodeCodePage(UINT code_page, std::string_view bytes, std::u16string* out) {
  if (bytes.empty()) {
    out->clear();
    return true;
  }
  if (bytes.size() > INT_MAX / 2) return false;
  const int in_len = static_cast<int>(bytes.size());
  const int n = MultiByteToWideChar(code_page, 0, bytes.data(), in_len, nullptr, 0);
  if (n <= 0) return false;
  std::u16string s(static_cast<size_t>(n), u'\0');
  if (MultiByteToWideChar(code_page, 0, bytes.data(), in_len, reinterpret_cast<wchar_t*>(s.data()),
                          n) != n) {
    return false;
  }
  *out = std::move(s);
  return true;
}

bool EncodeCodePage(UINT code_page, std::u16string_view units, std::string* out) {
  if (units.empty()) {
    out->clear();
    return true;
  }
  if (units.size() > INT_MAX / 4) return false;
  const auto* in = reinterpret_cast<const wchar_t*>(units.data());
  const int in_len = static_cast<int>(units.size());
  // No best fit: a character the charset lacks becomes "?", never a look-alike. Some code pages
  // (the ISO-2022 and UTF-7 ones) accept neither flags nor a default character.
  DWORD flags = WC_NO_BEST_FIT_CHARS;
  const char* default_char = "?";
  int n = WideCharToMultiByte(code_page, flags, in, in_len, nullptr, 0, default_char, nullptr);
  if (n <= 0) {
    flags = 0;
    default_char = nullptr;
    n = WideCharToMultiByte(code_page, flags, in, in_len, nullptr, 0, nullptr, nullptr);
  }
  if (n <= 0) return false;
  std::string s(static_cast<size_t>(n), '\0');
  if (WideCharToMultiByte(code_page, flags, in, in_len, s.data(), n, default_char, nullptr) != n) {
    return false;
  }
  *out = std::move(s);
  return true;
}

void DecodeUtf16(std::string_view bytes, bool be, std::u16string* out) {
  std::u16string s(bytes.size() / 2, u'\0');
  for (size_t k = 0; k < s.size(); ++k) {
    const auto a = static_cast<unsigned char>(bytes[2 * k]);
    const auto b = static_cast<unsigned char>(bytes[2 * k + 1]);
    s[k] = static_cast<char16_t>(be ? (a << 8 | b) : (b << 8 | a));
  }
  if (bytes.size() % 2) s.push_back(0xFFFD);
  *out = std::move(s);
}

void EncodeUtf16(std::u16string_view units, bool be, std::string* out) {
  std::string s;
  s.reserve(units.size() * 2);
  for (char16_t u : units) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    s.push_back(be ? hi : lo);
    s.push_back(be ? lo : hi);
  }
  *out = std::move(s);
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
      *o++ = b;
      ++i;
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
      *o++ = static_cast<char>(u);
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

// UTF-8 goes through the project's own converter rather than code page 65001: the system's
// replacement of ill-formed input differs between Windows versions.
std::u16string Utf8ToUtf16(std::string_view utf8) { return DecodeUtf8(utf8); }

std::string Utf16ToUtf8(std::u16string_view units) { return EncodeUtf8(units); }

bool IsKnownCharset(std::string_view name) {
  UINT code_page = 0;
  return FamilyOf(Normalized(name), &code_page) != Family::kUnknown;
}

bool DecodeCharset(std::string_view name, std::string_view bytes, std::u16string* out) {
  UINT code_page = 0;
  switch (FamilyOf(Normalized(name), &code_page)) {
    case Family::kGbk:
      *out = GbkToUtf16(bytes);
      return true;
    case Family::kUtf8:
      *out = DecodeUtf8(bytes);
      return true;
    case Family::kUtf16Le:
      DecodeUtf16(bytes, false, out);
      return true;
    case Family::kUtf16Be:
      DecodeUtf16(bytes, true, out);
      return true;
    case Family::kCodePage:
      return DecodeCodePage(code_page, bytes, out);
    case Family::kUnknown:
      break;
  }
  return false;
}

bool EncodeCharset(std::string_view name, std::u16string_view units, std::string* out) {
  UINT code_page = 0;
  switch (FamilyOf(Normalized(name), &code_page)) {
    case Family::kGbk:
      *out = Utf16ToGbk(units);
      return true;
    case Family::kUtf8:
      *out = EncodeUtf8(units);
      return true;
    case Family::kUtf16Le:
      EncodeUtf16(units, false, out);
      return true;
    case Family::kUtf16Be:
      EncodeUtf16(units, true, out);
      return true;
    case Family::kCodePage:
      return EncodeCodePage(code_page, units, out);
    case Family::kUnknown:
      break;
  }
  return false;
}

}  // namespace xlpush::charset
