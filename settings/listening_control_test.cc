#include "settings/listening_control.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/gbk.h"
#include "settings/control_names.h"
#include "settings/fake_window_view.h"
#include "settings/settings_form.h"

namespace xlpush {
namespace {

using ui::FakeWindowView;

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

TEST(IntervalMillisecondsTest, LowThirtyTwoBitsOfTheProduct) {
  EXPECT_EQ(IntervalMilliseconds(30), 30000);
  EXPECT_EQ(IntervalMilliseconds(0), 0);
  EXPECT_EQ(IntervalMilliseconds(-3), -3000);
  EXPECT_EQ(IntervalMilliseconds(2147483), 2147483000);
  EXPECT_EQ(IntervalMilliseconds(2147484), -2147483296);  // 2147484000 - 2^32
  EXPECT_EQ(IntervalMilliseconds(4294968), 704);          // 4294968000 - 2^32
  EXPECT_EQ(IntervalMilliseconds(2147483647), -1000);     // 2147483647000 mod 2^32
}

TEST(FormTimerTest, SameIntervalChangesNothingNewOneRestarts) {
  FakeWindowView::Record record;
  ui::FormSpec form;
  FakeWindowView view(form, nullptr, &record);
  FormTimer timer(&view, "t");
  timer.SetInterval(0);
  timer.SetInterval(-5);
  timer.SetInterval(500);
  timer.SetInterval(500);
  timer.SetInterval(700);
  timer.SetInterval(-1);
  timer.SetInterval(0);
  EXPECT_EQ(record.calls, (std::vector<std::string>{"start t 500", "start t 700", "stop t"}));
  EXPECT_EQ(timer.Interval(), 0);
}

class ListeningTest : public ::testing::Test {
 protected:
  struct Boxes final : SettingsReader {
    explicit Boxes(ui::WindowView* v) : view(v) {}
    bool Alive() const override { return view != nullptr; }
    Text Get(Setting setting) const override {
      return view ? view->GetText(controls::BoxOf(setting)) : Text();
    }
    ui::WindowView* view;
  };

  void SetUp() override {
    view_ = std::make_unique<FakeWindowView>(settings::SettingsForm(), nullptr, &record_);
    boxes_ = std::make_shared<Boxes>(view_.get());
    control_ =
        std::make_shared<ListeningControl>(view_.get(), boxes_, [this](const SettingsReader& b) {
          ++cycles_;
          seen_groups_.push_back(b.Get(Setting::kGroups));
          if (during_cycle_) during_cycle_();
        });
  }
  Text Button() const { return view_->GetText(controls::ListenButton()); }

