// Development switches: settings that tests and the development host pass by environment (a run
// directory, the WeChat server API base, an extra CA bundle, the key directory, a timer period).
// They are the one place where the plug-in reads its environment, so that a shipped build can leave
// them out.
#pragma once

#include <string>

namespace xlpush::dev {
// Development switches read from the environment. Only development builds (build setting
// XL_DEV_SWITCHES=ON) read them; in other builds each returns the empty text and the variable's
// name is not in the binary.
std::string RunDir();         // XLPUSH_RUN_DIR (UTF-8 path)
std::string WeChatApiBase();  // XLPUSH_WECHAT_API_BASE
std::string CaBundle();       // XLPUSH_CA_BUNDLE (UTF-8 path)
std::string KeyDir();         // XLPUSH_KEY_DIR (UTF-8 path)
// XLPUSH_TIMER_MS: the listening timer ticks every that many milliseconds whatever the interval
// box says (the box must still hold a valid interval), so that tests can run cycles back to back.
std::string TimerMilliseconds();
}  // namespace xlpush::dev
