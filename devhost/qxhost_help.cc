// What `qxhost --help` and `qxhost COMMAND --help` print. A command missing here still runs; its
// help then says only that it has no description yet.
#include <string_view>

#include "devhost/qxhost.h"

namespace xlpush::devhost {
namespace {

struct CommandHelpText {
  const char* name;
  const char* text;
};

constexpr CommandHelpText kHelp[] = {
    {"info",
     "usage: qxhost info\n"
     "  Calls Qx_Info and prints the plug-in's information record (UTF-8, or GBK with\n"
     "  --raw).\n"},
    {"lifecycle",
     "usage: qxhost lifecycle\n"
     "  Calls Qx_EventPluginIns, Qx_EventEnable, Qx_EventDisable and\n"
     "  Qx_EventUninstall in that order and prints each answer.\n"},
    {"event",
     "usage: qxhost event [--null] KIND FILE|-\n"
     "  Calls Qx_Event<KIND> with the file's bytes (\"-\": standard input) as its\n"
     "  payload and prints the answer; --null passes null pointers instead.\n"
     "  kinds: GroupMsg SendMsg FriendReq WeChat Transfer QrcPay GroupReq Recall\n"},
    {"run",
     "usage: qxhost run [ACTION]... [--seconds N] [--screenshot FILE]\n"
     "  Opens the settings window with Qx_Set and drives it as an operator would.\n"
     "  Actions, done in order:\n"
     "    --set CONTROL=TEXT      types TEXT into the box named CONTROL (e.g. 编辑框_群名=g1)\n"
     "    --click CONTROL         clicks the button named CONTROL (按钮1 保存, 按钮2 开始监听)\n"
     "    --wait N                runs the event loop for N seconds (fractions allowed)\n"
     "    --until FILE            runs the event loop until FILE exists\n"
     "    --until-cycles N        runs the event loop until N cycles of the plug-in ended\n"
     "    --dump                  prints the window's caption and every control's state\n"
     "    --close                 closes the window with its close button\n"
     "    --disable               calls Qx_EventDisable\n"
     "    --open                  calls Qx_Set again\n"
     "    --answer yes|no|cancel  how later questions (是/否/取消) are answered; 取消 until then\n"
     "  Then:\n"
     "    --seconds N             runs the event loop N seconds after the actions\n"
     "    --screenshot FILE       saves the window as a PNG (GTK only)\n"
     "  Message boxes are answered with OK and printed as message caption=\"...\" text=\"...\";\n"
     "  questions are printed as question ... answer=是. A disabled control is not operated\n"
     "  and makes the exit status 1. At the end Qx_EventDisable is called, as a host does\n"
     "  before it unloads a plug-in.\n"},
    {"serve",
     "usage: qxhost serve [--seconds N] [--until FILE] [ACTION AT]...\n"
     "  The host's lifecycle without the window: Qx_Info, Qx_EventEnable, N seconds (or\n"
     "  until FILE exists), Qx_EventDisable (timed). A second serve on the same run\n"
     "  directory is a host restart. Timed actions, at T seconds after the enable:\n"
     "    --login-at T WXID       WXID logs in: added to QXHOST_WECHAT_ACCOUNTS, and\n"
     "                            Qx_EventWeChat tells the plug-in\n"
     "    --logout-at T WXID      WXID logs out, the same way\n"
     "    --event-at T KIND FILE  calls Qx_Event<KIND> with the file's bytes\n"},
};

}  // namespace

const char* CommandHelp(std::string_view command) {
  for (const CommandHelpText& h : kHelp) {
    if (command == h.name) return h.text;
  }
  return nullptr;
}

}  // namespace xlpush::devhost
