// The window toolkit through platform/window_toolkit.h, the same cases for every adapter, on a
// real window (a private Xvfb where no display is set). Native clicks and close requests are the
// adapters' own (platform/win32/window_win32_test.cc, settings/settings_gtk_test.cc).
#include "platform/window_toolkit.h"

#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "platform/event_pump.h"
#include "platform/gbk.h"
#include "tests/support/test_support.h"

namespace xlpush::ui {
namespace {

// Counts each kind of event and drops the control name, so the tests compare totals and cannot
// tell which control fired.
struct Recorder : WindowEvents {
  int ticks = 0, clicks = 0, closes = 0;
  void OnClick(std::string_view) override { ++clicks; }
  void OnTimer(std::string_view) override { ++ticks; }
  void OnCloseRequested() override { ++closes; }
};

// Pumps pending events until `done` holds or five seconds have passed.
template <typename Done>
bool PumpUntil(Done done) {
  // The steady clock keeps a change of the system time from stretching or cutting the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // `done` is tested before the deadline, so a condition that already holds returns true without
  // pumping, and the last pump's result still counts.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    PumpPendingEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class WindowToolkitTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { display_ = new test_support::Display; }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(display_->ok()) << "no display could be started";
    const FormSpec form{
        Gbk(u"设置"),
        100,
        100,
        400,
        300,
        0xFFFFFF,
        {{Gbk(u"标签1"), ControlKind::kLabel, Gbk(u"群名"), 10, 10, 60, 24},
         {Gbk(u"编辑框_群名"), ControlKind::kEdit, Gbk(u"初始"), 80, 10, 200, 24},
         {Gbk(u"编辑框_密钥"), ControlKind::kEdit, "", 80, 40, 200, 24, true},
         {Gbk(u"编辑框_尾巴"), ControlKind::kEdit, "", 80, 70, 200, 60, false, true},
         {Gbk(u"按钮2"), ControlKind::kButton, Gbk(u"保存"), 10, 140, 80, 24},
         {Gbk(u"编辑框_群ID"), ControlKind::kEdit, "a|b", 80, 170, 100, 24, false, false, false,
          true},
         {Gbk(u"标签_状态"), ControlKind::kLabel, "", 10, 200, 200, 32, false, false, true},
         {Gbk(u"时钟1"), ControlKind::kTimer, "", 0, 0, 0, 0}}};
    view_ = CreateWindowView(form, &events_);
    ASSERT_NE(view_, nullptr);
  }
  static test_support::Display* display_;
  Recorder events_;
  std::unique_ptr<WindowView> view_;
};

test_support::Display* WindowToolkitTest::display_ = nullptr;

TEST_F(WindowToolkitTest, TextsCaptionAndEnablingByControlName) {
  EXPECT_EQ(view_->Caption(), Gbk(u"设置"));
  view_->SetCaption(Gbk(u"APPID：wx1"));
  EXPECT_EQ(view_->Caption(), Gbk(u"APPID：wx1"));
  EXPECT_EQ(view_->GetText(Gbk(u"标签1")), Gbk(u"群名"));
  EXPECT_EQ(view_->GetText(Gbk(u"编辑框_群名")), Gbk(u"初始"));
  EXPECT_EQ(view_->GetText(Gbk(u"按钮2")), Gbk(u"保存"));
  EXPECT_EQ(view_->GetText("no such control"), "");
  view_->SetText(Gbk(u"编辑框_密钥"), Gbk(u"密钥abc"));  // masked: shown as bullets only
  // Masking concerns the display alone: reading the box must return the real text, not the
  // bullets.
  EXPECT_EQ(view_->GetText(Gbk(u"编辑框_密钥")), Gbk(u"密钥abc"));
  view_->SetText(Gbk(u"按钮2"), Gbk(u"停止监听"));
  EXPECT_EQ(view_->GetText(Gbk(u"按钮2")), Gbk(u"停止监听"));
  view_->SetText("no such control", "x");  // ignored

  EXPECT_TRUE(view_->IsEnabled(Gbk(u"编辑框_群名")));
  view_->SetEnabled(Gbk(u"编辑框_群名"), false);
  view_->SetEnabled(Gbk(u"按钮2"), false);
  // Both an edit box and a button are checked, since an adapter may enable different kinds of
  // control in different ways.
  EXPECT_FALSE(view_->IsEnabled(Gbk(u"编辑框_群名")));
  EXPECT_FALSE(view_->IsEnabled(Gbk(u"按钮2")));
  view_->SetEnabled(Gbk(u"按钮2"), true);
  EXPECT_TRUE(view_->IsEnabled(Gbk(u"按钮2")));
  // No expectation follows; the call just has to return without failing.
  view_->Present();
}

// Tooltips by control name; an edit with textTip carries its current text as its tooltip.
TEST_F(WindowToolkitTest, ToolTipsByControlNameAndEditsWhoseTextIsTheirTip) {
  EXPECT_EQ(view_->ToolTip(Gbk(u"标签_状态")), "");
  const Text whole =
      Gbk(u"09:30 失败（获取新帖）：连不上论坛（711 解析URL地址失败!）："
          u"请检查溪岚汇域名和网络\n上次失败：09:29 失败（发送）：主机拒绝发送");
  view_->SetText(Gbk(u"标签_状态"), whole);
  view_->SetToolTip(Gbk(u"标签_状态"), whole);
  EXPECT_EQ(view_->ToolTip(Gbk(u"标签_状态")), whole);
  EXPECT_EQ(view_->GetText(Gbk(u"标签_状态")), whole);  // the text is kept whole, however cut
  view_->SetToolTip(Gbk(u"标签_状态"), Gbk(u"短"));
  EXPECT_EQ(view_->ToolTip(Gbk(u"标签_状态")), Gbk(u"短"));

  EXPECT_EQ(view_->ToolTip(Gbk(u"编辑框_群ID")), "a|b");
  view_->SetText(Gbk(u"编辑框_群ID"), "20001@chatroom|20002@chatroom|20003@chatroom");
  PumpPendingEvents();
  EXPECT_EQ(view_->ToolTip(Gbk(u"编辑框_群ID")), "20001@chatroom|20002@chatroom|20003@chatroom");
  EXPECT_EQ(view_->ToolTip(Gbk(u"编辑框_群名")), "");  // no textTip: no tooltip
  view_->SetToolTip("no such control", "x");           // ignored
  EXPECT_EQ(view_->ToolTip("no such control"), "");
}

TEST_F(WindowToolkitTest, TimerTicksThroughThePumpUntilStoppedOrDestroyed) {
  view_->StartTimer(Gbk(u"时钟1"), 20);
  // Two ticks prove that the timer repeats. At 20 ms they are due after about 40 ms, far inside
  // the five seconds allowed.
  EXPECT_TRUE(PumpUntil([&] { return events_.ticks >= 2; }));
  view_->StopTimer(Gbk(u"时钟1"));
  view_->StopTimer(Gbk(u"时钟1"));  // stopping a stopped timer does nothing
  // Delivers any tick still queued when the timer stopped, so that the count taken next is a
  // settled baseline.
  PumpPendingEvents();
  const int stopped = events_.ticks;
  // Three periods of 20 ms: a timer still running would have ticked by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  PumpPendingEvents();
  EXPECT_EQ(events_.ticks, stopped);

  view_->StartTimer(Gbk(u"时钟1"), 1);
  view_.reset();  // destroying the view stops its timers
  // events_ is still alive here, so a late tick would show up as a changed count.
  const int destroyed = events_.ticks;
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  PumpPendingEvents();
  EXPECT_EQ(events_.ticks, destroyed);
  EXPECT_EQ(events_.clicks, 0);
  EXPECT_EQ(events_.closes, 0);
}

}  // namespace
}  // namespace xlpush::ui
