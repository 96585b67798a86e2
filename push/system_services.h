// The real request operations and clock of the push cycle, as module start-up wires them.
#pragma once

#include "push/push_services.h"

namespace xlpush {

// The three request operations of web/http_requests.h, called as they are.
class WebRequestOperations final : public RequestOperations {
 public:
  Bytes ObjectRequest(const HttpObjectArgs& args) override;
  Text TextRequest(const HttpTextArgs& args) override;
  Bytes SimpleRequest(const HttpSimpleArgs& args) override;
};

// The system's clock. Wait hands control to the window's pending events (platform/event_pump.h)
// every few milliseconds, so clicks, ticks and the window's destruction are handled while it
// waits.
class SystemClock final : public Clock {
 public:
  int64_t NowSeconds() override;
  bool Wait(std::chrono::milliseconds duration, const std::function<bool()>& keepWaiting) override;
};

}  // namespace xlpush
