#include "host/process_objects.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "push/ledger.h"
#include "push/outbox.h"

namespace xlpush {
namespace {

TEST(ProcessObjectsTest, PushServicesAreWiredToTheProcessObjects) {
  CreateProcessObjects();
  const PushServices services = ProcessPushServices();
  EXPECT_NE(services.forum, nullptr);
  EXPECT_NE(services.links, nullptr);
  EXPECT_NE(services.sender, nullptr);
  EXPECT_NE(services.clock, nullptr);
  ASSERT_NE(services.ledger, nullptr);
  EXPECT_EQ(services.ledger->Path(), files::JoinPath(files::RunDirectory(), "id.txt"));
  ASSERT_NE(services.outbox, nullptr);
  EXPECT_EQ(services.outbox->Path(), files::JoinPath(files::RunDirectory(), "outbox.txt"));
  EXPECT_EQ(services.settings, nullptr);
  ReleaseProcessObjects();
}

TEST(ProcessObjectsTest, WeChatApiBaseFromTheOverrideOrTheBuild) {
  EXPECT_EQ(ChooseWeChatApiBase(""), XL_WECHAT_API_BASE);
  EXPECT_EQ(ChooseWeChatApiBase("https://127.0.0.1:8443"), "https://127.0.0.1:8443");
}

}  // namespace
}  // namespace xlpush
