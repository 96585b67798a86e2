/*
 * Checks the interval arithmetic as plain functions, then drives ListeningControl with a fake
 * view, a real Listener running fake cycles and an ini file in a scratch directory. Cycles run on
 * the listener's thread, so the tests call WaitForCycles before they check what a cycle saw. No
 * view timer runs: a test calls Refresh where the tick would.
 */
#include "settings/listening_control.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/gbk.h"
#include "platform/profile_file.h"
#include "settings/control_names.h"
#include "settings/fake_listener.h"
#include "settings/fake_window_view.h"
#include "settings/listening_state.h"
#include "settings/push_settings.h"
#include "settings/settings_form.h"
#include "tests/support/test_support.h"

namespace xlpush {
namespace {

using ui::FakeWindowView;

// Leading ASCII blanks are skipped, full-width signs and digits count, reading stops at the first
// character that does not fit, and a text with no leading number gives 0. Values beyond 32 bits
// stick at the nearest limit. This is looser than IntervalSeconds of the start checks, which gives
// -1 for "7s" where this parser gives 7.
TEST(ParseIntervalSecondsTest, Table) {
  const struct {
    const char16_t* text;
    int32_t seconds;
  } cases[] = {
      {u"30", 30},
      {u"３０", 30},
      {u"  \t 7s", 7},
      {u"+5", 5},
      {u"－１２", -12},
      {u"＋３", 3},
      {u"-0", 0},
      {u"", 0},
      {u"abc", 0},
      {u"- 5", 0},
      {u"1 2", 1},
      {u"3.9", 3},
      {u"１2３", 123},
      {u"2147483647", 2147483647},
      {u"99999999999", 2147483647},
      {u"-99999999999", -2147483647 - 1},
      {u"　5", 0},  // the ideographic blank is no ASCII blank
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseIntervalSeconds(Gbk(c.text)), c.seconds) << GbkToUtf8(Gbk(c.text));
  }
  // A trail byte equal to an ASCII digit is part of its double-byte character.
  EXPECT_EQ(ParseIntervalSeconds("\x81\x35"
                                 "9"),
            0);
}

// Seconds times 1000, kept as a signed 32-bit number: 2147483 is the largest count that still
// fits, one more turns negative, and larger ones can come out small and positive.
TEST(IntervalMillisecondsTest, LowThirtyTwoBitsOfTheProduct) {
  EXPECT_EQ(IntervalMilliseconds(30), 30000);
  EXPECT_EQ(IntervalMilliseconds(0), 0);
  EXPECT_EQ(IntervalMilliseconds(-3), -3000);
  EXPECT_EQ(IntervalMilliseconds(2147483), 2147483000);
  EXPECT_EQ(IntervalMilliseconds(2147484), -2147483296);  // 2147484000 - 2^32
  EXPECT_EQ(IntervalMilliseconds(4294968), 704);          // 4294968000 - 2^32
  // (2^31 - 1) * 1000 is 500 * 2^32 - 1000, which leaves -1000 in the low 32 bits.
  EXPECT_EQ(IntervalMilliseconds(2147483647), -1000);     // 2147483647000 mod 2^32
}

// The window's button over a real listener, its boxes in a fake view, 配置.ini in a scratch
// directory.
class ListeningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    config_ = Utf8ToGbk(dir_.Sub("配置.ini"));
    // The view gets no event receiver, because the tests call the control directly instead of
    // firing clicks through the view.
    view_ = std::make_unique<FakeWindowView>(settings::SettingsForm(), nullptr, &record_);
    listener_ = std::make_unique<Listener>(cycles_.Services());
    control_ = std::make_unique<ListeningControl>(view_.get(), ListenerLink{listener_.get()},
                                                  &numbers_, config_);
    // Boxes that pass the start-listening checks.
    view_->SetText(controls::DomainBox(), "https://forum.example");
    view_->SetText(controls::GroupBox(), "g0");
    view_->SetText(controls::RobotBox(), "wxid_r");
    view_->SetText(controls::SecretBox(), "s");
    view_->SetText(controls::IntervalBox(), "60");
  }
  // Waits for the listener's thread, so that no cycle is still using `cycles_` when the members
  // are destroyed.
  void TearDown() override { listener_->Stop(/*wait=*/true); }
  Text Button() const { return view_->GetText(controls::ListenButton()); }
  // A key that was never written reads as empty text, which the refused start relies on to show
  // that nothing was saved.
  Text Saved(const char16_t* key) const {
    return profile::ReadProfileString(config_, settings::PushSection(), Gbk(key));
  }

  test_support::ScratchDir dir_;
  Text config_;
  // Declared before `view_`, whose destructor still writes to the record; members are destroyed in
  // reverse order. For the same reason `cycles_` stands before `listener_`, and `control_`, which
  // points to several of them, comes last.
  FakeWindowView::Record record_;
  std::unique_ptr<FakeWindowView> view_;
  fakes::ListenerCycles cycles_;
  std::unique_ptr<Listener> listener_;
  settings::PushSettingValues numbers_{{Setting::kSendInterval, "4"}};
  std::unique_ptr<ListeningControl> control_;
};

