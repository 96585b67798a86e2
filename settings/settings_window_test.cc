// The settings window with a fake view: opening, the caption, loading and saving 配置.ini,
// listening across destruction and reopening.
#include "settings/settings_window.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/profile_file.h"
#include "platform/secret_protector.h"
#include "settings/config_file.h"
#include "settings/control_names.h"
#include "settings/fake_window_view.h"
#include "tests/support/test_support.h"

namespace xlpush {

namespace {

using ui::FakeWindowView;

// The run directory is fixed once per process, so it is set before any test runs.
const std::string& RunDir() {
  static const test_support::ScratchDir scratch("xlsettings");
  static const std::string dir = [] {
    test_support::SetEnv("XLPUSH_RUN_DIR", scratch.path());
    test_support::SetEnv("XLPUSH_KEY_DIR", scratch.Sub("key"));
    return scratch.path();
  }();
  return dir;
}
// 配置.ini in the run directory (UTF-8, native separators).
std::string ConfigFile() { return test_support::JoinPath(RunDir(), "配置.ini"); }
const bool kRunDirSet = !RunDir().empty();

class SettingsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::remove_all(test_support::FsPath(ConfigFile()));
    ASSERT_EQ(settings::ConfigPath(), Utf8ToGbk(ConfigFile()));
  }
  void TearDown() override {
    DestroySettingsWindow();
    std::filesystem::remove_all(test_support::FsPath(ConfigFile()));
  }

  void Open(PushCycleFn cycle = nullptr) {
    settings::OpenSettingsWindowWith(
        std::move(cycle), [this](const ui::FormSpec& form, ui::WindowEvents* events) {
          auto view = std::make_unique<FakeWindowView>(form, events, &record_);
          view_ = view.get();
          return view;
        });
  }
  Text Box(const Text& name) const { return view_->GetText(name); }
  void Click(const Text& name) { view_->events()->OnClick(name); }
  Text Read(size_t row) const {
    const auto& k = settings::ConfigKeys()[row];
    return profile::ReadProfileString(settings::ConfigPath(), k.section, k.key);
  }

  FakeWindowView::Record record_;
  FakeWindowView* view_ = nullptr;
};

TEST_F(SettingsWindowTest, OpensWithCaptionAndEmptyBoxesWithoutAFile) {
  Open();
  ASSERT_TRUE(SettingsWindowOpen());
  EXPECT_EQ(view_->Caption(), Gbk(u"APPID：wx7a0b9e3f8d2c61e0"));
  for (const auto& k : settings::ConfigKeys()) EXPECT_EQ(Box(k.box), "");
  EXPECT_EQ(Box(controls::ListenButton()), Gbk(u"开始监听"));
  // Editing the APPID box later does not change the caption.
  view_->SetText(controls::AppidBox(), "wxother");
  EXPECT_EQ(view_->Caption(), Gbk(u"APPID：wx7a0b9e3f8d2c61e0"));
  // A second open brings the same window to the front.
  FakeWindowView* first = view_;
  Open();
  EXPECT_EQ(view_, first);
  EXPECT_EQ(record_.presented, 1);
}

TEST_F(SettingsWindowTest, SaveWritesNineKeysInFourSectionsThePushSettingsAndConfirms) {
  Open();
  Click(controls::SaveButton());
  ASSERT_EQ(record_.messages.size(), 1u);
  EXPECT_EQ(record_.messages[0].text, Gbk(u"保存成功"));
  EXPECT_EQ(record_.messages[0].caption, Gbk(u"信息："));
  Bytes content;
  ASSERT_TRUE(files::ReadWholeFile(settings::ConfigPath(), &content));
  EXPECT_EQ(GbkToUtf8(content),
            "[溪岚汇配置]\r\n溪岚汇域名=\r\n溪岚汇版本号=\r\n溪岚汇应用ID=\r\n"
            "[小程序配置]\r\n小程序AppSecret=\r\n[微信群配置]\r\n圈子群ID=\r\n"
            "[其他配置]\r\n小尾巴=\r\n机器人id=\r\n监听时间=\r\n审核管理员=\r\n"
            // The push settings with their defaults, so that operators find them in the file.
            "[推送设置]\r\n日志=1\r\n告警次数=3\r\n试运行=0\r\n");
}

