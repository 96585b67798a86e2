/*
 * Supplies the plug-in's fixed identity texts, renders a record as one JSON object and derives the
 * data directory from its name. FillPluginInfo has to run first, because the other functions take
 * the record as it stands and check no field for being empty.
 */
#include "host/plugin_info.h"

#include "formats/json_document.h"
#include "platform/files.h"
#include "platform/gbk.h"

#ifndef XL_PLUGIN_SKEY
#error "XL_PLUGIN_SKEY must be defined by the build (the CMake cache value of that name)"
#endif

namespace xlpush {
namespace {

Text CrLfAsBackslashN(Text text) {
  // The replacement is as long as the pair it replaces, so the text keeps its length, and at + 2
  // resumes just past the inserted backslash and n.
  for (size_t at = text.find("\r\n"); at != Text::npos; at = text.find("\r\n", at + 2)) {
    text.replace(at, 2, "\\n");
  }
  return text;
}

}  // namespace

void FillPluginInfo(PluginInfo* info) {
  const Text title = Gbk(u"溪岚汇社群推送");
  info->name = title;
  info->version = "2.0.1";
  info->author = title;
  info->description = title;
  info->skey = XL_PLUGIN_SKEY;
  info->sdk = "S1";
}

Text InfoText(const PluginInfo& info) {
  JsonDocument doc;
  doc.Load();
  doc.SetText("name", info.name);
  doc.SetText("author", info.author);
  doc.SetText("description", CrLfAsBackslashN(info.description));
  doc.SetText("version", info.version);
  doc.SetText("skey", info.skey);
  doc.SetText("sdk", info.sdk);
  return doc.ToText();
}

Text DataDirectory(const Text& run_dir, const PluginInfo& info) {
  return files::JoinPath(files::JoinPath(files::JoinPath(run_dir, "data"), "plugin"), info.name);
}

void EnsureDataDirectory(const Text& run_dir, const PluginInfo& info) {
  const Text dir = DataDirectory(run_dir, info);
  if (!files::Exists(dir)) files::CreateDirectory(dir);
}

}  // namespace xlpush
