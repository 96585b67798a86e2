// The configuration file 配置.ini in the run directory: ten keys in four sections, each belonging
// to one box of the settings window, and the numbers of section 推送设置
// (settings/push_settings.h). The AppSecret is stored protected (platform/secret_protector.h); a
// plain stored value still loads and is protected by the next save.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "base/text.h"
#include "platform/window_toolkit.h"
#include "settings/listening_checks.h"
#include "settings/push_settings.h"

namespace xlpush::settings {

struct ConfigKey {
  Text section;  // GBK
  Text key;      // GBK
  Text box;      // GBK control name
};

inline constexpr size_t kConfigKeyCount = 10;
inline constexpr size_t kSecretKeyIndex = 3;  // "小程序AppSecret"
inline constexpr size_t kTailKeyIndex = 5;    // "小尾巴"
// "小程序AppID", last in the table: in a new file its key still lands after the AppSecret, in the
// section they share, and the nine older keys keep their places.
inline constexpr size_t kAppidKeyIndex = 9;

// The mini-program APPID a missing or empty "小程序AppID" loads as.
inline constexpr std::string_view kBuiltInAppid = "wx7a0b9e3f8d2c61e0";

// True for "wx" followed by 16 hexadecimal digits, the form of every mini-program's APPID.
bool LooksLikeAppid(std::string_view text);

// The ten keys in the order in which they are loaded and saved.
const std::array<ConfigKey, kConfigKeyCount>& ConfigKeys();

// The tail box takes several lines, but the file holds one line per key: a line break (CR LF, CR
// or LF) is stored as backslash and n, which the push cycle turns into a line break when it
// composes the message. TailForBox turns each backslash and n back into a line break (CR LF, as
// a multi-line box holds them).
Text TailForFile(std::string_view boxText);
Text TailForBox(std::string_view stored);

// The run directory followed by 配置.ini.
Text ConfigPath();

using ConfigValues = std::array<Text, kConfigKeyCount>;

// The ten values in key order; missing file, section or key give empty texts, except the APPID,
// which is then the built-in one (an empty APPID too). Lines that a tail with line breaks left
// under its key (written so by older versions) belong to the tail: each is joined to it with a
// backslash and n. The AppSecret comes back in plain form
// (empty when a protected value does not decrypt). *secretCut (when given) is set to whether the
// stored secret was longer than a profile read returns, so that it came back cut and could not be
// decrypted.
ConfigValues ReadConfig(const Text& path, bool* secretCut = nullptr);

// The texts the start-listening checks look at, from the file's values or from the boxes.
ListeningTexts ListeningTextsOf(const ConfigValues& values);
ListeningTexts ListeningTextsOf(const ui::WindowView& view);

// Writes the ten values in key order, protecting the AppSecret (an empty one stays empty), the
// tail as TailForFile gives it, and drops the stray lines an older tail left under its key. Every
// key is attempted; returns true only when all writes succeeded, otherwise *error (GBK)
// receives the first failure's reason. A secret that cannot be protected, or whose stored form is
// longer than a profile read returns (so it could never be read back), is not written at all:
// the file keeps the secret stored before.
bool WriteConfig(const Text& path, const ConfigValues& values, std::string* error);

// Fills the boxes from the file (when the window is created). A stored secret that comes back cut
// leaves its box empty and is reported in a message box, never silently.
void LoadSettings(ui::WindowView& view, const Text& path);

// Writes the boxes' current texts to the file, and the section 推送设置 when `numbers` is given,
// then shows "保存成功" (caption "信息：") when every write succeeded, or a message box naming the
// file and the reason when one failed. An APPID that does not look like one is saved all the
// same, and the message says so; so are boxes that would keep listening from starting
// (settings/listening_checks.h): the file keeps what the operator typed, the message lists them.
// The view is not touched once the message box is shown (the window may go while it is open).
// Afterwards the window's caption shows the APPID saved. Returns whether the save succeeded.
bool SaveSettings(ui::WindowView& view, const Text& path,
                  const PushSettingValues* numbers = nullptr);

}  // namespace xlpush::settings
