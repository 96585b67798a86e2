// UTF-8 <-> UTF-16 with the replacement rules of the Unicode standard (maximal subparts).
#pragma once

#include <string>
#include <string_view>

namespace xlpush {

// Every ill-formed subsequence becomes one U+FFFD.
std::u16string DecodeUtf8(std::string_view utf8);

// A lone surrogate becomes U+FFFD.
std::string EncodeUtf8(std::u16string_view units);

}  // namespace xlpush
