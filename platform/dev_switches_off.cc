// Development switches of a shipped build: none is read, and no variable name is compiled in.
#include "platform/dev_switches.h"

namespace xlpush::dev {

std::string RunDir() { return {}; }
std::string WeChatApiBase() { return {}; }
std::string CaBundle() { return {}; }
std::string KeyDir() { return {}; }
std::string TimerMilliseconds() { return {}; }

}  // namespace xlpush::dev
