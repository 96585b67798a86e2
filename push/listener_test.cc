// The listener with fake services on its real thread: start, ticks, stops during a pause and
// during a request, a restart while a cycle is still running, the robot-logged-out rule.
#include "push/listener.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/gbk.h"
#include "push/failure_texts.h"

namespace xlpush {
namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = 10s;  // never a verdict by timing; only a bound against hanging

// What the fake cycle and presence saw, with a way to wait for a count.
struct Recorder {
  std::mutex mutex;
  std::condition_variable changed;
  int cycles = 0, away = 0, running = 0, mostAtOnce = 0;
  std::vector<Text> groups;  // the group setting each cycle read
  CycleReport awayReport;

  bool WaitFor(const std::function<bool()>& done) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, kPatience, done);
  }
  void Note(const std::function<void()>& change) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      change();
    }
    changed.notify_all();
  }
};

ListenerSettings Settings(const Text& interval = "3600") {
  return {
      {Setting::kGroups, "g1|g2"}, {Setting::kRobot, "wxid_robot"}, {Setting::kInterval, interval}};
}

class ListenerTest : public ::testing::Test {
 protected:
  // The cycle: `body` runs inside it (a pause, a request); the default returns at once.
  Listener::Services Services() {
    Listener::Services s;
    s.cycle = [this](const SettingsReader& settings) {
      rec_.Note([&] {
        rec_.mostAtOnce = std::max(rec_.mostAtOnce, ++rec_.running);
        rec_.groups.push_back(settings.Get(Setting::kGroups));
      });
      settings.ShowStatus("working");
      CycleReport report;
      report.ran = true;
      report.newPosts = 2;
      if (body_) body_(settings, &report);
      rec_.Note([&] {
        --rec_.running;
        ++rec_.cycles;
      });
      return report;
    };
    s.presence = [this](const Text& robot) {
      EXPECT_EQ(robot, "wxid_robot");
      return presence_.load();
    };
    s.robotAway = [this](const SettingsReader& settings, const CycleReport& report) {
      settings.ShowStatus(FailureText(report.failure));  // as the watch does
      rec_.Note([&] {
        ++rec_.away;
        rec_.awayReport = report;
      });
    };
    s.now = [] { return int64_t{1798000000}; };
    return s;
  }

  Recorder rec_;
  std::function<void(const SettingsReader&, CycleReport*)> body_;
  std::atomic<RobotPresence> presence_{RobotPresence::kLoggedIn};
};

TEST_F(ListenerTest, StartRunsOneCycleAtOnceTicksRunMoreAndStopEndsThem) {
  Listener listener(Services());
  EXPECT_FALSE(listener.Listening());
  ASSERT_TRUE(listener.Start(Settings(), Gbk(u"设置已保存")));
  const ListenerState started = listener.State();
  EXPECT_TRUE(started.listening);
  EXPECT_EQ(started.runs, 1);
  EXPECT_EQ(started.settings.at(Setting::kGroups), "g1|g2");
  ASSERT_TRUE(rec_.WaitFor([&] { return rec_.cycles == 1; }));
  listener.TickNow();  // a tick of the hour-long interval, now
  ASSERT_TRUE(rec_.WaitFor([&] { return rec_.cycles == 2; }));

  ListenerState state = listener.State();
  for (auto end = std::chrono::steady_clock::now() + kPatience;
       state.cycles < 2 && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(1ms);
    state = listener.State();
  }
  EXPECT_EQ(state.status, "working");
  EXPECT_EQ(state.outcome, CycleOutcomeCode::kOk);
  EXPECT_EQ(state.lastCycle, 1798000000);
  EXPECT_EQ(state.robotLoggedIn, true);
  EXPECT_EQ(state.newPosts, 2);

  listener.Stop(/*wait=*/true);
  EXPECT_FALSE(listener.Listening());
  EXPECT_TRUE(listener.State().settings.empty());
  listener.TickNow();  // nothing listens: nothing happens
  EXPECT_EQ(rec_.cycles, 2);
  EXPECT_EQ(rec_.mostAtOnce, 1);
}

TEST_F(ListenerTest, ARealIntervalTicksByItself) {
  Listener listener(Services());
  // The interval box counts seconds: one tick a second.
  ASSERT_TRUE(listener.Start(Settings("1")));
  EXPECT_TRUE(rec_.WaitFor([&] { return rec_.cycles >= 2; }));
}

TEST_F(ListenerTest, IntervalWithoutDigitsRunsOneCycleAndNeverTicks) {
  Listener listener(Services());
  ASSERT_TRUE(listener.Start(Settings("")));
  ASSERT_TRUE(rec_.WaitFor([&] { return rec_.cycles == 1; }));
  listener.TickNow();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(rec_.cycles, 1);
  EXPECT_TRUE(listener.Listening());
}

TEST_F(ListenerTest, StopDuringAPauseEndsTheCycleThereAndShowsNothingMore) {
  std::atomic<bool> pausing{false};
  body_ = [&](const SettingsReader& settings, CycleReport* report) {
    pausing = true;
    // The pause between two sends asks whether to go on, as the cycle's clock does.
    while (settings.Alive() && settings.Listening()) std::this_thread::sleep_for(1ms);
    report->stopped = true;
    settings.ShowStatus("after the stop");  // the run is gone: not shown
    EXPECT_EQ(settings.Get(Setting::kGroups), "");
  };
  Listener listener(Services());
  ASSERT_TRUE(listener.Start(Settings()));
  ASSERT_TRUE(rec_.WaitFor([&] { return pausing.load(); }));
  listener.Stop(/*wait=*/true);
  EXPECT_EQ(rec_.cycles, 1);
  EXPECT_EQ(rec_.running, 0);
  EXPECT_EQ(listener.State().status, "working");
}

