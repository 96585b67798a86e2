// Sort keys through platform/collation.h: what holds in every locale (the tests run under the C
// locale on Linux and under Wine's user locale on Windows).
#include "platform/collation.h"

#include <gtest/gtest.h>

namespace xlpush::collation {
namespace {

TEST(Collation, KeysOrderLettersAndPrefixes) {
  for (bool ignoreCase : {false, true}) {
    SCOPED_TRACE(ignoreCase);
    EXPECT_LT(SortKey(u"", ignoreCase), SortKey(u"a", ignoreCase));
    EXPECT_LT(SortKey(u"a", ignoreCase), SortKey(u"ab", ignoreCase));
    EXPECT_LT(SortKey(u"ab", ignoreCase), SortKey(u"b", ignoreCase));
    EXPECT_LT(SortKey(u"b2", ignoreCase), SortKey(u"c1", ignoreCase));
    EXPECT_EQ(SortKey(u"\u4e2d\u6587", ignoreCase), SortKey(u"\u4e2d\u6587", ignoreCase));
  }
}

TEST(Collation, IgnoringCaseMakesCaseVariantsEqual) {
  EXPECT_EQ(SortKey(u"Name", true), SortKey(u"nAME", true));
  EXPECT_NE(SortKey(u"Name", false), SortKey(u"nAME", false));
  EXPECT_LT(SortKey(u"apple", true), SortKey(u"Banana", true));
}

}  // namespace
}  // namespace xlpush::collation
