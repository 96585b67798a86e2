// The plug-in information record that Qx_Info fills and answers as JSON text.
#pragma once

#include "base/text.h"

namespace xlpush {

// Six GBK texts; all empty until Qx_Info fills them.
struct PluginInfo {
  Text name, version, author, description, skey, sdk;
};

// Sets all six fields to the plug-in's values, replacing what they held. The key comes from the
// build setting XL_PLUGIN_SKEY.
void FillPluginInfo(PluginInfo* info);

// The information text: one line of compact JSON with the string members "name", "author",
// "description" (each CR LF replaced by backslash n), "version", "skey" and "sdk" in that order.
Text InfoText(const PluginInfo& info);

// run_dir + "/data/plugin/" + name (with the platform's separator).
Text DataDirectory(const Text& run_dir, const PluginInfo& info);

// Creates the data directory when nothing of that name exists. Its parent is never created, and a
// failed creation is ignored.
void EnsureDataDirectory(const Text& run_dir, const PluginInfo& info);

}  // namespace xlpush
