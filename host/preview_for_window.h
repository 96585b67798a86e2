// The settings window's preview (push/preview_runner.h) wired to the forum and WeChat's server API.
// Its thread is joined with the listener's (StopListeningAndWait), never at unload.
#pragma once

#include "push/preview_runner.h"

namespace xlpush {

PreviewRunner& PluginPreview();

}  // namespace xlpush
