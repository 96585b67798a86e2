#include "host/preview_for_window.h"

#include "formats/script_json.h"
#include "host/process_objects.h"
#include "platform/dev_switches.h"
#include "push/forum_client.h"
#include "push/link_service.h"
#include "push/push_numbers.h"
#include "push/system_services.h"

namespace xlpush {

PreviewRunner& PluginPreview() {
  static PreviewRunner* runner = new PreviewRunner([](const SettingsReader& settings) {
    // A script object and request operations of its own: the listener's cycle may be using the
    // process's at this very moment, on its own thread.
    ScriptJson json;
    WebRequestOperations requests;
    WebForumClient forum(&requests, &json);
    WeChatLinkService links(&requests, &json, ChooseWeChatApiBase(Text(dev::WeChatApiBase())));
    return PreviewMessage(settings, ReadPushNumbers(settings), forum, links);
  });  // never destroyed at exit: its thread ends with the listener's
  return *runner;
}

}  // namespace xlpush
