// Development switches from the process environment (development builds only).
#include <cstdlib>

#include "platform/dev_switches.h"

namespace xlpush::dev {
namespace {

std::string Read(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

std::string RunDir() { return Read("XLPUSH_RUN_DIR"); }
std::string WeChatApiBase() { return Read("XLPUSH_WECHAT_API_BASE"); }
std::string CaBundle() { return Read("XLPUSH_CA_BUNDLE"); }
std::string KeyDir() { return Read("XLPUSH_KEY_DIR"); }
std::string TimerMilliseconds() { return Read("XLPUSH_TIMER_MS"); }

}  // namespace xlpush::dev
