// The settings window with a fake view: opening, the caption, loading and saving 配置.ini,
// listening across destruction and reopening.
#include "settings/settings_window.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/profile_file.h"
#include "platform/secret_protector.h"
#include "settings/config_file.h"
#include "settings/control_names.h"
#include "settings/fake_listener.h"
#include "settings/fake_window_view.h"
#include "settings/push_settings.h"
#include "settings/status_line.h"
#include "tests/support/test_support.h"

namespace xlpush {

namespace {

using ui::FakeWindowView;

// The run directory is fixed once per process, so it is set before any test runs.
const std::string& RunDir() {
  // Declared before `dir` because the initialiser of `dir` reads it. Both are function-local
  // statics, so the directory and the variables are set up on the first call and later calls only
  // return the path.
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
// Only the initialiser matters: it calls RunDir() during static initialisation, ahead of the
// fixture's first use of the path.
const bool kRunDirSet = !RunDir().empty();

class SettingsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::remove_all(test_support::FsPath(ConfigFile()));
    ASSERT_EQ(settings::ConfigPath(), Utf8ToGbk(ConfigFile()));
  }
  void TearDown() override {
    DestroySettingsWindow();
    listener_.Stop(/*wait=*/true);
    std::filesystem::remove_all(test_support::FsPath(ConfigFile()));
  }

