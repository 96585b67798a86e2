#include "push/set_aside.h"

#include <gtest/gtest.h>

#include "platform/gbk.h"
#include "tests/support/memory_file_system.h"

namespace xlpush {
namespace {

using test_support::MemoryFileSystem;

TEST(SetAsideTest, KeepsTheBytesBesideTheFileUnderANameOfItsOwn) {
  MemoryFileSystem fs;
  fs.AddDirectory("run");
  fs.AddDirectory("run.d");
  const LocalTime now{2026, 12, 31, 20, 15, 0};
  const Bytes damaged("message 1\0x\r\n", 13);
  EXPECT_EQ(SetAside(fs, "run/outbox.txt", damaged, now), "run/outbox.damaged-20261231-201500.txt");
  EXPECT_EQ(fs.File("run/outbox.damaged-20261231-201500.txt"), damaged);
  // A second one within the same second, a GBK name, a name without an extension, a directory
  // with a dot.
  EXPECT_EQ(SetAside(fs, "run/outbox.txt", "b", now), "run/outbox.damaged-20261231-201500-2.txt");
  const Text streak = "run/" + Gbk(u"告警状态.txt");
  EXPECT_EQ(SetAside(fs, streak, "c", now),
            "run/" + Gbk(u"告警状态") + ".damaged-20261231-201500.txt");
  EXPECT_EQ(SetAside(fs, "run.d/state", "d", now), "run.d/state.damaged-20261231-201500");

  fs.SetReadOnly(true);
  std::string error;
  EXPECT_EQ(SetAside(fs, "run/outbox.txt", "e", now, &error), "");
  EXPECT_NE(error, "");
}

}  // namespace
}  // namespace xlpush
