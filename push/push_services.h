// Everything the push cycle uses, handed to it as one value: module start-up wires the real
// services (host/), tests wire fakes. The cycle reaches for no process-wide object and reads no
// environment; what it talks to is in here.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

#include "base/text.h"
#include "push/cycle_log.h"
#include "push/cycle_report.h"
#include "push/settings_reader.h"
#include "web/http_requests.h"

namespace xlpush {

class ForumClient;
class IdLedger;
class LinkService;
class OutboxFile;

// The three request operations of web/http_requests.h, behind one interface: the forum client and
// the link service speak their protocols over it.
class RequestOperations {
 public:
  virtual ~RequestOperations() = default;
  virtual Bytes ObjectRequest(const HttpObjectArgs& args) = 0;
  // Lets the window's pending events through while it works, as the real operation does.
  virtual Text TextRequest(const HttpTextArgs& args) = 0;
  virtual Bytes SimpleRequest(const HttpSimpleArgs& args) = 0;
};

// Sends one text message through the host.
class MessageSender {
 public:
  virtual ~MessageSender() = default;
  // True only when the host's reply envelope says the send succeeded; *reply (when given)
  // receives the host's message ("msg"), empty when there is none.
  virtual bool SendText(std::string_view robot, std::string_view target, std::string_view message,
                        Text* reply) = 0;
  // False when the host's API library is missing, so that no send can succeed.
  virtual bool Available() const { return true; }
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Wall-clock time in seconds since 1970; kept in files across restarts.
  virtual int64_t NowSeconds() = 0;
  // Waits about `duration`, keeping the window responsive the way a request does (its pending
  // events are handled while waiting). Asks `keepWaiting` between slices and returns false as
  // soon as it answers false; true when the whole duration passed.
  virtual bool Wait(std::chrono::milliseconds duration,
                    const std::function<bool()>& keepWaiting) = 0;
};

struct PushServices {
  ForumClient* forum = nullptr;
  LinkService* links = nullptr;
  MessageSender* sender = nullptr;  // nullptr: nothing can be sent (every send fails)
  IdLedger* ledger = nullptr;
  // The outbox file beside the ledger; nullptr: what a cycle cannot deliver is not kept.
  const OutboxFile* outbox = nullptr;
  const SettingsReader* settings = nullptr;
  Clock* clock = nullptr;
  // Local time now, for the names of damaged files kept aside; empty: the system's.
  std::function<LocalTime()> localTime{};
  // Told what the cycle did; nullptr: nobody listens.
  CycleObserver* observer = nullptr;
};

}  // namespace xlpush
