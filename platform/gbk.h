// GBK texts written in the source. Sources are UTF-8, so the system's own Chinese texts are
// written as UTF-16 literals and converted once where they are used: Gbk(u"保存成功").
#pragma once

#include <string_view>

#include "base/text.h"
#include "platform/charset.h"

namespace xlpush {

inline Text Gbk(std::u16string_view units) { return charset::Utf16ToGbk(units); }

// For terminals, logs of tools and tests: GBK text shown as UTF-8.
inline std::string GbkToUtf8(std::string_view gbk) {
  return charset::Utf16ToUtf8(charset::GbkToUtf16(gbk));
}
inline Text Utf8ToGbk(std::string_view utf8) {
  return charset::Utf16ToGbk(charset::Utf8ToUtf16(utf8));
}

}  // namespace xlpush
