// The group box against the robot's groups.
#include "push/group_check.h"

#include <gtest/gtest.h>

#include "platform/gbk.h"

namespace xlpush {
namespace {

// The returned lister also checks that the robot's id reaches it unchanged. With readable false it
// still fills the list but reports failure.
GroupLister Listing(std::vector<GroupEntry> groups, bool readable = true) {
  return [groups, readable](std::string_view robot, std::vector<GroupEntry>* out) {
    EXPECT_EQ(robot, "wxid_robot");
    *out = groups;
    return readable;
  };
}

TEST(GroupCheckTest, NamesTheGroupsTheRobotIsNotInAndTheNamesOfTheOthers) {
  // The box order differs from the host's order, and the result must follow the box. The "||"
  // gives an empty piece, which must not show up as a missing group. Group 999 is listed but not
  // in the box, so it appears in neither text.
  const GroupCheck check = CheckGroups("111@chatroom|12345@chatroom||222@chatroom", "wxid_robot",
                                       Listing({{"222@chatroom", Gbk(u"论坛二群")},
                                                {"111@chatroom", Gbk(u"论坛一群")},
                                                {"999@chatroom", Gbk(u"别的群")}}));
  ASSERT_TRUE(check.known);
  EXPECT_EQ(check.missing, std::vector<Text>{"12345@chatroom"});
  EXPECT_EQ(GbkToUtf8(MissingGroupsText(check)), "机器人不在群：12345@chatroom");
  EXPECT_EQ(GbkToUtf8(NamedGroupsText(check)),
            "111@chatroom（论坛一群）、12345@chatroom、222@chatroom（论坛二群）");
}

TEST(GroupCheckTest, AnUnreadableAnswerConcludesNothing) {
  // Covers both ways to get no list: a lister that returns false, and an empty std::function,
  // which would throw if it were called.
  for (const GroupLister& list : {Listing({}, false), GroupLister{}}) {
    const GroupCheck check = CheckGroups("111@chatroom", "wxid_robot", list);
    EXPECT_FALSE(check.known);
    EXPECT_TRUE(MissingGroupsText(check).empty());
    EXPECT_TRUE(NamedGroupsText(check).empty());
  }
}

}  // namespace
}  // namespace xlpush