  void Open() {
    settings::OpenSettingsWindowWith(ListenerLink{.listener = &listener_, .preview = preview_},
                                     [this](const ui::FormSpec& form, ui::WindowEvents* events) {
                                       auto view =
                                           std::make_unique<FakeWindowView>(form, events, &record_);
                                       view_ = view.get();
                                       return view;
                                     });
  }
  // Opens the window with `body` run inside each cycle of the listener.
  void Open(std::function<void(const SettingsReader&)> body) {
    cycles_.body = std::move(body);
    Open();
  }
  // Waits for the listener's `count`th cycle to be over and the window to show it (a tick of the
  // window's view timer).
  void AfterCycles(int count) {
    ASSERT_TRUE(cycles_.WaitForCycles(count));
    for (int i = 0; i < 10000 && listener_.State().cycles < count; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(listener_.State().cycles, count);
    if (view_ != nullptr && SettingsWindowOpen()) view_->events()->OnTimer(controls::PushTimer());
  }
  // Closes the window and stops listening, so that the next window starts afresh.
  void CloseAndStop() {
    DestroySettingsWindow();
    listener_.Stop(/*wait=*/true);
  }
  Text Box(const Text& name) const { return view_->GetText(name); }
  // Boxes that pass the start-listening checks.
  void FillListenable() {
    view_->SetText(controls::DomainBox(), "https://forum.example");
    view_->SetText(controls::GroupBox(), "g1");
    view_->SetText(controls::RobotBox(), "wxid_r");
    view_->SetText(controls::SecretBox(), "s");
    view_->SetText(controls::IntervalBox(), "60");
  }
  void Click(const Text& name) { view_->events()->OnClick(name); }
  Text Read(size_t row) const {
    const auto& k = settings::ConfigKeys()[row];
    return profile::ReadProfileString(settings::ConfigPath(), k.section, k.key);
  }

  FakeWindowView::Record record_;
  FakeWindowView* view_ = nullptr;
  PreviewRunner* preview_ = nullptr;
  fakes::ListenerCycles cycles_;
  Listener listener_{cycles_.Services()};
};

TEST_F(SettingsWindowTest, OpensWithCaptionAndEmptyBoxesWithoutAFile) {
  Open();
  ASSERT_TRUE(SettingsWindowOpen());
  EXPECT_EQ(view_->Caption(), Gbk(u"APPID：wx7a0b9e3f8d2c61e0"));
  // Without a file the AppID box alone gets a default text; the other boxes stay empty.
  for (const auto& k : settings::ConfigKeys()) {
    EXPECT_EQ(Box(k.box), k.box == controls::AppidBox() ? "wx7a0b9e3f8d2c61e0" : "");
  }
  EXPECT_EQ(Box(controls::ListenButton()), Gbk(u"开始监听"));
  // Editing the APPID box later does not change the caption.
  view_->SetText(controls::AppidBox(), "wxother");
  EXPECT_EQ(view_->Caption(), Gbk(u"APPID：wx7a0b9e3f8d2c61e0"));
  // A second open brings the same window to the front.
  FakeWindowView* first = view_;
  // The factory is not called while a window is open, so `view_` would change only if a second
  // window had been created.
  Open();
  EXPECT_EQ(view_, first);
  // Creating the window does not call Present(), so the single count comes from the second open.
  EXPECT_EQ(record_.presented, 1);
}

TEST_F(SettingsWindowTest, SaveWritesTenKeysInFourSectionsThePushSettingsAndConfirms) {
  Open();
  Click(controls::SaveButton());
  ASSERT_EQ(record_.messages.size(), 1u);
  // Saved as typed, with what would keep listening from starting.
  EXPECT_EQ(
      GbkToUtf8(record_.messages[0].text),
      "保存成功\n注意：溪岚汇域名要以 http:// 或 https:// 开头，后面是论坛的主机名（例如 "
      "https://bbs.example.com）；推送群ID 里没有群ID（多个群用 | 隔开）；机器人VXID "
      "是空的；AppSecret 是空的；时间（秒）要填 1 到 86400 之间的整数。改好之前不能开始监听。");
  EXPECT_EQ(record_.messages[0].caption, Gbk(u"信息："));
  Bytes content;
  ASSERT_TRUE(files::ReadWholeFile(settings::ConfigPath(), &content));
  EXPECT_EQ(GbkToUtf8(content),
            "[溪岚汇配置]\r\n溪岚汇域名=\r\n溪岚汇版本号=\r\n溪岚汇应用ID=\r\n"
            "[小程序配置]\r\n小程序AppSecret=\r\n小程序AppID=wx7a0b9e3f8d2c61e0\r\n"
            "[微信群配置]\r\n圈子群ID=\r\n"
            "[其他配置]\r\n小尾巴=\r\n机器人id=\r\n监听时间=\r\n审核管理员=\r\n"
            // The push settings with their defaults, so that operators find them in the file.
            "[推送设置]\r\n日志=1\r\n告警次数=3\r\n试运行=0\r\n追赶上限=20\r\n每条最多=10\r\n"
            "发送间隔=3\r\n随机间隔=2\r\n重试次数=30\r\n重试时限=24\r\n发件箱上限=200\r\n"
            "摘要长度=10\r\n每分钟最多=20\r\n每日最多=0\r\n频繁暂停=10\r\n远程命令=1\r\n"
            "摘要字符=汉字\r\n屏蔽词=\r\n必含词=\r\n免打扰=\r\n");
}

TEST_F(SettingsWindowTest, PushSettingsKeepTheirTextsAndDefaultWhenMissing) {
  const Text section = Gbk(u"推送设置");
  ASSERT_TRUE(
      files::RewriteFile(settings::ConfigPath(), Gbk(u"[推送设置]\r\n日志=abc\r\n告警次数=5\r\n")));
  Open();
  Click(controls::SaveButton());
  const Text path = settings::ConfigPath();
  // Not replaced behind the operator's back: the cycle says what it makes of it.
  EXPECT_EQ(profile::ReadProfileString(path, section, Gbk(u"日志")), "abc");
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
                         Gbk(u"尾巴\r\n第二行"),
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
      // The tail's line break is stored as backslash and n.
      EXPECT_EQ(Read(i), i == 5 ? Gbk(u"尾巴\\n第二行") : values[i]) << i;
    }
  }
  DestroySettingsWindow();
  Open();
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ(Box(settings::ConfigKeys()[i].box), values[i]) << i;
}

TEST_F(SettingsWindowTest, PlainSecretLoadsAndTheNextSaveProtectsIt) {
  const auto& k = settings::ConfigKeys()[settings::kSecretKeyIndex];
  // Written straight to the file, because a save from the window would already protect the secret.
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
  // Does not call the base SetUp(), whose path comparison is the POSIX-only part, and takes the
  // path from ConfigPath() instead.
  void SetUp() override { std::filesystem::remove_all(GbkToUtf8(settings::ConfigPath())); }
  void TearDown() override {
    DestroySettingsWindow();
    std::filesystem::remove_all(GbkToUtf8(settings::ConfigPath()));
  }
  // Returns 0 when protecting fails, which the doubling loop below treats as the end of its range.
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
  FillListenable();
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
  // Bypasses the window, since a save refuses a secret whose stored form is too long to read back.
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
  // The 200 bytes now stored are well under the read limit, so the failure to decrypt has another
  // cause than a cut read. The message count staying at 1 shows that this load is silent.
  DestroySettingsWindow();
  Open();
  EXPECT_EQ(Box(controls::SecretBox()), "");
  EXPECT_EQ(record_.messages.size(), 1u);
}

