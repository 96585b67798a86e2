// Sort keys from LCMapStringW (LCMAP_SORTKEY) in the user's default locale: the byte strings the
// system itself compares with memcmp when it sorts by CompareString's order.
#include <windows.h>

#include <string>

#include "platform/collation.h"

namespace xlpush::collation {

std::string SortKey(std::u16string_view text, bool ignoreCase) {
  if (text.empty()) return {};
  const DWORD flags = LCMAP_SORTKEY | (ignoreCase ? NORM_IGNORECASE : 0);
  const auto* src = reinterpret_cast<const wchar_t*>(text.data());
  const int length = static_cast<int>(text.size());
  const int bytes = LCMapStringW(LOCALE_USER_DEFAULT, flags, src, length, nullptr, 0);
  std::string key;
  if (bytes > 0) {
    key.resize(static_cast<size_t>(bytes));
    // With LCMAP_SORTKEY the destination is a byte buffer and the sizes count bytes.
    if (LCMapStringW(LOCALE_USER_DEFAULT, flags, src, length,
                     reinterpret_cast<wchar_t*>(key.data()), bytes) == bytes) {
      while (!key.empty() && key.back() == '\0') key.pop_back();  // the key's terminator
      return key;
    }
  }
  // No key from the system: the code units' order (big-endian, so bytes compare as units).
  key.clear();
  for (char16_t u : text) {
    const char16_t c = ignoreCase && u >= u'A' && u <= u'Z' ? static_cast<char16_t>(u | 0x20) : u;
    key.push_back(static_cast<char>(c >> 8));
    key.push_back(static_cast<char>(c & 0xFF));
  }
  return key;
}

}  // namespace xlpush::collation
