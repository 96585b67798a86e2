// Sort keys from the C++ library's collate facet of the user's locale (LC_COLLATE and friends from
// the environment); each wide unit of the transformed text becomes four bytes, most significant
// first, so that byte order is the facet's order.
#include <cstdint>
#include <locale>
#include <string>

#include "platform/collation.h"

namespace xlpush::collation {
namespace {

const std::locale& UserLocale() {
  static const std::locale locale = [] {
    try {
      return std::locale("");
    } catch (...) {
      return std::locale::classic();
    }
  }();
  return locale;
}

std::wstring ToWide(std::u16string_view s) {
  std::wstring out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
        s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    out.push_back(static_cast<wchar_t>(c));
  }
  return out;
}

}  // namespace

std::string SortKey(std::u16string_view text, bool ignoreCase) {
  const std::locale& loc = UserLocale();
  std::wstring wide = ToWide(text);
  if (ignoreCase)
    std::use_facet<std::ctype<wchar_t>>(loc).tolower(wide.data(), wide.data() + wide.size());
  const std::wstring key =
      std::use_facet<std::collate<wchar_t>>(loc).transform(wide.data(), wide.data() + wide.size());
  std::string bytes;
  bytes.reserve(key.size() * 4);
  for (wchar_t w : key) {
    const auto v = static_cast<uint32_t>(w);
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(v >> shift));
  }
  return bytes;
}

}  // namespace xlpush::collation
