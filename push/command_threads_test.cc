// The commands' thread beside a cycle's: replies admitted by the one pacer while a run sends on
// another thread, and the desk queueing onto a thread of its own. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/gbk.h"
#include "platform/task_thread.h"
#include "push/command_desk.h"
#include "push/pacer.h"
#include "push/system_services.h"

namespace xlpush {
namespace {

TEST(CommandThreadsTest, RepliesAndACyclesSendsShareThePacerAcrossThreads) {
  SystemClock clock;
  Pacer pacer(&clock, {});
  PushNumbers numbers;
  numbers.sendInterval = 0;
  numbers.randomInterval = 0;
  numbers.perMinute = 0;  // no cap of the sends to groups: the cycle's sends all go
  std::atomic<int> replies{0}, capped{0};
  std::thread cycle([&] {
    pacer.BeginRun(numbers, [] { return true; });
    for (int k = 0; k < 200; ++k)
      EXPECT_EQ(pacer.Admit(SendKind::kDelivery, "g"), PaceVerdict::kGo);
    pacer.EndRun();
  });
  std::thread commands([&] {
    for (int k = 0; k < 30; ++k) {
      const PaceVerdict verdict = pacer.AdmitReply("wxid_admin", [] { return true; });
      (verdict == PaceVerdict::kGo ? replies : capped)++;
    }
  });
  cycle.join();
  commands.join();
  EXPECT_EQ(replies.load(), Pacer::kRepliesPerMinute);
  EXPECT_EQ(capped.load(), 30 - Pacer::kRepliesPerMinute);
}

TEST(CommandThreadsTest, OffersFromTheHostsThreadRunOnTheDesksThreadInOrder) {
  TaskThread thread;
  ASSERT_TRUE(thread.Start());
  std::atomic<int> handled{0};
  std::vector<Text> sent;  // the desk's thread only, read after the join
  CommandDesk::Services s;
  s.post = [&](std::function<void()> task) { return thread.Post(std::move(task)); };
  s.administrator = [] { return Text("wxid_admin"); };
  s.pushNow = [&] {
    EXPECT_TRUE(thread.OnThread());
    ++handled;
    return Gbk(u"立即推送：完成");
  };
  s.send = [&](const Text&, const Text& text) {
    sent.push_back(text);
    return true;
  };
  CommandDesk desk(s);
  std::vector<std::thread> hosts;
  for (int h = 0; h < 3; ++h) {
    hosts.emplace_back([&] {
      for (int k = 0; k < 3; ++k) EXPECT_TRUE(desk.Offer("wxid_admin", "", Gbk(u"立即推送")));
    });
  }
  for (std::thread& h : hosts) h.join();
  thread.Post([&] { thread.RequestStop(); });
  thread.Join();
  EXPECT_EQ(handled.load(), 9);
  EXPECT_EQ(sent.size(), 9u);
}

}  // namespace
}  // namespace xlpush
