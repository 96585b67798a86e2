// The listener's thread facility: order of tasks, the timer, stops that end waits at once.
#include "platform/task_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <vector>

namespace xlpush {
namespace {

using namespace std::chrono_literals;

// Generous: a loaded machine (or Wine) may be slow, and these never decide a test by timing.
constexpr auto kPatience = 10s;

TEST(TaskThreadTest, TasksFromManyThreadsRunOnItOneAtATimeInTheirOrder) {
  TaskThread thread;
  ASSERT_TRUE(thread.Start());
  std::vector<int> seen;  // only the task thread touches it until the last task has run
  std::atomic<bool> wrongThread{false};
  std::vector<std::thread> posters;
  for (int p = 0; p < 4; ++p) {
    posters.emplace_back([&, p] {
      for (int i = 0; i < 100; ++i) {
        thread.Post([&, value = p * 1000 + i] {
          if (!thread.OnThread()) wrongThread = true;
          seen.push_back(value);
        });
      }
    });
  }
  for (std::thread& t : posters) t.join();
  std::promise<void> done;
  thread.Post([&] { done.set_value(); });
  ASSERT_EQ(done.get_future().wait_for(kPatience), std::future_status::ready);
  EXPECT_FALSE(wrongThread);
  ASSERT_EQ(seen.size(), 400u);
  std::vector<int> last(4, -1);  // each poster's tasks in the order it posted them
  for (const int value : seen) {
    EXPECT_GT(value % 1000, last[value / 1000]);
    last[value / 1000] = value % 1000;
  }
  EXPECT_FALSE(thread.OnThread());
}

TEST(TaskThreadTest, TimerTicksUntilStoppedAndTickNowDoesNotWaitForThePeriod) {
  TaskThread thread;
  ASSERT_TRUE(thread.Start());
  std::atomic<int> ticks{0};
  thread.SetTimer(5ms, [&] { ++ticks; });
  for (auto end = std::chrono::steady_clock::now() + kPatience;
       ticks < 3 && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_GE(ticks, 3);
  thread.SetTimer(0ms, nullptr);
  std::promise<void> flushed;  // a task after the change: no tick is running any more
  thread.Post([&] { flushed.set_value(); });
  flushed.get_future().wait();
  const int stopped = ticks;
  thread.TickNow();  // no timer: nothing
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(ticks, stopped);

  // An hour's period: only TickNow makes it tick.
  std::promise<void> ticked;
  std::atomic<int> hourly{0};
  thread.SetTimer(std::chrono::hours(1), [&] {
    if (hourly++ == 0) ticked.set_value();
  });
  thread.TickNow();
  ASSERT_EQ(ticked.get_future().wait_for(kPatience), std::future_status::ready);
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(hourly, 1);
}

TEST(TaskThreadTest, StopEndsAWaitAtOnceDropsQueuedTasksAndRefusesNewOnes) {
  TaskThread thread;
  ASSERT_TRUE(thread.Start());
  std::promise<void> waiting;
  std::atomic<int> sleepAnswer{-1};
  std::atomic<bool> queuedRan{false};
  thread.Post([&] {
    waiting.set_value();
    sleepAnswer = thread.Sleep(std::chrono::hours(1)) ? 1 : 0;
    thread.Join();  // the thread cannot wait for itself: returns at once
  });
  thread.Post([&] { queuedRan = true; });
  waiting.get_future().wait();
  const auto before = std::chrono::steady_clock::now();
  thread.RequestStop();
  thread.Join();
  EXPECT_LT(std::chrono::steady_clock::now() - before, kPatience);
  EXPECT_EQ(sleepAnswer, 0);
  EXPECT_FALSE(queuedRan);
  EXPECT_FALSE(thread.Running());
  EXPECT_FALSE(thread.Post([] {}));
  EXPECT_FALSE(thread.Sleep(1h));  // after a stop, waits end at once (any thread)
  thread.Join();                   // twice is fine
}

TEST(TaskThreadTest, DestructionStopsAndJoins) {
  std::atomic<bool> ended{false};
  {
    TaskThread thread;
    ASSERT_TRUE(thread.Start());
    EXPECT_TRUE(thread.Running());
    std::promise<void> started;
    thread.Post([&] {
      started.set_value();
      thread.Sleep(std::chrono::hours(1));
      ended = true;
    });
    started.get_future().wait();
  }
  EXPECT_TRUE(ended);
}

TEST(TaskThreadTest, NeverStartedJoinsAndDestroysQuietly) {
  TaskThread thread;
  EXPECT_FALSE(thread.Running());
  thread.Join();
  thread.RequestStop();
  EXPECT_FALSE(thread.Start());  // a stopped thread is not started any more
}

}  // namespace
}  // namespace xlpush