TEST_F(SettingsWindowTest, PushSettingsKeepTheirValuesAndDefaultWhenMissingOrNotANumber) {
  const Text section = Gbk(u"推送设置");
  ASSERT_TRUE(
      files::RewriteFile(settings::ConfigPath(), Gbk(u"[推送设置]\r\n日志=abc\r\n告警次数=5\r\n")));
  Open();
  Click(controls::SaveButton());
  const Text path = settings::ConfigPath();
  EXPECT_EQ(profile::ReadProfileString(path, section, Gbk(u"日志")), "1");
  EXPECT_EQ(profile::ReadProfileString(path, section, Gbk(u"告警次数")), "5");
  EXPECT_EQ(profile::ReadProfileString(path, section, Gbk(u"试运行")), "0");
}

TEST_F(SettingsWindowTest, SaveAndLoadRoundTripWithProtectedSecret) {
  Open();
  const Text values[] = {"https://forum.example",
                         "3",
                         "app-1",
                         "0123456789abcdef0123456789abcdef",
                         "g1|g2",
                         Gbk(u"尾巴\\n第二行"),
                         "wxid_robot",
                         "30",
                         Gbk(u"管理员")};
  for (size_t i = 0; i < 9; ++i) view_->SetText(settings::ConfigKeys()[i].box, values[i]);
  Click(controls::SaveButton());
  ASSERT_EQ(record_.messages.back().text, Gbk(u"保存成功"));
  for (size_t i = 0; i < 9; ++i) {
    if (i == settings::kSecretKeyIndex) {
      EXPECT_TRUE(secrets::IsProtected(Read(i))) << Read(i);
    } else {
      EXPECT_EQ(Read(i), values[i]) << i;  // the backslash-n stays two characters
    }
  }
  DestroySettingsWindow();
  Open();
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ(Box(settings::ConfigKeys()[i].box), values[i]) << i;
}

TEST_F(SettingsWindowTest, PlainSecretLoadsAndTheNextSaveProtectsIt) {
  const auto& k = settings::ConfigKeys()[settings::kSecretKeyIndex];
  ASSERT_TRUE(profile::WriteProfileString(settings::ConfigPath(), k.section, k.key, "plainsecret"));
  Open();
  EXPECT_EQ(Box(controls::SecretBox()), "plainsecret");
  Click(controls::SaveButton());
  EXPECT_TRUE(secrets::IsProtected(Read(settings::kSecretKeyIndex)));
  EXPECT_EQ(secrets::UnprotectSecret(Read(settings::kSecretKeyIndex)), "plainsecret");
}

// Long secrets, on both systems (the fixture's path checks are POSIX-only).
class LongSecretTest : public SettingsWindowTest {
 protected:
  void SetUp() override { std::filesystem::remove_all(GbkToUtf8(settings::ConfigPath())); }
  void TearDown() override {
    DestroySettingsWindow();
    std::filesystem::remove_all(GbkToUtf8(settings::ConfigPath()));
  }
  static size_t StoredSize(size_t secretBytes) {
    Text stored;
    return secrets::ProtectSecret(std::string(secretBytes, 'k'), &stored) ? stored.size() : 0;
  }
};

TEST_F(LongSecretTest, ASecretWhoseStoredFormCannotBeReadBackIsRefusedAndTheOldOneKept) {
  // The longest secret whose stored form a profile read still returns whole.
  size_t fits = 1;
  while (StoredSize(fits * 2) != 0 && StoredSize(fits * 2) <= profile::kMaxValueBytes) fits *= 2;
  for (size_t step = fits / 2; step > 0; step /= 2) {
    if (StoredSize(fits + step) <= profile::kMaxValueBytes) fits += step;
  }
  ASSERT_GT(fits, 1000u);
  const Text longest(fits, 'k');
  Open();
  view_->SetText(controls::SecretBox(), longest);
  Click(controls::SaveButton());
  ASSERT_EQ(record_.messages.back().text, Gbk(u"保存成功"));
  DestroySettingsWindow();
  Open();
  EXPECT_EQ(Box(controls::SecretBox()), longest);
  EXPECT_EQ(record_.messages.size(), 1u);

  // One byte more: refused with the save's failure message, the other boxes still written, the
  // secret stored before kept.
  view_->SetText(controls::SecretBox(), longest + "k");
  view_->SetText(controls::RobotBox(), "wxid_new");
  Click(controls::SaveButton());
  ASSERT_EQ(record_.messages.size(), 2u);
  EXPECT_EQ(GbkToUtf8(record_.messages[1].text), "保存失败：AppSecret 过长：加密后 " +
                                                     std::to_string(StoredSize(fits + 1)) +
                                                     " 字节，超过可读回的 10239 字节");
  DestroySettingsWindow();
  Open();
  EXPECT_EQ(Box(controls::SecretBox()), longest);
  EXPECT_EQ(Box(controls::RobotBox()), "wxid_new");
  EXPECT_EQ(record_.messages.size(), 2u);
}