TEST_F(SettingsWindowTest, FailedSaveSaysSoWithPathAndReason) {
  // A directory in the file's place stops the write whoever runs the test.
  std::filesystem::create_directory(test_support::FsPath(ConfigFile()));
  // The window opens even though its file cannot be read, and the load shows no message, so the
  // one counted below is the save's.
  Open();
  Click(controls::SaveButton());
  ASSERT_EQ(record_.messages.size(), 1u);
  const std::string text = GbkToUtf8(record_.messages[0].text);
  // The reason is the system's own text (platform/posix/profile_file_posix_test.cc pins it there).
  const std::string head = "保存失败：" + ConfigFile() + "：";
  EXPECT_EQ(text.substr(0, head.size()), head);
  // The reason's wording depends on the system, so it is only required to be there after the fixed
  // head.
  EXPECT_GT(text.size(), head.size());
  EXPECT_EQ(record_.messages[0].caption, Gbk(u"信息："));
}

// The window destroyed while the save's message box is open (the host disabling the plug-in, say):
// nothing touches the gone window afterwards (the sanitizer build would catch it).
TEST_F(SettingsWindowTest, WindowDestroyedWhileTheSaveMessageIsOpen) {
  Open();
  FillListenable();
  record_.duringMessage = [] { DestroySettingsWindow(); };
  Click(controls::SaveButton());
  EXPECT_FALSE(SettingsWindowOpen());
  EXPECT_EQ(record_.messages.size(), 1u);
  EXPECT_EQ(Read(4), "g1");
}

TEST_F(SettingsWindowTest, SavingWhileListeningWritesTheLockedTexts) {
  Open();
  FillListenable();
  view_->SetText(controls::GroupBox(), "g9");
  Click(controls::ListenButton());
  ASSERT_FALSE(view_->IsEnabled(controls::GroupBox()));
  Click(controls::SaveButton());
  EXPECT_EQ(Read(4), "g9");
}

