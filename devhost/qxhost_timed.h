// Timed actions of qxhost (serve and run): what the host tells the plug-in at a given second.
//   --login-at T WXID       WXID becomes a logged-in account (added to the file named by
//                           QXHOST_WECHAT_ACCOUNTS, which the stand-in's Api_GetWeChatList answers
//                           from) and Qx_EventWeChat tells the plug-in: {"type":1,"wxid":WXID,...}
//   --logout-at T WXID      WXID leaves that file, and Qx_EventWeChat says {"type":0,...}
//   --event-at T KIND FILE  calls Qx_Event<KIND> with the file's bytes (as `qxhost event`), e.g.
//                           `--event-at 5 GroupMsg admin_pause.json` for a received message
// Each prints one line with the answer and how long the export took:
// "Qx_EventGroupMsg(admin_pause.json) = 1 in 0.000 s".
#pragma once

#include <string>
#include <vector>

#include "devhost/qxhost.h"

namespace xlpush::devhost {

struct TimedAction {
  double at = 0;     // seconds from the start of the run
  std::string kind;  // "login", "logout", "event"
  std::string wxid, event, file;
};

// When argv[*i] begins a timed action with all its values, appends it, moves *i to its last value
// and returns true; otherwise false (*i unchanged).
bool ParseTimedAction(int argc, char** argv, int* i, std::vector<TimedAction>* actions);

// Sorts the actions by time (the order given kept among equal times).
void SortTimedActions(std::vector<TimedAction>* actions);

// Calls the export the action names (and for a login or logout, edits the accounts file first).
void PerformTimedAction(const Host& host, const TimedAction& action);

}  // namespace xlpush::devhost
