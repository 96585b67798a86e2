// POSIX charset adapter. GBK goes through tables built once from ICU's "windows-936" converter,
// which maps exactly as Windows code page 936 does (including the user-defined areas to the
// Private Use Area); every other named charset goes through an ICU converter per call.
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <memory>

#include "platform/charset.h"
#include "platform/charset_tables.h"

namespace xlpush::charset {
namespace {

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter OpenIcu(const std::string& name) {
  UErrorCode err = U_ZERO_ERROR;
  Converter conv(ucnv_open(name.c_str(), &err));
  // U_FAILURE is false for ICU's warnings, so a name that is merely an ambiguous alias still gives
  // a converter.
  if (U_FAILURE(err)) return nullptr;
  return conv;
}

// The built-in family of a normalized name, else kOther when ICU has a converter for it.
CharsetFamily FamilyOf(const std::string& n) {
  const CharsetFamily family = BuiltInFamily(n);
  if (family != CharsetFamily::kOther) return family;
  // The converter is opened only to learn that it exists and is closed at once.
  return OpenIcu(n) ? CharsetFamily::kOther : CharsetFamily::kUnknown;
}

}  // namespace

const GbkTables& SystemGbkTables() {
  // Initialised on the first call, once even when threads race; the converter is needed only while
  // the tables are built.
  static const GbkTables tables = [] {
    UErrorCode err = U_ZERO_ERROR;
    UConverter* conv = ucnv_open("windows-936", &err);
    if (U_FAILURE(err) || conv == nullptr) {
      // Without the converter both callbacks report no mapping (0), so callers still get a table
      // object instead of a failure.
      return BuildGbkTables([](const char*, int) -> char16_t { return 0; },
                            [](char16_t, char*) { return 0; });
    }
    // Stopping makes an unmapped code an error, which the callbacks below turn into 0. ICU's
    // default would substitute a character, which could look like a mapping.
    ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    ucnv_setFromUCallBack(conv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    // Windows converts with best-fit mappings; ICU's fallbacks for this table are the same ones.
    ucnv_setFallback(conv, true);
    GbkTables t = BuildGbkTables(
        [conv](const char* bytes, int len) -> char16_t {
          UChar out[4];
          UErrorCode e = U_ZERO_ERROR;
          ucnv_resetToUnicode(conv);
          const int n = ucnv_toUChars(conv, out, 4, bytes, len, &e);
          // Only a single UTF-16 unit counts as a mapping; U+FFFD and 0x1A are substitution
          // characters and count as none.
          return (U_SUCCESS(e) && n == 1 && out[0] != 0xFFFD && out[0] != 0x1A) ? out[0] : 0;
        },
        [conv](char16_t unit, char* out) {
          const UChar u = unit;
          UErrorCode e = U_ZERO_ERROR;
          ucnv_resetFromUnicode(conv);
          // The capacity of 8 requires BuildGbkTables to pass a buffer of at least 8 bytes.
          const int n = ucnv_fromUChars(conv, out, 8, &u, 1, &e);
          return U_FAILURE(e) ? 0 : n;
        });
    ucnv_close(conv);
    return t;
  }();
  return tables;
}

bool IsKnownCharset(std::string_view name) {
  return FamilyOf(NormalizeCharsetName(name)) != CharsetFamily::kUnknown;
}

bool DecodeCharset(std::string_view name, std::string_view bytes, std::u16string* out) {
  const std::string n = NormalizeCharsetName(name);
  const CharsetFamily family = BuiltInFamily(n);
  if (family != CharsetFamily::kOther) return DecodeBuiltIn(family, bytes, out);
  Converter conv = OpenIcu(n);
  if (!conv) return false;
  // Room for two units per byte plus 16, so 10 bytes get 36 units. A result that does not fit
  // comes back as an ICU failure, and *out stays as it was.
  std::u16string s(bytes.size() * 2 + 16, u'\0');
  UErrorCode err = U_ZERO_ERROR;
  const int32_t len =
      ucnv_toUChars(conv.get(), reinterpret_cast<UChar*>(s.data()), static_cast<int32_t>(s.size()),
                    bytes.data(), static_cast<int32_t>(bytes.size()), &err);
  // Malformed bytes alone do not lead here: ICU's default callback replaces them with U+FFFD.
  if (U_FAILURE(err)) return false;
  s.resize(static_cast<size_t>(len));
  *out = std::move(s);
  return true;
}

bool EncodeCharset(std::string_view name, std::u16string_view units, std::string* out) {
  const std::string n = NormalizeCharsetName(name);
  const CharsetFamily family = BuiltInFamily(n);
  if (family != CharsetFamily::kOther) return EncodeBuiltIn(family, units, out);
  Converter conv = OpenIcu(n);
  if (!conv) return false;
  UErrorCode err = U_ZERO_ERROR;
  ucnv_setSubstChars(conv.get(), "?", 1, &err);
  // A charset whose characters cannot be one byte long, such as UTF-16, refuses this substitute.
  // The error is cleared so that encoding goes on with the converter's own one.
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

}  // namespace xlpush::charset
