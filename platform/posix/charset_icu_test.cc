/*
 * Walks the double-byte codes and compares GbkToUtf16 with a converter opened here. A pair that
 * ICU maps must decode to the same unit and encode back to the same two bytes; another pair must
 * decode to a question mark first.
 */
#include <unicode/ucnv.h>

#include <gtest/gtest.h>

#include "platform/charset.h"

namespace xlpush::charset {
namespace {

// The whole table against ICU's windows-936 converter, code by code.
TEST(Gbk, EveryDoubleByteCodeAgreesWithIcu) {
  UErrorCode err = U_ZERO_ERROR;
  UConverter* conv = ucnv_open("windows-936", &err);
  ASSERT_TRUE(conv != nullptr);
  int mapped = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      UChar ref[4];
      err = U_ZERO_ERROR;
      ucnv_resetToUnicode(conv);
      const int n = ucnv_toUChars(conv, ref, 4, pair, 2, &err);
      const std::u16string ours = GbkToUtf16(std::string_view(pair, 2));
      if (n == 1 && ref[0] != 0xFFFD && ref[0] != 0x1A) {
        ++mapped;
        ASSERT_EQ(ours, std::u16string(1, ref[0])) << std::hex << lead << trail;
        ASSERT_EQ(Utf16ToGbk(ours), std::string(pair, 2)) << std::hex << lead << trail;
      } else {
        ASSERT_EQ(ours.substr(0, 1), u"?") << std::hex << lead << trail;
      }
    }
  }
  ucnv_close(conv);
  // 126 lead bytes times 190 trail bytes (0x40 to 0xFE without 0x7F) make 23940, so each pair
  // tried has to be mapped.
  EXPECT_EQ(mapped, 23940);  // every mapped pair of windows-936, user-defined areas included
}

}  // namespace
}  // namespace xlpush::charset
