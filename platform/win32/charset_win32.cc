// Windows charset adapter. GBK goes through tables built once from the system's own code page 936
// (MultiByteToWideChar / WideCharToMultiByte): the sequence rules (which bytes form one character,
// what becomes "?") are the shared ones of platform/charset_tables.h while the mapping is the
// system's. Named charsets go to the code page that carries them.
#include <windows.h>

#include <climits>
#include <cstdint>
#include <utility>

#include "platform/charset.h"
#include "platform/charset_tables.h"

namespace xlpush::charset {
namespace {

constexpr UINT kGbkCodePage = 936;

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

// The built-in family of a normalized name; kOther with *code_page set for a charset a code page
// carries.
CharsetFamily FamilyOf(const std::string& n, UINT* code_page) {
  const CharsetFamily family = BuiltInFamily(n);
  if (family != CharsetFamily::kOther) return family;
  for (const NamedPage& page : kNamedPages) {
    if (page.name == n) {
      if (!IsValidCodePage(page.code_page)) {
        // Without the system's GB18030 tables its two-byte part, which is GBK, still decodes.
        return page.code_page == 54936 ? CharsetFamily::kGbk : CharsetFamily::kUnknown;
      }
      *code_page = page.code_page;
      return CharsetFamily::kOther;
    }
  }
  return CharsetFamily::kUnknown;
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

}  // namespace

const GbkTables& SystemGbkTables() {
  static const GbkTables tables = [] {
    GbkTables t = BuildGbkTables(
        [](const char* bytes, int len) -> char16_t {
          wchar_t out[4];
          const int n = MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, bytes, len, out, 4);
          if (n != 1 || out[0] == 0xFFFD) return 0;
          return static_cast<char16_t>(out[0]);
        },
        // Flags 0: the system's best-fit mappings apply, as they do for every ANSI call on Windows.
        [](char16_t unit, char* out) {
          const wchar_t u = static_cast<wchar_t>(unit);
          BOOL used_default = FALSE;
          const int n = WideCharToMultiByte(kGbkCodePage, 0, &u, 1, out, 8, nullptr, &used_default);
          return used_default ? 0 : n;
        });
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

bool IsKnownCharset(std::string_view name) {
  UINT code_page = 0;
  return FamilyOf(NormalizeCharsetName(name), &code_page) != CharsetFamily::kUnknown;
}

bool DecodeCharset(std::string_view name, std::string_view bytes, std::u16string* out) {
  UINT code_page = 0;
  const CharsetFamily family = FamilyOf(NormalizeCharsetName(name), &code_page);
  if (family != CharsetFamily::kOther) return DecodeBuiltIn(family, bytes, out);
  return DecodeCodePage(code_page, bytes, out);
}

bool EncodeCharset(std::string_view name, std::u16string_view units, std::string* out) {
  UINT code_page = 0;
  const CharsetFamily family = FamilyOf(NormalizeCharsetName(name), &code_page);
  if (family != CharsetFamily::kOther) return EncodeBuiltIn(family, units, out);
  return EncodeCodePage(code_page, units, out);
}

}  // namespace xlpush::charset
