// The settings window's form: its controls by name, kind, text, position and size.
#pragma once

#include <string_view>

#include "platform/window_toolkit.h"

namespace xlpush::settings {

// The form as it is loaded: empty caption, white background, the controls in form order.
const ui::FormSpec& SettingsForm();

// The caption set at creation: the form's caption followed by "APPID：" and the APPID box's text.
Text CaptionFor(std::string_view form_caption, std::string_view appid);

}  // namespace xlpush::settings
