// The administrator's commands, acted on: what each of the five does and what the robot answers.
// The desk is handed a received message (Offer, on the host's thread: it only parses and queues)
// and acts on it on a thread of its own (the `post` service), never on the host's thread, since
// the administrator's lookup, the 配置.ini read, a cycle and the reply's send all take time.
//
// Who may command: only the administrator (the wxid the administrator box resolves to, as for
// the alert), only in a private chat, and only while 远程命令 is not 0. Anyone else's command word
// gets no reply and changes nothing; it is noted in the log at most once an hour per sender.
// Every reply goes through the one pacer (AdmitReply: the send interval, at most 10 a minute) and
// has the AppSecret and the token masked out.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "push/admin_commands.h"
#include "push/pacer.h"

namespace xlpush {

// What 推送状态 reports, gathered by whoever owns the listener. Texts are GBK.
struct StatusFacts {
  bool listening = false;
  Text since;       // "YYYY-MM-DD HH:MM:SS" of the start (or the stop); empty: not known
  Text lastCycle;   // the end of the last cycle, as above; empty: none yet
  Text lastStatus;  // the status line the last cycle left
  std::optional<int64_t> nextCycleIn;  // seconds to the next tick; empty: no ticks
  int pushedToday = 0;
  int waiting = 0;          // deliveries waiting in the outbox
  std::optional<int> held;  // posts held back; empty: not kept by this build
  int streak = 0;           // failed cycles in a row
  std::optional<bool> robotLoggedIn;
  Text groups;         // the groups of the box with their names (NamedGroupsText)
  Text missingGroups;  // MissingGroupsText of the last check
};

// The reply to 推送状态 (GBK), one fact a line.
Text StatusReply(const StatusFacts& facts);

class CommandDesk {
 public:
  struct Services {
    // Runs a task on the desk's thread, in order; false when it cannot be queued.
    std::function<bool(std::function<void()> task)> post;
    // 远程命令 as the saved settings have it (0 turns commands off).
    std::function<bool()> enabled;
    // The wxid the administrator box resolves to; empty when it names nobody who can be found.
    std::function<Text()> administrator;
    std::function<StatusFacts()> status;
    // Each command's effect; each returns the text of its reply (GBK).
    std::function<Text()> pause;    // stop listening as 停止监听, the listening state: stopped
    std::function<Text()> resume;   // start with the saved settings; after the first cycle
    std::function<Text()> pushNow;  // one cycle now when listening
    // The reply, once the pacer admitted it; true when the host took it.
    std::function<bool(const Text& target, const Text& text)> send;
    // Texts to keep out of every reply (the AppSecret, the token).
    std::function<std::vector<Text>()> secrets;
    std::function<void(const Text& line)> log;
    std::function<int64_t()> now;  // seconds, for the note of strangers
    Pacer* pacer = nullptr;        // the one pacer; nullptr: replies are not paced
    // Whether a reply waiting for its slot may still go (the plug-in not being disabled).
    std::function<bool()> keepWaiting;
  };

  explicit CommandDesk(Services services) : services_(std::move(services)) {}

  // A received message (the host's event, on its thread): queues it when its text is a command
  // word and the chat is private; returns at once. True when queued.
  bool Offer(std::string_view fromWxid, std::string_view finalFromWxid, std::string_view msg);

  // On the desk's thread: the command `command` from `sender`.
  void Handle(AdminCommand command, const Text& sender);

 private:
  void Reply(const Text& target, const Text& text);

  Services services_;
  std::mutex mutex_;  // guards strangers_
  StrangerNotes strangers_;
};

}  // namespace xlpush