TEST_F(ListeningTest, StartSavesFirstLocksInOrderAndTheListenerRunsACopyOfTheBoxes) {
  view_->SetText(controls::IntervalBox(), "30");
  view_->SetText(controls::GroupBox(), "g1");
  control_->OnButtonClicked();
  EXPECT_EQ(Button(), Gbk(u"停止监听"));
  std::vector<std::string> expected;
  for (const Text& box : controls::LockedBoxes()) expected.push_back("disable " + box);
  // Compares the first ten calls only, one for each locked box, in the order of LockedBoxes.
  EXPECT_EQ(std::vector<std::string>(record_.calls.begin(), record_.calls.begin() + 10), expected);
  // The APPID box is locked last (it goes into the token request); saving stays possible.
  EXPECT_EQ(record_.calls[9], "disable " + controls::AppidBox());
  EXPECT_TRUE(view_->IsEnabled(controls::SaveButton()));
  EXPECT_EQ(GbkToUtf8(view_->GetText(controls::StatusLabel())), "设置已保存，开始监听");

  // What runs is what a restart resumes: the boxes, the numbers, 监听中 = 1 (自动监听 added).
  EXPECT_EQ(Saved(u"监听中"), "1");
  EXPECT_EQ(Saved(u"自动监听"), "1");
  EXPECT_EQ(Saved(u"发送间隔"), "4");
  EXPECT_EQ(settings::SettingsFromFile(config_).at(Setting::kGroups), "g1");
  ASSERT_TRUE(cycles_.WaitForCycles(1));  // one at once, on the listener's thread
  const ListenerState state = listener_->State();
  EXPECT_TRUE(state.listening);
  EXPECT_EQ(state.settings.at(Setting::kInterval), "30");
  EXPECT_EQ(state.settings.at(Setting::kSendInterval), "4");

  // With the start's calls gone, the whole list can be compared below: the stop must give exactly
  // the ten unlocks, in the same order.
  record_.calls.clear();
  control_->OnButtonClicked();
  EXPECT_EQ(Button(), Gbk(u"开始监听"));
  expected.clear();
  for (const Text& box : controls::LockedBoxes()) expected.push_back("enable " + box);
  EXPECT_EQ(record_.calls, expected);
  EXPECT_FALSE(listener_->Listening());
  EXPECT_EQ(Saved(u"监听中"), "0");
}

TEST_F(ListeningTest, AFailedSaveStillStartsAndSaysARestartWillNotResume) {
  config_ = Utf8ToGbk(dir_.Sub("no-such-dir/配置.ini"));
  // The control copied its path when SetUp built it, so changing `config_` alone would leave it
  // saving to the good file.
  control_ = std::make_unique<ListeningControl>(
      view_.get(), ListenerLink{.listener = listener_.get()}, &numbers_, config_);
  view_->SetText(controls::GroupBox(), "g1");
  control_->OnButtonClicked();
  EXPECT_TRUE(listener_->Listening());
  const std::string status = GbkToUtf8(view_->GetText(controls::StatusLabel()));
  // rfind with position 0 can match only at the start of the text, so this is a prefix test.
  EXPECT_EQ(status.rfind("设置未保存（", 0), 0u) << status;
  EXPECT_NE(status.find("重启后不会自动恢复监听"), std::string::npos);
  EXPECT_TRUE(cycles_.WaitForCycles(1));
  EXPECT_EQ(cycles_.Groups(), (std::vector<Text>{"g1"}));
}

TEST_F(ListeningTest, AStartTheChecksRefuseLocksAndSavesNothing) {
  view_->SetText(controls::GroupBox(), "");
  control_->OnButtonClicked();
  EXPECT_EQ(Button(), Gbk(u"开始监听"));
  EXPECT_FALSE(listener_->Listening());
  // Neither a disable nor an enable was recorded: the refusal returns before the listener or a
  // lock is touched.
  EXPECT_TRUE(record_.calls.empty());
  EXPECT_EQ(Saved(u"监听中"), "");
  EXPECT_EQ(GbkToUtf8(view_->GetText(controls::StatusLabel())).rfind("未开始监听：", 0), 0u);
}

TEST_F(ListeningTest, OtherCaptionDoesNothing) {
  view_->SetText(controls::ListenButton(), "x");
  control_->OnButtonClicked();
  EXPECT_FALSE(listener_->Listening());
  EXPECT_TRUE(record_.calls.empty());
}

TEST_F(ListeningTest, StopEditStartUsesNewTexts) {
  view_->SetText(controls::GroupBox(), "g1");
  control_->OnButtonClicked();
  // Without this wait the stop could come before the first run's cycle, and "g1" might be missing
  // from the groups compared at the end.
  ASSERT_TRUE(cycles_.WaitForCycles(1));
  control_->OnButtonClicked();
  view_->SetText(controls::GroupBox(), "g1|g2");
  control_->OnButtonClicked();
  ASSERT_TRUE(cycles_.WaitForCycles(2));
  // Exactly two entries are expected because the interval of 60 seconds keeps either run from
  // reaching a second cycle during the test.
  EXPECT_EQ(cycles_.Groups(), (std::vector<Text>{"g1", "g1|g2"}));
}

TEST_F(ListeningTest, TheViewFollowsAStopFromElsewhereAndTheStatusOfTheCycles) {
  // Set before the start, because the listener's thread may call it as soon as the run begins.
  cycles_.body = [](const SettingsReader& settings) { settings.ShowStatus("cycle says"); };
  control_->OnButtonClicked();
  ASSERT_TRUE(cycles_.WaitForCycles(1));
  // The cycle's text reaches the listener's state only; the label keeps its old text until this
  // look.
  control_->Refresh();  // the view timer's tick
  EXPECT_EQ(view_->GetText(controls::StatusLabel()), "cycle says");
  // Waiting lets the run end before the next look, so Refresh finds the final state.
  listener_->Stop(/*wait=*/true);  // Qx_EventDisable, say
  record_.calls.clear();
  control_->Refresh();
  EXPECT_EQ(Button(), Gbk(u"开始监听"));
  EXPECT_EQ(record_.calls.size(), 10u);  // the ten boxes unlocked
  record_.calls.clear();
  // The version is the one already shown, so Refresh returns before Show.
  control_->Refresh();  // nothing changed: nothing touched
  EXPECT_TRUE(record_.calls.empty());
}

}  // namespace
}  // namespace xlpush
