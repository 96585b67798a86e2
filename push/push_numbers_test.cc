#include "push/push_numbers.h"

#include <gtest/gtest.h>

#include "platform/gbk.h"
#include "tests/push_support/fake_push_services.h"

namespace xlpush {
namespace {

const PushNumberKey& Key(Setting setting) {
  for (const PushNumberKey& key : PushNumberKeys()) {
    if (key.setting == setting) return key;
  }
  ADD_FAILURE() << "no key";
  return PushNumberKeys().front();
}

TEST(PushNumbersTest, OneReadingOfEveryText) {
  struct Case {
    Setting setting;
    const char* text;
    int value;
    const char* problem;  // "" when none
  };
  const Case cases[] = {
      {Setting::kCatchUpLimit, "", 20, ""},
      {Setting::kCatchUpLimit, "  ", 20, ""},
      {Setting::kCatchUpLimit, " 35 ", 35, ""},
      {Setting::kCatchUpLimit, "+35", 35, ""},
      {Setting::kCatchUpLimit, "0", 0, ""},
      {Setting::kCatchUpLimit, "10000000", 10000,
       "推送设置 追赶上限=10000000 超出范围 0–10000，按 10000 执行"},
      {Setting::kCatchUpLimit, "99999999999999999999999", 10000,
       "推送设置 追赶上限=99999999999999999999999 超出范围 0–10000，按 10000 执行"},
      {Setting::kDryRun, "01", 1, ""},
      {Setting::kDryRun, "2", 1, "推送设置 试运行=2 超出范围 0–1，按 1 执行"},
      {Setting::kPostsPerMessage, "0", 1, "推送设置 每条最多=0 超出范围 1–100，按 1 执行"},
      {Setting::kPostsPerMessage, "-2", 1, "推送设置 每条最多=-2 超出范围 1–100，按 1 执行"},
      {Setting::kPostsPerMessage, "2.5", 10, "推送设置 每条最多=2.5 不是数字，按默认值 10 执行"},
      {Setting::kSendInterval, "abc", 3, "推送设置 发送间隔=abc 不是数字，按默认值 3 执行"},
      {Setting::kSendInterval, "-", 3, "推送设置 发送间隔=- 不是数字，按默认值 3 执行"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const PushNumberReading reading = ReadPushNumber(Key(c.setting), c.text);
    EXPECT_EQ(reading.value, c.value);
    EXPECT_EQ(GbkToUtf8(reading.problem), c.problem);
  }
}

TEST(PushNumbersTest, EverySettingIsReadAndEveryProblemKeptInKeyOrder) {
  fakes::FakeSettings settings;
  EXPECT_TRUE(ReadPushNumbers(settings).problems.empty());
  settings.values = {{Setting::kRetryHours, "100000"},
                     {Setting::kLog, "0"},
                     {Setting::kDryRun, "yes"},
                     {Setting::kRandomInterval, "7"}};
  const PushNumbers numbers = ReadPushNumbers(settings);
  EXPECT_EQ(numbers.log, 0);
  EXPECT_FALSE(numbers.DryRun());
  EXPECT_EQ(numbers.randomInterval, 7);
  EXPECT_EQ(numbers.retryHours, 720);
  EXPECT_EQ(numbers.sendInterval, 3);
  ASSERT_EQ(numbers.problems.size(), 2u);
  EXPECT_NE(GbkToUtf8(numbers.problems[0]).find("试运行=yes"), std::string::npos);
  EXPECT_NE(GbkToUtf8(numbers.problems[1]).find("重试时限=100000"), std::string::npos);
}

}  // namespace
}  // namespace xlpush
