#include "settings/config_file.h"

#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/profile_file.h"
#include "platform/profile_text.h"
#include "platform/secret_protector.h"
#include "settings/control_names.h"
#include "settings/settings_form.h"

namespace xlpush::settings {

// Row positions are part of the contract: kSecretKeyIndex (3) and kAppidKeyIndex (9) point into
// this order, so moving a row means changing them too. AppIdBox and AppidBox are different boxes.
// The array is built on first use and never destroyed, so the returned reference stays valid
// during shutdown.
const std::array<ConfigKey, kConfigKeyCount>& ConfigKeys() {
  static const auto* keys = new std::array<ConfigKey, kConfigKeyCount>{{
      {Gbk(u"溪岚汇配置"), Gbk(u"溪岚汇域名"), controls::DomainBox()},
      {Gbk(u"溪岚汇配置"), Gbk(u"溪岚汇版本号"), controls::VersionBox()},
      {Gbk(u"溪岚汇配置"), Gbk(u"溪岚汇应用ID"), controls::AppIdBox()},
      {Gbk(u"小程序配置"), Gbk(u"小程序AppSecret"), controls::SecretBox()},
      {Gbk(u"微信群配置"), Gbk(u"圈子群ID"), controls::GroupBox()},
      {Gbk(u"其他配置"), Gbk(u"小尾巴"), controls::TailBox()},
      {Gbk(u"其他配置"), Gbk(u"机器人id"), controls::RobotBox()},
      {Gbk(u"其他配置"), Gbk(u"监听时间"), controls::IntervalBox()},
      {Gbk(u"其他配置"), Gbk(u"审核管理员"), controls::AdminBox()},
      {Gbk(u"小程序配置"), Gbk(u"小程序AppID"), controls::AppidBox()},
  }};
  return *keys;
}

bool LooksLikeAppid(std::string_view text) {
  // Checking the length first keeps both substr calls in range. The prefix must be lower case,
  // while the 16 digits after it may be either case.
  if (text.size() != 18 || text.substr(0, 2) != "wx") return false;
  for (const char c : text.substr(2)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

Text TailForFile(std::string_view boxText) {
  Text out;
  out.reserve(boxText.size());
  for (size_t i = 0; i < boxText.size(); ++i) {
    const char c = boxText[i];
    if (c == '\r' || c == '\n') {
      out += "\\n";
      if (c == '\r' && i + 1 < boxText.size() && boxText[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

Text TailForBox(std::string_view stored) {
  Text out;
  out.reserve(stored.size());
  for (size_t i = 0; i < stored.size(); ++i) {
    const auto c = static_cast<unsigned char>(stored[i]);
    if (c == '\\' && i + 1 < stored.size() && stored[i + 1] == 'n') {
      out += "\r\n";
      ++i;
    } else {
      out += stored[i];
      // A double-byte character's trail byte may be a backslash (0x5C): never read it as one.
      if (c >= 0x81 && c <= 0xFE && i + 1 < stored.size()) out += stored[++i];
    }
  }
  return out;
}

namespace {

// The lines an older tail with line breaks left under its key.
std::vector<std::string> StrayTailLines(const Text& path) {
  Bytes content;
  if (!files::ReadWholeFile(path, &content)) return {};
  const ConfigKey& k = ConfigKeys()[kTailKeyIndex];
  return profile::LinesAfterKey(profile::ContentAsGbk(content), k.section, k.key);
}

bool DropStrayTailLines(const Text& path, std::string* error) {
  if (StrayTailLines(path).empty()) return true;
  Bytes content;
  if (!files::ReadWholeFile(path, &content)) return true;
  const ConfigKey& k = ConfigKeys()[kTailKeyIndex];
  return files::RewriteFile(
      path, profile::WithoutLinesAfterKey(profile::ContentAsGbk(content), k.section, k.key), error);
}

}  // namespace

Text ConfigPath() { return files::JoinPath(files::RunDirectory(), Gbk(u"配置.ini")); }

ConfigValues ReadConfig(const Text& path, bool* secretCut) {
  ConfigValues values;
  if (secretCut) *secretCut = false;
  for (size_t i = 0; i < kConfigKeyCount; ++i) {
    const ConfigKey& k = ConfigKeys()[i];
    values[i] = profile::ReadProfileString(path, k.section, k.key);
    if (i == kAppidKeyIndex && values[i].empty()) values[i] = Text(kBuiltInAppid);
    if (i == kTailKeyIndex) {
      for (const std::string& line : StrayTailLines(path)) values[i] += "\\n" + line;
    }
    if (i != kSecretKeyIndex) continue;
    // A read returns at most kMaxValueBytes: a stored form of that length may have been longer.
    const bool maybeCut =
        values[i].size() >= profile::kMaxValueBytes && secrets::IsProtected(values[i]);
    bool ok = true;
    values[i] = secrets::UnprotectSecret(values[i], &ok);
    if (secretCut && maybeCut && !ok) *secretCut = true;
  }
  return values;
}

bool WriteConfig(const Text& path, const ConfigValues& values, std::string* error) {
  bool all = true;
  auto failed = [&](const std::string& reason) {
    if (all && error) *error = reason;
    all = false;
  };
  for (size_t i = 0; i < kConfigKeyCount; ++i) {
    const ConfigKey& k = ConfigKeys()[i];
    Text value = i == kTailKeyIndex ? TailForFile(values[i]) : values[i];
    if (i == kSecretKeyIndex && !value.empty()) {
      std::string reason;
      Text stored;
      if (!secrets::ProtectSecret(value, &stored, &reason)) {
        failed(Gbk(u"AppSecret 无法加密：") + reason);
        continue;
      }
      if (stored.size() > profile::kMaxValueBytes) {
        failed(Gbk(u"AppSecret 过长：加密后 ") + std::to_string(stored.size()) +
               Gbk(u" 字节，超过可读回的 ") + std::to_string(profile::kMaxValueBytes) +
               Gbk(u" 字节"));
        continue;
      }
      value = std::move(stored);
    }
    std::string reason;
    if (!profile::WriteProfileString(path, k.section, k.key, value, &reason)) {
      failed(path + Gbk(u"：") + reason);
    }
  }
  if (std::string reason; !DropStrayTailLines(path, &reason)) failed(path + Gbk(u"：") + reason);
  return all;
}

ListeningTexts ListeningTextsOf(const ConfigValues& values) {
  return {.forumDomain = values[0],
          .groups = values[4],
          .robot = values[6],
          .secret = values[kSecretKeyIndex],
          .interval = values[7]};
}

ListeningTexts ListeningTextsOf(const ui::WindowView& view) {
  return {.forumDomain = view.GetText(controls::DomainBox()),
          .groups = view.GetText(controls::GroupBox()),
          .robot = view.GetText(controls::RobotBox()),
          .secret = view.GetText(controls::SecretBox()),
          .interval = view.GetText(controls::IntervalBox())};
}

void LoadSettings(ui::WindowView& view, const Text& path) {
  bool secretCut = false;
  const ConfigValues values = ReadConfig(path, &secretCut);
  for (size_t i = 0; i < kConfigKeyCount; ++i) {
    view.SetText(ConfigKeys()[i].box, i == kTailKeyIndex ? TailForBox(values[i]) : values[i]);
  }
  if (secretCut) {
    view.ShowMessage(Gbk(u"读取失败：") + path + Gbk(u"：AppSecret 的存储值超过 ") +
                         std::to_string(profile::kMaxValueBytes) +
                         Gbk(u" 字节，无法读回，请重新填写并保存"),
                     Gbk(u"信息："));
  }
}

bool SaveSettings(ui::WindowView& view, const Text& path, const PushSettingValues* numbers) {
  ConfigValues values;
  for (size_t i = 0; i < kConfigKeyCount; ++i) values[i] = view.GetText(ConfigKeys()[i].box);
  std::string reason;
  bool ok = WriteConfig(path, values, &reason);
  if (ok && numbers != nullptr) ok = WritePushSettings(path, *numbers, &reason);
  const Text& appid = values[kAppidKeyIndex];
  // The operator may know better (a new form of APPID, say): saved, but pointed out.
  Text warning = LooksLikeAppid(appid)
                     ? Text()
                     : Gbk(u"\n注意：APPID“") + appid +
                           Gbk(u"”不像小程序的 AppID（wx 加 16 位十六进制数字），请核对。");
  if (const auto findings = CheckListening(ListeningTextsOf(values)); !findings.empty()) {
    warning += Gbk(u"\n注意：") + JoinFindings(findings) +
               (AnyBlocking(findings) ? Gbk(u"。改好之前不能开始监听。") : Gbk(u"。"));
  }
  // The caption first: the message box runs the event loop, and the window may be destroyed
  // while it is open; nothing of the view is touched after it.
  view.SetCaption(CaptionFor(SettingsForm().caption, appid));
  view.ShowMessage(ok ? Gbk(u"保存成功") + warning : Gbk(u"保存失败：") + reason + warning,
                   Gbk(u"信息："));
  return ok;
}

}  // namespace xlpush::settings
