// The process-wide objects of the plug-in. Module start-up creates them in this order and unload
// releases them in the same order:
//   1. the shared ScriptJson object of the push cycle (created empty),
//   2. the HostApi object,
//   3. the PluginInfo record (empty until Qx_Info),
// together with the current information text that Qx_Info hands the host.
//
// They are plain heap objects owned here: nothing depends on the order in which the runtime runs
// static constructors, and nothing is left to run after unload.
#pragma once

#include "base/text.h"

namespace xlpush {

class HostApi;
class HostLibrary;
class ScriptJson;
struct PluginInfo;

// Module start-up: determines the run directory, then creates the objects. `library` is the
// host library HostApi calls (nullptr: the system's). Objects that already exist are kept.
void CreateProcessObjects(HostLibrary* library = nullptr);

// Unload: releases the objects in their order of creation and lets the host library go.
void ReleaseProcessObjects();

// The objects. Used before start-up (in a test binary that links the components directly), an
// accessor first creates the objects with the system's host library.
ScriptJson& SharedScriptJson();
HostApi& Host();
PluginInfo& ThePluginInfo();

// Qx_Info: fills PluginInfo, makes sure the data directory exists, and keeps the freshly built
// information text as the current one (the previous one is released). The pointer stays valid
// until the next call or unload.
const char* RefreshInfoText();

// The current information text; "" before the first Qx_Info.
const char* CurrentInfoText();

}  // namespace xlpush