TEST_F(SettingsWindowTest, ClosingTheWindowLeavesListeningAndReopeningShowsWhatRuns) {
  std::atomic<bool> closed{false};
  std::vector<Text> groupsAfterClose;
  Open();
  FillListenable();
  view_->SetText(controls::IntervalBox(), "5");
  view_->SetText(controls::GroupBox(), "g");
  cycles_.body = [&](const SettingsReader& settings) {
    while (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    groupsAfterClose.push_back(settings.Get(Setting::kGroups));  // the run's copy: still there
  };
  Click(controls::ListenButton());
  view_->events()->OnCloseRequested();  // the operator closes the window during the cycle
  EXPECT_FALSE(SettingsWindowOpen());
  EXPECT_EQ(record_.destroyed, 1);
  closed = true;
  ASSERT_TRUE(cycles_.WaitForCycles(1));
  EXPECT_TRUE(listener_.Listening());
  EXPECT_EQ(groupsAfterClose, (std::vector<Text>{"g"}));
  DestroySettingsWindow();  // no window: nothing happens
  EXPECT_EQ(record_.destroyed, 1);

  // The file says otherwise now; the window shows what runs, locked, and the timer that keeps it
  // up to date.
  ASSERT_TRUE(profile::WriteProfileString(settings::ConfigPath(), settings::ConfigKeys()[4].section,
                                          settings::ConfigKeys()[4].key, "other"));
  record_.calls.clear();
  Open();
  EXPECT_EQ(Box(controls::ListenButton()), Gbk(u"停止监听"));
  EXPECT_EQ(Box(controls::GroupBox()), "g");
  EXPECT_EQ(Box(controls::IntervalBox()), "5");
  for (const Text& box : controls::LockedBoxes()) EXPECT_FALSE(view_->IsEnabled(box));
  EXPECT_EQ(record_.running.at(controls::PushTimer()), kListenerViewMilliseconds);
  Click(controls::ListenButton());
  EXPECT_FALSE(listener_.Listening());
  for (const Text& box : controls::LockedBoxes()) EXPECT_TRUE(view_->IsEnabled(box));
}

TEST_F(SettingsWindowTest, AWindowOpenedWhileStoppedStartsStoppedAndUnlocked) {
  Open();
  EXPECT_EQ(Box(controls::ListenButton()), Gbk(u"开始监听"));
  for (const Text& box : controls::LockedBoxes()) EXPECT_TRUE(view_->IsEnabled(box));
  EXPECT_EQ(cycles_.Cycles(), 0);
}

TEST_F(SettingsWindowTest, AppidIsStoredLoadedAndShownInTheCaption) {
  const auto& key = settings::ConfigKeys()[settings::kAppidKeyIndex];
  struct Case {
    const char* stored;  // nullptr: no key in the file (an older file)
    const char* loaded;
  };
  const Case cases[] = {
      {nullptr, "wx7a0b9e3f8d2c61e0"},
      {"", "wx7a0b9e3f8d2c61e0"},
      {"wx0123456789abcdef", "wx0123456789abcdef"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loaded);
    // The cases share one path, so each starts from a new file; otherwise the key of an earlier
    // case would remain.
    std::filesystem::remove_all(RunDir() + "/配置.ini");
    // Gives the file some other key, so that the first case is an existing file without an AppID
    // rather than no file at all.
    ASSERT_TRUE(profile::WriteProfileString(settings::ConfigPath(), Gbk(u"其他配置"),
                                            Gbk(u"机器人id"), "wxid_r"));
    if (c.stored) {
      ASSERT_TRUE(
          profile::WriteProfileString(settings::ConfigPath(), key.section, key.key, c.stored));
    }
    Open();
    EXPECT_EQ(Box(controls::AppidBox()), c.loaded);
    EXPECT_EQ(view_->Caption(), Gbk(u"APPID：") + c.loaded);
    EXPECT_EQ(Box(controls::RobotBox()), "wxid_r");
    DestroySettingsWindow();
  }

  // A save stores the box's text and shows it in the caption; a text that is not "wx" and 16
  // hexadecimal digits is stored too, with a warning.
  struct Saved {
    const char* appid;
    bool warned;
  };
  // The first is valid because upper-case digits count too. The others fail by length, by being
  // empty, and by the final "g", which is not a hexadecimal digit.
  const Saved saves[] = {
      {"wxABCDEF0123456789", false}, {"wx0123", true}, {"", true}, {"wx0123456789abcdeg", true}};
  // One window serves all the saves, so each caption must come from its own save and not from a
  // reopening.
  Open();
  for (const Saved& save : saves) {
    SCOPED_TRACE(save.appid);
    view_->SetText(controls::AppidBox(), save.appid);
    Click(controls::SaveButton());
    EXPECT_EQ(Read(settings::kAppidKeyIndex), save.appid);
    EXPECT_EQ(view_->Caption(), Gbk(u"APPID：") + save.appid);
    const Text message = record_.messages.back().text;
    // rfind with position 0 tests for a prefix: the success text comes first even when a warning
    // follows in the same message.
    EXPECT_EQ(message.rfind(Gbk(u"保存成功"), 0), 0u);
    EXPECT_EQ(message.find(Gbk(u"不像小程序的 AppID")) != Text::npos, save.warned) << message;
  }
}

TEST_F(SettingsWindowTest, PushNumbersAreReadAtCreationAndKeptWithTheWindow) {
  struct Case {
    const char* text;  // nullptr: no key
    const char* read;  // what the cycle is handed of 每条最多 (default 10)
  };
  // The texts as the file has them: what the cycle makes of a bad one, it says itself
  // (push/push_numbers.h), and saving does not replace the operator's text.
  const Case cases[] = {{nullptr, "10"}, {"", "10"},     {"abc", "abc"},          {"3", "3"},
                        {"-2", "-2"},    {"2.5", "2.5"}, {"10000000", "10000000"}};
  const Text key = Gbk(u"每条最多");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(none)");
    std::filesystem::remove_all(RunDir() + "/配置.ini");
    if (c.text) {
      ASSERT_TRUE(profile::WriteProfileString(settings::ConfigPath(), settings::PushSection(), key,
                                              c.text));
    }
    Open();
    // Changing the file while the window is open changes nothing: the numbers are the window's.
    ASSERT_TRUE(profile::WriteProfileString(settings::ConfigPath(), settings::PushSection(),
                                            Gbk(u"发送间隔"), "9"));
    FillListenable();
    Click(controls::ListenButton());
    const ListenerSettings runs = listener_.State().settings;
    EXPECT_EQ(runs.at(Setting::kPostsPerMessage), c.read);
    EXPECT_EQ(runs.at(Setting::kSendInterval), "3");
    // Saving writes the window's numbers back (asked first, since the file changed meanwhile).
    record_.answers = {ui::Answer::kYes};
    Click(controls::SaveButton());
    EXPECT_EQ(profile::ReadProfileString(settings::ConfigPath(), settings::PushSection(), key),
              c.read);
    EXPECT_EQ(profile::ReadProfileString(settings::ConfigPath(), settings::PushSection(),
                                         Gbk(u"发送间隔")),
              "3");
    Click(controls::ListenButton());
    DestroySettingsWindow();
  }
}

