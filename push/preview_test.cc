// The window's preview against the typed fakes of the forum and WeChat's server API: which posts
// it looks at, what it asks for, the message it shows and what it says when something fails.
#include "push/preview.h"

#include <gtest/gtest.h>

#include "platform/gbk.h"
#include "push/failure_texts.h"
#include "tests/push_support/fake_push_services.h"

namespace xlpush {
namespace {

class PreviewTest : public ::testing::Test {
 protected:
  PreviewTest() {
    settings.values[Setting::kForumDomain] = "http://127.0.0.1:1";
    settings.values[Setting::kSecret] = "S3CRET";
    for (int i = 1; i <= 7; ++i) {
      remote.posts.push_back(
          {std::to_string(100 - i), Gbk(u"第") + std::to_string(i) + Gbk(u"帖 二手转让")});
    }
    remote.posts[1].text = Gbk(u"停水通知：3号楼明天8点");
  }

  PreviewResult Run() { return PreviewMessage(settings, settings.numbers, remote, remote); }

  fakes::FakeSettings settings;
  fakes::FakeRemote remote;
};

TEST_F(PreviewTest, ComposesTheFirstMessageOfTheNewestPostsWithTheCurrentRules) {
  settings.numbers.requiredWords = Gbk(u"通知|帖");
  settings.numbers.excludedWords = Gbk(u"二手");
  remote.posts[0].text = Gbk(u"第1帖 出售");
  remote.posts[3].text = Gbk(u"第4帖");
  settings.numbers.postsPerMessage = 1;
  settings.numbers.snippetMode = SnippetMode::kAll;
  settings.numbers.snippetLength = 4;
  settings.values[Setting::kTail] = Gbk(u"欢迎\\n光临");

  const PreviewResult result = Run();

  // Posts 3 and 5 hold 二手; 1, 2 and 4 pass, and only the first of them fits one message.
  EXPECT_EQ(result.lookedAt, kPreviewPosts);
  EXPECT_EQ(result.passedOver, 2);
  EXPECT_EQ(GbkToUtf8(result.message), "第1帖 出…\rmp://C99\r\r欢迎\r光临");
  EXPECT_EQ(result.failedStep, FailedStep::kNone);
  // No second page, nothing past the fifth post, and no link for a post the message leaves out.
  EXPECT_EQ(remote.requests,
            (std::vector<std::string>{"token", "list 1", "post 99", "link 99", "post 98", "post 97",
                                      "post 96", "post 95"}));
  EXPECT_EQ(remote.lastSecret, "S3CRET");
}

TEST_F(PreviewTest, DefaultsGiveTheMessageACycleSends) {
  settings.numbers.postsPerMessage = 2;
  const PreviewResult result = Run();
  EXPECT_EQ(result.passedOver, 0);
  EXPECT_EQ(GbkToUtf8(result.message), "第帖二手转让\rmp://C99\r\r停水通知号楼明天点\rmp://C98");
  EXPECT_EQ(GbkToUtf8(PreviewText(result)),
            "预览（不发送、不记录）：看了最新 5 条帖子，按规则跳过 0 条\n"
            "第帖二手转让\nmp://C99\n\n停水通知号楼明天点\nmp://C98");
}

TEST_F(PreviewTest, FailuresAndEmptyOutcomes) {
  struct Case {
    const char* name;
    std::set<std::string> failing;
    std::u16string_view excluded;
    int posts;  // of the forum's seven, the newest this many
    FailedStep step;
    const char* message;
    const char* text;  // how PreviewText begins or ends (the whole of it when there is no message)
  };
  const Case cases[] = {
      {"list fails", {"list:1"}, u"", 7, FailedStep::kList, "", nullptr},
      {"no token: links read mp://",
       {"token"},
       u"",
       1,
       FailedStep::kToken,
       "第帖二手转让\rmp://",
       nullptr},
      {"all passed over",
       {},
       u"帖|通知",
       7,
       FailedStep::kNone,
       "",
       "预览（不发送、不记录）：看了最新 5 条帖子，按规则跳过 5 条。没有可组成消息的帖子"},
      {"fewer posts than looked at",
       {},
       u"",
       2,
       FailedStep::kNone,
       "第帖二手转让\rmp://C99\r\r停水通知号楼明天点\rmp://C98",
       nullptr},
  };
  const std::vector<fakes::Post> all = remote.posts;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    remote.failing = c.failing;
    remote.requests.clear();
    remote.posts.assign(all.begin(), all.begin() + c.posts);
    settings.numbers.excludedWords = Gbk(c.excluded);
    const PreviewResult result = Run();
    EXPECT_EQ(result.failedStep, c.step);
    EXPECT_EQ(GbkToUtf8(result.message), c.message);
    const std::string shown = GbkToUtf8(PreviewText(result));
    if (c.text) {
      EXPECT_EQ(shown, c.text);
    }
    if (c.step != FailedStep::kNone) {
      EXPECT_NE(shown.find(GbkToUtf8(FailureText(result.failure))), std::string::npos) << shown;
    }
    EXPECT_EQ(shown.find("S3CRET"), std::string::npos);
  }
}

TEST_F(PreviewTest, StopsWhenTheWindowGoesAwayDuringARequest) {
  remote.duringListPage = [&] { settings.alive = false; };
  const PreviewResult result = Run();
  EXPECT_TRUE(result.stopped);
  EXPECT_EQ(remote.Count("post"), 0);
  EXPECT_TRUE(result.message.empty());
}

}  // namespace
}  // namespace xlpush