TEST_F(ListenerTest, AWaitingStopReturnsOnlyAfterTheRequestInFlightReturned) {
  std::atomic<bool> inRequest{false}, returned{false};
  body_ = [&](const SettingsReader&, CycleReport*) {
    inRequest = true;
    std::this_thread::sleep_for(200ms);  // a request pays no heed to the stop
    returned = true;
  };
  Listener listener(Services());
  ASSERT_TRUE(listener.Start(Settings()));
  ASSERT_TRUE(rec_.WaitFor([&] { return inRequest.load(); }));
  listener.Stop(/*wait=*/true);
  EXPECT_TRUE(returned);                    // nothing of the listener runs after a waiting stop
  ASSERT_TRUE(listener.Start(Settings()));  // and it starts again afterwards
  EXPECT_TRUE(rec_.WaitFor([&] { return rec_.cycles == 2; }));
}

TEST_F(ListenerTest, ARestartWhileACycleRunsWaitsForItCyclesNeverOverlap) {
  std::atomic<int> calls{0};
  std::atomic<bool> release{false};
  body_ = [&](const SettingsReader&, CycleReport*) {
    if (calls++ == 0) {
      while (!release) std::this_thread::sleep_for(1ms);  // the first run's cycle is slow
    }
  };
  Listener listener(Services());
  ASSERT_TRUE(listener.Start(Settings()));
  ASSERT_TRUE(rec_.WaitFor([&] { return rec_.running == 1; }));
  listener.Stop(/*wait=*/false);  // the window's stop: returns at once
  EXPECT_FALSE(listener.Listening());
  ListenerSettings other = Settings();
  other[Setting::kGroups] = "g3";
  ASSERT_TRUE(listener.Start(other));  // returns at once too
  EXPECT_EQ(listener.State().runs, 2);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(rec_.cycles, 0);  // the second run waits for the first one's cycle
  release = true;
  ASSERT_TRUE(rec_.WaitFor([&] { return rec_.cycles == 2; }));
  EXPECT_EQ(rec_.mostAtOnce, 1);
  EXPECT_EQ(rec_.groups, (std::vector<Text>{"g1|g2", "g3"}));
}

TEST_F(ListenerTest, RobotLoggedOutHoldsTheCycleAndItsLoginLetsTheNextTickRunAtOnce) {
  presence_ = RobotPresence::kLoggedOut;
  Listener listener(Services());
  ASSERT_TRUE(listener.Start(Settings()));
  ASSERT_TRUE(rec_.WaitFor([&] { return rec_.away == 1; }));
  EXPECT_EQ(rec_.cycles, 0);  // no service asked, nothing sent
  EXPECT_TRUE(rec_.awayReport.ran);
  EXPECT_EQ(rec_.awayReport.failedStep, FailedStep::kSend);  // a failed cycle for the streak
  EXPECT_EQ(rec_.awayReport.failure.reason, FailureReason::kRobotLoggedOut);
  ListenerState state;
  for (auto end = std::chrono::steady_clock::now() + kPatience;
       state.cycles < 1 && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(1ms);
    state = listener.State();
  }
  EXPECT_EQ(GbkToUtf8(state.status), "机器人账号未登录");
  EXPECT_EQ(state.robotLoggedIn, false);
  EXPECT_EQ(state.outcome, CycleOutcomeCode::kRobotLoggedOut);

  listener.AccountEvent("wxid_somebody_else");
  presence_ = RobotPresence::kLoggedIn;
  listener.AccountEvent("wxid_robot");  // the robot is back: the hour's wait is cut short
  ASSERT_TRUE(rec_.WaitFor([&] { return rec_.cycles == 1; }));
  EXPECT_EQ(rec_.away, 1);
}

TEST_F(ListenerTest, AnUnreadableHostAnswerLetsTheCycleGoAhead) {
  presence_ = RobotPresence::kUnknown;
  Listener listener(Services());
  ASSERT_TRUE(listener.Start(Settings()));
  ASSERT_TRUE(rec_.WaitFor([&] { return rec_.cycles == 1; }));
  EXPECT_EQ(rec_.away, 0);
  listener.Stop(true);
  EXPECT_FALSE(listener.State().robotLoggedIn.has_value());
}

TEST_F(ListenerTest, EveryChangeIsToldWithTheStateThen) {
  std::mutex mutex;
  std::vector<bool> told;
  Listener::Services services = Services();
  services.changed = [&](const ListenerState& state) {
    std::lock_guard<std::mutex> lock(mutex);
    told.push_back(state.listening);
  };
  {
    Listener listener(services);
    ASSERT_TRUE(listener.Start(Settings()));
    for (auto end = std::chrono::steady_clock::now() + kPatience;
         listener.State().cycles < 1 && std::chrono::steady_clock::now() < end;) {
      std::this_thread::sleep_for(1ms);
    }
    listener.Stop(true);
  }
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(told, (std::vector<bool>{true, true, false}));  // start, the cycle, the stop
}

}  // namespace
}  // namespace xlpush
