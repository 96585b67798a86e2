// The plug-in's listener (push/listener.h) wired to the process's services, and what the host's
// exports do with it:
//   Qx_EventEnable     resumes listening when 配置.ini says 监听中 = 1 and 自动监听 is not 0, with
//                      the saved settings and without any window ("自动恢复监听");
//   Qx_EventDisable,   stop listening and wait for the listener's thread, so that nothing of the
//   Qx_EventUninstall  plug-in runs once they return (the window's preview included). They leave
//   监听中 as it is: a restart resumes. Qx_EventWeChat     an account event for the robot while it
//   is logged out: the next tick at once.
// The waiting stop takes as long as the request in flight at that moment still needs (bounded
// by the request timeouts: 15 s for a post or a token, 30 s for the list, idle time without a
// byte from the server); a cycle pausing between sends ends within 10 ms.
#pragma once

#include <string_view>

#include "host/host_events.h"
#include "push/listener.h"
#include "settings/listening_control.h"

namespace xlpush {

// The process's listener and the window's way to it.
Listener& PluginListener();
ListenerLink PluginListenerLink();

void ResumeListening();
void StopListeningAndWait();
void OnAccountEvent(const WeChatEvent& event);
// A received message: the administrator's command, when it is one, is queued (never waited for).
void OnMessageEvent(const MsgEvent& event);

}  // namespace xlpush
