#include "base/utf8.h"

#include <gtest/gtest.h>

namespace xlpush {
namespace {

// Expected values follow the Unicode standard's "U+FFFD substitution of maximal subparts"
// (Unicode 15, section 3.9, table 3-8), which Python's bytes.decode('utf-8', 'replace') also
// produces for these inputs.
TEST(Utf8, DecodesAndReplacesMaximalSubparts) {
  struct Case {
    std::string in;
    std::u16string out;
  } cases[] = {
      {"", u""},
      {"abc", u"abc"},
      {"\xe4\xb8\xad", u"\u4e2d"},
      {"\xf0\x9f\x98\x80", u"\U0001F600"},
      {"\xc0\xaf", u"\ufffd\ufffd"},          // overlong
      {"\xed\xa0\x80", u"\ufffd\ufffd\ufffd"},  // surrogate
      {"\xe4\xb8", u"\ufffd"},                // truncated at the end
      {"\xe4\xb8x", u"\ufffdx"},
      {"\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},  // past U+10FFFF
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeUtf8(c.in), c.out) << c.in;
}

TEST(Utf8, EncodesPairsAndReplacesLoneSurrogates) {
  EXPECT_EQ(EncodeUtf8(u"\u4e2d\U0001F600a"), "\xe4\xb8\xad\xf0\x9f\x98\x80" "a");
  EXPECT_EQ(EncodeUtf8(std::u16string(1, char16_t(0xD800))), "\xef\xbf\xbd");
  EXPECT_EQ(EncodeUtf8(std::u16string{char16_t(0xDC00), u'x'}), "\xef\xbf\xbdx");
}

}  // namespace
}  // namespace xlpush
