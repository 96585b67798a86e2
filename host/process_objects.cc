#include "host/process_objects.h"

#include <memory>

#include "formats/script_json.h"
#include "host/host_api.h"
#include "host/plugin_info.h"
#include "platform/files.h"
#include "platform/host_library.h"

namespace xlpush {
namespace {

ScriptJson* g_script_json = nullptr;
HostApi* g_host = nullptr;
PluginInfo* g_info = nullptr;
Text* g_info_text = nullptr;

void EnsureCreated() {
  if (g_script_json == nullptr || g_host == nullptr || g_info == nullptr) CreateProcessObjects();
}

}  // namespace

void CreateProcessObjects(HostLibrary* library) {
  files::RunDirectory();  // determined once, now, before anything else needs it
  if (g_script_json == nullptr) g_script_json = new ScriptJson();
  if (g_host == nullptr) g_host = new HostApi(library);
  if (g_info == nullptr) g_info = new PluginInfo();
}

void ReleaseProcessObjects() {
  delete g_script_json;
  g_script_json = nullptr;
  delete g_host;
  g_host = nullptr;
  delete g_info;
  g_info = nullptr;
  delete g_info_text;
  g_info_text = nullptr;
  ReleaseSystemHostLibrary();
}

ScriptJson& SharedScriptJson() {
  EnsureCreated();
  return *g_script_json;
}

HostApi& Host() {
  EnsureCreated();
  return *g_host;
}

PluginInfo& ThePluginInfo() {
  EnsureCreated();
  return *g_info;
}

const char* RefreshInfoText() {
  PluginInfo& info = ThePluginInfo();
  FillPluginInfo(&info);
  const Text run_dir = files::RunDirectory();
  EnsureDataDirectory(run_dir, info);
  auto fresh = std::make_unique<Text>(InfoText(info));
  delete g_info_text;
  g_info_text = fresh.release();
  return g_info_text->c_str();
}

const char* CurrentInfoText() { return g_info_text != nullptr ? g_info_text->c_str() : ""; }

}  // namespace xlpush