TEST_F(SettingsWindowTest, AStopFromTheWindowEndsTheRunningCycleAtItsNextStep) {
  std::atomic<bool> started{false};
  std::vector<bool> listening;
  cycles_.body = [&](const SettingsReader& reader) {
    listening.push_back(reader.Listening());
    started = true;
    while (reader.Listening()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    listening.push_back(reader.Listening());
  };
  Open();
  FillListenable();
  Click(controls::ListenButton());
  while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Click(controls::ListenButton());
  ASSERT_TRUE(cycles_.WaitForCycles(1));
  EXPECT_EQ(listening, (std::vector<bool>{true, false}));
}

// 开始监听 refuses while a box the cycle cannot do without is wrong: nothing locked, no timer, no
// cycle, and the status line names the box. A short interval starts, with advice on every status.
TEST_F(SettingsWindowTest, StartListeningIsCheckedFirst) {
  struct Case {
    Text box;
    const char* text;
    const char* status;  // nullptr: listening starts
  };
  const Text domain = controls::DomainBox(), groups = controls::GroupBox(),
             robot = controls::RobotBox(), secret = controls::SecretBox(),
             interval = controls::IntervalBox();
  const char* kDomain =
      "未开始监听：溪岚汇域名要以 http:// 或 https:// 开头，后面是论坛的主机名（例如 "
      "https://bbs.example.com）";
  const char* kInterval = "未开始监听：时间（秒）要填 1 到 86400 之间的整数";
  const Case cases[] = {
      {domain, "forum.example", kDomain},
      {domain, "ftp://forum.example", kDomain},
      {domain, "https://", kDomain},
      {domain, "https://:8080", kDomain},
      {domain, "http://bad host", kDomain},
      {domain, "HTTP://forum.example:8080", nullptr},
      {groups, "", "未开始监听：推送群ID 里没有群ID（多个群用 | 隔开）"},
      {groups, " | |", "未开始监听：推送群ID 里没有群ID（多个群用 | 隔开）"},
      {groups, "|g2", nullptr},
      {robot, " ", "未开始监听：机器人VXID 是空的"},
      {secret, "", "未开始监听：AppSecret 是空的"},
      {interval, "", kInterval},
      {interval, "0", kInterval},
      {interval, "abc", kInterval},
      {interval, "-5", kInterval},
      {interval, "+60", kInterval},
      {interval, "1.5", kInterval},
      {interval, "86401", kInterval},
      {interval, "99999999999999999999", kInterval},
      {interval, "86400", nullptr},
      {interval, " ６０ ", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(GbkToUtf8(c.box) + "=" + c.text);
    const int before = cycles_.Cycles();
    Open([&](const SettingsReader& reader) { reader.ShowStatus(Gbk(u"没有新帖")); });
    FillListenable();
    view_->SetText(c.box, Utf8ToGbk(c.text));
    record_.calls.clear();
    Click(controls::ListenButton());
    if (c.status != nullptr) {
      EXPECT_EQ(GbkToUtf8(Box(controls::StatusLabel())), c.status);
      EXPECT_EQ(Box(controls::ListenButton()), Gbk(u"开始监听"));
      EXPECT_FALSE(listener_.Listening());
      EXPECT_TRUE(record_.calls.empty());  // nothing locked
    } else {
      AfterCycles(before + 1);
      EXPECT_EQ(GbkToUtf8(Box(controls::StatusLabel())), "没有新帖");
      EXPECT_EQ(Box(controls::ListenButton()), Gbk(u"停止监听"));
    }
    CloseAndStop();
    EXPECT_EQ(cycles_.Cycles(), before + (c.status != nullptr ? 0 : 1));
  }

  // Several findings at once, all named; a short interval starts, advised on every status line.
  Open([](const SettingsReader& reader) { reader.ShowStatus(Gbk(u"没有新帖")); });
  FillListenable();
  view_->SetText(groups, "");
  view_->SetText(robot, "");
  Click(controls::ListenButton());
  EXPECT_EQ(GbkToUtf8(Box(controls::StatusLabel())),
            "未开始监听：推送群ID 里没有群ID（多个群用 | 隔开）；机器人VXID 是空的");
  FillListenable();
  view_->SetText(interval, "5");
  const int before = cycles_.Cycles();
  Click(controls::ListenButton());
  AfterCycles(before + 1);
  EXPECT_EQ(GbkToUtf8(Box(controls::StatusLabel())),
            "没有新帖；时间（秒）小于 30，论坛会被很频繁地请求");
  EXPECT_EQ(listener_.State().settings.at(Setting::kInterval), "5");
}

// Line breaks typed into the tail box: one line per key in the file, the box shows them again
// after reopening, and the cycle reads backslash-n, which it turns into line breaks.
TEST_F(SettingsWindowTest, TailLineBreaksKeepTheFileOneLinePerKey) {
  Text tail;
  Open([&](const SettingsReader& reader) { tail = reader.Get(Setting::kTail); });
  FillListenable();
  view_->SetText(controls::TailBox(), Gbk(u"第一行\r\n第二行\r\n\r\n第四行"));
  view_->SetText(controls::AdminBox(), Gbk(u"老板"));
  Click(controls::SaveButton());
  Bytes content;
  ASSERT_TRUE(files::ReadWholeFile(settings::ConfigPath(), &content));
  EXPECT_NE(
      GbkToUtf8(content).find("[其他配置]\r\n小尾巴=第一行\\n第二行\\n\\n第四行\r\n机器人id="),
      std::string::npos)
      << GbkToUtf8(content);
  Click(controls::ListenButton());
  AfterCycles(1);
  EXPECT_EQ(GbkToUtf8(tail), "第一行\\n第二行\\n\\n第四行");
  CloseAndStop();
  Open();
  EXPECT_EQ(GbkToUtf8(Box(controls::TailBox())), "第一行\r\n第二行\r\n\r\n第四行");
  EXPECT_EQ(GbkToUtf8(Box(controls::AdminBox())), "老板");
}

// A file an older version wrote from a tail with line breaks: the stray lines are read into the
// tail, and the next save writes the tail whole on its own line and drops them.
TEST_F(SettingsWindowTest, StrayTailLinesAreReadAndTheNextSaveMendsTheFile) {
  ASSERT_TRUE(files::RewriteFile(
      settings::ConfigPath(),
      Gbk(u"[其他配置]\r\n小尾巴=第一行\r\n第二行\r\n\r\n第三行\r\n机器人id=wxid_r\r\n\r\n"
          u"[推送设置]\r\n日志=1\r\n")));
  Open();
  EXPECT_EQ(GbkToUtf8(Box(controls::TailBox())), "第一行\r\n第二行\r\n\r\n第三行");
  EXPECT_EQ(Box(controls::RobotBox()), "wxid_r");
  Click(controls::SaveButton());
  Bytes content;
  ASSERT_TRUE(files::ReadWholeFile(settings::ConfigPath(), &content));
  const std::string text = GbkToUtf8(content);
  EXPECT_NE(text.find("[其他配置]\r\n小尾巴=第一行\\n第二行\\n\\n第三行\r\n机器人id=wxid_r\r\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("\r\n第二行"), std::string::npos) << text;
  DestroySettingsWindow();
  Open();
  EXPECT_EQ(GbkToUtf8(Box(controls::TailBox())), "第一行\r\n第二行\r\n\r\n第三行");
}

// A 配置.ini an editor saved as UTF-8: every box and number read right (试运行 included), and
// the next save writes it in GBK.
TEST_F(SettingsWindowTest, Utf8ConfigIsReadAndSavedBackAsGbk) {
  for (const char* bom : {"\xEF\xBB\xBF", ""}) {
    SCOPED_TRACE(*bom ? "with BOM" : "without BOM");
    ASSERT_TRUE(files::RewriteFile(
        settings::ConfigPath(),
        std::string(bom) + "[溪岚汇配置]\r\n溪岚汇域名=https://论坛.test\r\n[微信群配置]\r\n"
                           "圈子群ID=g1\r\n[其他配置]\r\n小尾巴=欢迎\\n关注\r\n机器人id=wxid_r\r\n"
                           "监听时间=60\r\n[推送设置]\r\n试运行=1\r\n"));
    Text dryRun;
    Open([&](const SettingsReader& reader) { dryRun = reader.Get(Setting::kDryRun); });
    EXPECT_EQ(GbkToUtf8(Box(controls::DomainBox())), "https://论坛.test");
    EXPECT_EQ(GbkToUtf8(Box(controls::TailBox())), "欢迎\r\n关注");
    EXPECT_EQ(Box(controls::GroupBox()), "g1");
    view_->SetText(controls::SecretBox(), "s");
    const int before = cycles_.Cycles();
    Click(controls::ListenButton());
    AfterCycles(before + 1);
    EXPECT_EQ(dryRun, "1");
    Click(controls::SaveButton());  // the start saved the file: nothing to ask
    EXPECT_FALSE(profile::IsUtf8File(settings::ConfigPath()));
    EXPECT_EQ(Read(0), Gbk(u"https://论坛.test"));
    EXPECT_EQ(
        profile::ReadProfileString(settings::ConfigPath(), settings::PushSection(), Gbk(u"试运行")),
        "1");
    CloseAndStop();
  }
}

// A hand edit of 配置.ini while the window is open is never silently overwritten: 保存 asks;
// 取消 leaves the file, 否 reads it into the boxes, 是 overwrites it. Without a change on disk
// (the window's own save included) 保存 asks nothing.
TEST_F(SettingsWindowTest, SaveAsksBeforeOverwritingAFileChangedOnDisk) {
  Open();
  FillListenable();
  Click(controls::SaveButton());
  Click(controls::SaveButton());
  ASSERT_EQ(record_.messages.size(), 2u);
  EXPECT_EQ(record_.messages[1].text, Gbk(u"保存成功"));

  const Text section = Gbk(u"微信群配置"), key = Gbk(u"圈子群ID");
  ASSERT_TRUE(profile::WriteProfileString(settings::ConfigPath(), section, key, "hand|edit"));
  view_->SetText(controls::GroupBox(), "window");
  Click(controls::SaveButton());  // no answer left: 取消
  ASSERT_EQ(record_.messages.size(), 3u);
  EXPECT_EQ(GbkToUtf8(record_.messages[2].text),
            "配置.ini 在窗口打开后被改动过（例如用记事本改过）。\n是：用窗口里的内容覆盖文件\n"
            "否：放弃窗口里的内容，重新读取文件\n取消：暂不保存");
  EXPECT_EQ(Read(4), "hand|edit");
  EXPECT_EQ(Box(controls::GroupBox()), "window");

  record_.answers = {ui::Answer::kNo};
  Click(controls::SaveButton());
  EXPECT_EQ(Read(4), "hand|edit");
  EXPECT_EQ(Box(controls::GroupBox()), "hand|edit");
  EXPECT_EQ(GbkToUtf8(Box(controls::StatusLabel())), "已重新读取 配置.ini");
  Click(controls::SaveButton());  // the file as read: nothing to ask
  EXPECT_EQ(record_.messages.back().text, Gbk(u"保存成功"));

  ASSERT_TRUE(profile::WriteProfileString(settings::ConfigPath(), section, key, "again"));
  record_.answers = {ui::Answer::kYes};
  Click(controls::SaveButton());
  EXPECT_EQ(Read(4), "hand|edit");
  EXPECT_EQ(record_.messages.back().text, Gbk(u"保存成功"));
}

// The status line's whole text and the last failure stay reachable through its tooltip, and a
// reopened window shows the status the process last showed.
TEST_F(SettingsWindowTest, StatusLineKeepsTheLastFailureAndSurvivesReopening) {
  settings::ForgetStatusLine();
  Open();
  EXPECT_EQ(Box(controls::StatusLabel()), "");
  std::atomic<int> cycle{0};
  DestroySettingsWindow();
  const Text failure =
      Gbk(u"09:30 失败（获取新帖）：连不上论坛（711 解析URL地址失败!）：请检查溪岚汇域名和网络");
  Open([&](const SettingsReader& reader) {
    reader.ShowStatus(++cycle == 1 ? failure : Gbk(u"09:31 没有新帖"));
  });
  FillListenable();
  Click(controls::ListenButton());
  AfterCycles(1);
  EXPECT_EQ(Box(controls::StatusLabel()), failure);
  EXPECT_EQ(view_->ToolTip(controls::StatusLabel()), failure);
  listener_.TickNow();
  AfterCycles(2);
  EXPECT_EQ(GbkToUtf8(Box(controls::StatusLabel())), "09:31 没有新帖");
  EXPECT_EQ(view_->ToolTip(controls::StatusLabel()), Gbk(u"09:31 没有新帖\n上次失败：") + failure);
  DestroySettingsWindow();
  Open();
  EXPECT_EQ(GbkToUtf8(Box(controls::StatusLabel())), "09:31 没有新帖");
  EXPECT_EQ(view_->ToolTip(controls::StatusLabel()), Gbk(u"09:31 没有新帖\n上次失败：") + failure);
  settings::ForgetStatusLine();
}

// 预览 runs on the preview's own thread with a copy of the boxes and the window's 推送设置; the
// view timer shows the result. A click while one runs starts no second one, and a window closed
// meanwhile is not touched.
class PreviewWindowTest : public SettingsWindowTest {
 protected:
  // The preview's answer waits for `release`; `seen` gets what it read.
  PreviewRunner runner_{[this](const SettingsReader& boxes) {
    ++previews_;
    seen_ = {boxes.Get(Setting::kTail), boxes.Get(Setting::kExcludedWords)};
    release_.get_future().wait();
    return PreviewResult{.lookedAt = 5, .passedOver = 1, .message = Gbk(u"九成新\rmp://x")};
  }};
  std::atomic<int> previews_{0};
  std::vector<Text> seen_;
  std::promise<void> release_;

  void SetUp() override {
    SettingsWindowTest::SetUp();
    preview_ = &runner_;
  }
  void TearDown() override {
    runner_.StopAndWait();
    SettingsWindowTest::TearDown();
  }
  // Ticks the view timer until the preview label is not `from` (5 s at most).
  Text ShownAfter(const Text& from) {
    for (int i = 0; i < 5000 && SettingsWindowOpen(); ++i) {
      view_->events()->OnTimer(controls::PushTimer());
      if (view_->GetText(controls::PreviewLabel()) != from) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return view_->GetText(controls::PreviewLabel());
  }
};

TEST_F(PreviewWindowTest, ShowsTheResultOfTheCurrentBoxesWithoutWaitingForIt) {
  ASSERT_TRUE(profile::WriteProfileString(settings::ConfigPath(), settings::PushSection(),
                                          Gbk(u"屏蔽词"), Gbk(u"转让")));
  Open();
  view_->SetText(controls::TailBox(), Gbk(u"尾\n巴"));
  Click(controls::PreviewButton());  // returns at once: the preview waits on its own thread
  const Text running = Gbk(u"正在预览…");
  EXPECT_EQ(view_->GetText(controls::PreviewLabel()), running);
  Click(controls::PreviewButton());
  release_.set_value();
  const Text shown =
      Gbk(u"预览（不发送、不记录）：看了最新 5 条帖子，按规则跳过 1 条\n九成新\nmp://x");
  EXPECT_EQ(ShownAfter(running), shown);
  EXPECT_EQ(view_->ToolTip(controls::PreviewLabel()), shown);
  EXPECT_EQ(previews_, 1);
  EXPECT_EQ(seen_, (std::vector<Text>{Gbk(u"尾\\n巴"), Gbk(u"转让")}));
}

TEST_F(PreviewWindowTest, AWindowClosedDuringThePreviewIsNotTouched) {
  Open();
  Click(controls::PreviewButton());
  for (int i = 0; i < 5000 && previews_ == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(previews_, 1);  // the preview is waiting for its answer
  view_->events()->OnCloseRequested();
  EXPECT_FALSE(SettingsWindowOpen());
  release_.set_value();
  runner_.StopAndWait();
  EXPECT_FALSE(runner_.Take());  // ended with its thread, shown nowhere
}

}  // namespace
}  // namespace xlpush
