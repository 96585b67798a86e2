#include "settings/settings_form.h"

#include "platform/gbk.h"

namespace xlpush::settings {
namespace {

ui::FormSpec BuildForm() {
  using ui::ControlKind;
  struct Row {
    const char16_t* name;
    ControlKind kind;
    const char16_t* text;
    int left, top, width, height;
    bool masked = false;
    bool multiline = false;
    bool wrap = false;
    bool textTip = false;
  };
  constexpr auto L = ControlKind::kLabel;
  constexpr auto E = ControlKind::kEdit;
  const Row rows[] = {
      {u"标签1", L, u"溪岚汇域名：", 8, 8, 71, 32},
      {u"编辑框_域名", E, u"", 82, 8, 206, 32},
      {u"标签2", L, u"版本号：", 8, 57, 64, 32},
      {u"编辑框_版本号", E, u"", 82, 57, 206, 32},
      {u"标签3", L, u"应用ID：", 8, 106, 64, 32},
      {u"编辑框_应用ID", E, u"", 82, 106, 206, 32},
      {u"标签4", L, u"APPID：", 8, 155, 64, 32},
      {u"编辑框_APPID", E, u"wx7a0b9e3f8d2c61e0", 82, 155, 206, 32},
      {u"标签5", L, u"AppSecret：", 8, 204, 64, 32},
      {u"编辑框_scret", E, u"", 82, 204, 206, 32, true},
      {u"标签6", L, u"推送群ID：", 320, 8, 94, 32},
      {u"编辑框_群名", E, u"", 416, 8, 206, 32, false, false, false, true},
      {u"标签10", L, u"小尾巴：", 320, 57, 94, 32},
      // Two lines show in the box; the whole tail is its tooltip.
      {u"编辑框_尾巴", E, u"", 416, 57, 206, 32, false, true, false, true},
      {u"标签9", L, u"机器人VXID：", 320, 106, 94, 32},
      {u"编辑框_机器人ID", E, u"", 416, 106, 206, 32},
      {u"标签13", L, u"管理员微信名称：", 320, 155, 94, 32},
      {u"编辑框_管理员", E, u"", 416, 155, 206, 32},
      {u"标签11", L, u"时间（秒）：", 320, 204, 64, 32},
      {u"编辑框_时间", E, u"", 416, 204, 206, 32},
      {u"按钮3", ControlKind::kButton, u"预览", 97, 250, 88, 40},
      {u"按钮1", ControlKind::kButton, u"保存", 217, 250, 88, 40},
      {u"按钮2", ControlKind::kButton, u"开始监听", 337, 250, 88, 40},
      {u"时钟1", ControlKind::kTimer, u"", 456, 253, 48, 32},
      // The status line: what the last push cycle did, or the step it is at. Two lines fit
      // between the buttons and the window's edge; its tooltip has the whole text.
      {u"标签_状态", L, u"", 8, 292, 628, 32, false, false, true},
      // The preview: the first message the current boxes and rules would give, never sent. Room
      // for a message of four posts and a two-line tail; its tooltip has the whole text.
      {u"标签_预览", L, u"", 8, 330, 628, 250, false, false, true},
  };
  ui::FormSpec form;
  form.left = 50;
  form.top = 50;
  form.width = 644;
  form.height = 588;
  form.background = 0xFFFFFF;
  for (const Row& r : rows) {
    form.controls.push_back({Gbk(r.name), r.kind, Gbk(r.text), r.left, r.top, r.width, r.height,
                             r.masked, r.multiline, r.wrap, r.textTip});
  }
  return form;
}

}  // namespace

const ui::FormSpec& SettingsForm() {
  static const ui::FormSpec* form = new ui::FormSpec(BuildForm());  // never destroyed at exit
  return *form;
}

Text CaptionFor(std::string_view form_caption, std::string_view appid) {
  // The parts are joined as bytes, so both arguments must already be GBK.
  return Text(form_caption) + Gbk(u"APPID：") + Text(appid);
}

}  // namespace xlpush::settings