  FakeWindowView::Record record_;
  std::unique_ptr<FakeWindowView> view_;
  std::shared_ptr<Boxes> boxes_;
  std::shared_ptr<ListeningControl> control_;
  int cycles_ = 0;
  std::vector<Text> seen_groups_;
  std::function<void()> during_cycle_;
};

TEST_F(ListeningTest, StartLocksInOrderSetsTimerThenRunsOneCycle) {
  view_->SetText(controls::IntervalBox(), "30");
  during_cycle_ = [this] {
    // The timer is set before the first cycle runs, so the first tick is due 30 s after the click.
    EXPECT_EQ(record_.running[controls::PushTimer()], 30000u);
    EXPECT_EQ(Button(), Gbk(u"停止监听"));
  };
  control_->OnButtonClicked();
  EXPECT_EQ(cycles_, 1);
  std::vector<std::string> expected;
  for (const Text& box : controls::LockedBoxes()) expected.push_back("disable " + box);
  expected.push_back("start " + controls::PushTimer() + " 30000");
  EXPECT_EQ(record_.calls, expected);
  // The APPID box is locked last (it goes into the token request); saving stays possible.
  ASSERT_EQ(record_.calls.size(), 11u);
  EXPECT_EQ(record_.calls[9], "disable " + controls::AppidBox());
  EXPECT_FALSE(view_->IsEnabled(controls::AppidBox()));
  EXPECT_TRUE(view_->IsEnabled(controls::SaveButton()));

  control_->OnTimerTick();
  control_->OnTimerTick();
  EXPECT_EQ(cycles_, 3);

  record_.calls.clear();
  control_->OnButtonClicked();
  EXPECT_EQ(Button(), Gbk(u"开始监听"));
  expected.clear();
  for (const Text& box : controls::LockedBoxes()) expected.push_back("enable " + box);
  expected.push_back("stop " + controls::PushTimer());
  EXPECT_EQ(record_.calls, expected);
  EXPECT_EQ(record_.calls[9], "enable " + controls::AppidBox());
  EXPECT_EQ(cycles_, 3);
}

TEST_F(ListeningTest, IntervalWithoutDigitsStillStartsButNeverTicks) {
  for (const char16_t* text : {u"", u"-4", u"3000000"}) {  // 3000000 s comes out negative
    view_->SetText(controls::IntervalBox(), Gbk(text));
    control_->OnButtonClicked();
    EXPECT_EQ(Button(), Gbk(u"停止监听"));
    EXPECT_TRUE(record_.running.empty());
    control_->OnButtonClicked();
  }
  EXPECT_EQ(cycles_, 3);
}

TEST_F(ListeningTest, OtherCaptionDoesNothing) {
  view_->SetText(controls::ListenButton(), "x");
  control_->OnButtonClicked();
  EXPECT_EQ(cycles_, 0);
  EXPECT_TRUE(record_.calls.empty());
}

TEST_F(ListeningTest, StopEditStartUsesNewTexts) {
  view_->SetText(controls::GroupBox(), "g1");
  control_->OnButtonClicked();
  control_->OnButtonClicked();
  view_->SetText(controls::GroupBox(), "g1|g2");
  control_->OnButtonClicked();
  EXPECT_EQ(seen_groups_, (std::vector<Text>{"g1", "g1|g2"}));
}

TEST_F(ListeningTest, TicksAndClicksDuringACycleAreHandled) {
  view_->SetText(controls::IntervalBox(), "1");
  int depth = 0, asked = 0;
  during_cycle_ = [&] {
    // The cycle runner behind the control drops a cycle asked for during one.
    if (depth > 0) {
      ++asked;
      return;
    }
    ++depth;
    // Events handled while the cycle waits: ticks still ask, clicks still stop and start.
    control_->OnTimerTick();
    control_->OnButtonClicked();
    EXPECT_EQ(Button(), Gbk(u"开始监听"));
    control_->OnButtonClicked();
    EXPECT_EQ(Button(), Gbk(u"停止监听"));
    --depth;
  };
  control_->OnButtonClicked();
  EXPECT_EQ(asked, 2);  // the tick and the second start
  during_cycle_ = nullptr;
  control_->OnTimerTick();
  EXPECT_EQ(cycles_, 4);
}

TEST_F(ListeningTest, FaultInCycleDoesNotWedgeTheControl) {
  during_cycle_ = [] { throw std::runtime_error("fault"); };
  EXPECT_THROW(control_->OnButtonClicked(), std::runtime_error);
  during_cycle_ = nullptr;
  control_->OnTimerTick();
  EXPECT_EQ(cycles_, 2);
}

TEST_F(ListeningTest, WindowGoneDuringCycle) {
  during_cycle_ = [this] {
    // The window is destroyed while the cycle waits; the window drops its reference too.
    boxes_->view = nullptr;
    control_->Detach();
    view_.reset();
    control_.reset();
  };
  std::shared_ptr<ListeningControl> keep = control_;
  std::weak_ptr<ListeningControl> weak = control_;
  keep.reset();
  control_->OnButtonClicked();  // control_ is reset inside; the running call keeps it alive
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(cycles_, 1);
}

}  // namespace
}  // namespace xlpush
