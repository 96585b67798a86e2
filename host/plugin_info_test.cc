// The information text, byte for byte.
#include "host/plugin_info.h"

#include <gtest/gtest.h>

#include "platform/gbk.h"

namespace xlpush {
namespace {

TEST(PluginInfoTest, InfoTextIsTheCompactRecordInItsMemberOrder) {
  PluginInfo info;
  FillPluginInfo(&info);
  const Text title = Gbk(u"溪岚汇社群推送");
  EXPECT_EQ(InfoText(info),
            R"({"name":")" + title + R"(","author":")" + title + R"(","description":")" + title +
                R"(","version":"2.0.1","skey":")" XL_PLUGIN_SKEY R"(","sdk":"S1"})");
  // Filling again replaces every field.
  info.name = "other";
  info.sdk.clear();
  FillPluginInfo(&info);
  EXPECT_EQ(info.name, title);
  EXPECT_EQ(info.sdk, "S1");
}

TEST(PluginInfoTest, DescriptionLineBreaksBecomeBackslashN) {
  PluginInfo info;
  info.description = "a\r\nb\r\n\r\nc\nd\re";
  const Text text = InfoText(info);
  // CR LF pairs become the two characters backslash n, which the serialiser escapes as a backslash
  // again; a lone LF or CR is escaped by the serialiser itself.
  EXPECT_NE(text.find(R"("description":"a\\nb\\n\\nc\nd\re")"), Text::npos) << text;
}

}  // namespace
}  // namespace xlpush