TEST_F(LongSecretTest, AStoredSecretCutByTheReadIsReportedNotSilentlyEmpty) {
  Text stored;
  ASSERT_TRUE(secrets::ProtectSecret(std::string(12000, 'k'), &stored));
  const auto& k = settings::ConfigKeys()[settings::kSecretKeyIndex];
  ASSERT_TRUE(profile::WriteProfileString(settings::ConfigPath(), k.section, k.key, stored));
  Open();
  EXPECT_EQ(Box(controls::SecretBox()), "");
  ASSERT_EQ(record_.messages.size(), 1u);
  EXPECT_EQ(record_.messages[0].text,
            Gbk(u"读取失败：") + settings::ConfigPath() +
                Gbk(u"：AppSecret 的存储值超过 10239 字节，无法读回，请重新填写并保存"));
  // A value that does not decrypt for another reason still loads empty, as before.
  ASSERT_TRUE(
      profile::WriteProfileString(settings::ConfigPath(), k.section, k.key, stored.substr(0, 200)));
  DestroySettingsWindow();
  Open();
  EXPECT_EQ(Box(controls::SecretBox()), "");
  EXPECT_EQ(record_.messages.size(), 1u);
}

TEST_F(SettingsWindowTest, FailedSaveSaysSoWithPathAndReason) {
  // A directory in the file's place stops the write whoever runs the test.
  std::filesystem::create_directory(test_support::FsPath(ConfigFile()));
  Open();
  Click(controls::SaveButton());
  ASSERT_EQ(record_.messages.size(), 1u);
  const std::string text = GbkToUtf8(record_.messages[0].text);
  // The reason is the system's own text (platform/posix/profile_file_posix_test.cc pins it there).
  const std::string head = "保存失败：" + ConfigFile() + "：";
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_GT(text.size(), head.size());
  EXPECT_EQ(record_.messages[0].caption, Gbk(u"信息："));
}

TEST_F(SettingsWindowTest, SavingWhileListeningWritesTheLockedTexts) {
  Open([](const SettingsReader&) {});
  view_->SetText(controls::GroupBox(), "g9");
  Click(controls::ListenButton());
  ASSERT_FALSE(view_->IsEnabled(controls::GroupBox()));
  Click(controls::SaveButton());
  EXPECT_EQ(Read(4), "g9");
}

TEST_F(SettingsWindowTest, DisableWhileListeningThenReopenStopped) {
  int cycles = 0;
  Open([&](const SettingsReader&) { ++cycles; });
  view_->SetText(controls::IntervalBox(), "5");
  Click(controls::ListenButton());
  ASSERT_EQ(record_.running.size(), 1u);
  DestroySettingsWindow();
  EXPECT_FALSE(SettingsWindowOpen());
  EXPECT_EQ(record_.destroyed, 1);
  EXPECT_TRUE(record_.running.empty());
  DestroySettingsWindow();  // no window: nothing happens
  EXPECT_EQ(record_.destroyed, 1);

  record_.calls.clear();
  Open([&](const SettingsReader&) { ++cycles; });
  EXPECT_EQ(Box(controls::ListenButton()), Gbk(u"开始监听"));
  for (const Text& box : controls::LockedBoxes()) EXPECT_TRUE(view_->IsEnabled(box));
  EXPECT_TRUE(record_.running.empty());
  EXPECT_TRUE(record_.calls.empty());
  EXPECT_EQ(cycles, 1);
}

TEST_F(SettingsWindowTest, WindowDestroyedDuringACycle) {
  std::vector<bool> alive;
  std::vector<Text> groups;
  Open([&](const SettingsReader& boxes) {
    alive.push_back(boxes.Alive());
    groups.push_back(boxes.Get(Setting::kGroups));
    view_->events()->OnCloseRequested();  // the operator closes the window mid-cycle
    alive.push_back(boxes.Alive());
    groups.push_back(boxes.Get(Setting::kGroups));
  });
  view_->SetText(controls::GroupBox(), "g");
  Click(controls::ListenButton());
  EXPECT_FALSE(SettingsWindowOpen());
  EXPECT_EQ(alive, (std::vector<bool>{true, false}));
  EXPECT_EQ(groups, (std::vector<Text>{"g", ""}));
}

TEST_F(SettingsWindowTest, FaultInACycleIsContained) {
  int cycles = 0;
  Open([&](const SettingsReader&) {
    ++cycles;
    throw std::runtime_error("fault");
  });
  Click(controls::ListenButton());
  view_->events()->OnTimer(controls::PushTimer());
  EXPECT_EQ(cycles, 2);
  EXPECT_TRUE(SettingsWindowOpen());
}

}  // namespace
}  // namespace xlpush
