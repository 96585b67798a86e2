#include <windows.h>
// After windows.h: the tooltip control's messages.
#include <commctrl.h>

#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gbk.h"
#include "platform/window_toolkit.h"

namespace xlpush::ui {
namespace {

struct Recorder : WindowEvents {
  int ticks = 0, clicks = 0, closes = 0;
  void OnClick(std::string_view) override { ++clicks; }
  void OnTimer(std::string_view) override { ++ticks; }
  void OnCloseRequested() override { ++closes; }
};

BOOL CALLBACK FindForm(HWND h, LPARAM found) {
  wchar_t cls[64] = {};
  GetClassNameW(h, cls, 64);
  if (std::wstring_view(cls) != L"xlpushSettingsForm") return TRUE;
  *reinterpret_cast<HWND*>(found) = h;
  return FALSE;
}

// A real window (under Wine: on the X display the tests run with): a native click and close
// request arrive as events, closing is the handler's decision, and the window goes with the view.
// Texts and timers through the interface: platform/window_toolkit_test.cc.
TEST(Win32Window, NativeClickAndCloseRequest) {
  Recorder events;
  const FormSpec form{Gbk(u"设置"),
                      100,
                      100,
                      400,
                      300,
                      0xFFFFFF,
                      {{Gbk(u"编辑框_群名"), ControlKind::kEdit, Gbk(u"初始"), 10, 10, 200, 24},
                       {Gbk(u"按钮2"), ControlKind::kButton, Gbk(u"保存"), 10, 70, 80, 24}}};
  std::unique_ptr<WindowView> view = CreateWindowView(form, &events);
  ASSERT_NE(view, nullptr);

  // This thread's form: other programs of the same Wine session may show theirs at the same time.
  HWND window = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), &FindForm, reinterpret_cast<LPARAM>(&window));
  ASSERT_NE(window, nullptr);
  SendMessageW(FindWindowExW(window, nullptr, L"BUTTON", nullptr), BM_CLICK, 0, 0);
  EXPECT_EQ(events.clicks, 1);
  SendMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(events.closes, 1);
  EXPECT_TRUE(IsWindow(window));  // closing is the handler's decision

  view.reset();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(events.ticks, 0);
}

BOOL CALLBACK CollectLabels(HWND h, LPARAM labels) {
  wchar_t cls[64] = {};
  GetClassNameW(h, cls, 64);
  if (std::wstring_view(cls) == L"Static")
    reinterpret_cast<std::vector<HWND>*>(labels)->push_back(h);
  return TRUE;
}

// The settings window's labels (texts and sizes of its form) in the window's font: each text fits
// its control's width on one line. Under Wine's default GUI font several of them wrapped.
TEST(Win32Window, LabelTextsFitTheirControlsOnOneLine) {
  Recorder events;
  FormSpec form{Gbk(u"设置"), 50, 50, 644, 325, 0xFFFFFF, {}};
  const struct {
    const char16_t* text;
    int left, top, width;
  } labels[] = {
      {u"溪岚汇域名：", 8, 8, 71},         {u"版本号：", 8, 57, 64},
      {u"应用ID：", 8, 106, 64},           {u"APPID：", 8, 155, 64},
      {u"AppSecret：", 8, 204, 64},        {u"推送群ID：", 320, 8, 94},
      {u"小尾巴：", 320, 57, 94},          {u"机器人VXID：", 320, 106, 94},
      {u"管理员微信名称：", 320, 155, 94}, {u"时间（秒）：", 320, 204, 64},
  };
  int n = 0;
  for (const auto& l : labels) {
    form.controls.push_back({"label" + std::to_string(++n), ControlKind::kLabel, Gbk(l.text),
                             l.left, l.top, l.width, 32});
  }
  std::unique_ptr<WindowView> view = CreateWindowView(form, &events);
  if (!view) GTEST_SKIP() << "no window system";
  HWND window = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), &FindForm, reinterpret_cast<LPARAM>(&window));
  ASSERT_NE(window, nullptr);
  std::vector<HWND> statics;
  EnumChildWindows(window, &CollectLabels, reinterpret_cast<LPARAM>(&statics));
  ASSERT_EQ(statics.size(), std::size(labels));

  HDC dc = GetDC(window);
  for (HWND label : statics) {
    wchar_t text[64] = {};
    const int length = GetWindowTextW(label, text, 64);
    char utf8[256] = {};
    WideCharToMultiByte(CP_UTF8, 0, text, length, utf8, sizeof utf8 - 1, nullptr, nullptr);
    SCOPED_TRACE(utf8);
    const auto font = reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    LOGFONTW lf{};
    ASSERT_NE(GetObjectW(font, sizeof lf, &lf), 0);
    EXPECT_EQ(std::wstring_view(lf.lfFaceName), L"SimSun");
    EXPECT_EQ(lf.lfHeight, -12);
    const HGDIOBJ old = SelectObject(dc, font);
    SIZE extent{};
    ASSERT_TRUE(GetTextExtentPoint32W(dc, text, length, &extent));
    SelectObject(dc, old);
    RECT client{};
    GetClientRect(label, &client);
    EXPECT_LE(extent.cx, client.right - client.left);
    EXPECT_LE(extent.cy, client.bottom - client.top);
  }
  ReleaseDC(window, dc);
}

BOOL CALLBACK CollectTips(HWND h, LPARAM tips) {
  wchar_t cls[64] = {};
  GetClassNameW(h, cls, 64);
  if (std::wstring_view(cls) == L"tooltips_class32") {
    reinterpret_cast<std::vector<HWND>*>(tips)->push_back(h);
  }
  return TRUE;
}

// The status line as the settings window has it: a two-line label whose text wraps (a status of
// two lines' length is drawn whole in its height), and whose tooltip, in the native tooltip
// control the form owns, holds the whole text.
TEST(Win32Window, StatusLineWrapsAndItsNativeTooltipHoldsTheWholeText) {
  Recorder events;
  const FormSpec form{
      Gbk(u"设置"),
      50,
      50,
      644,
      325,
      0xFFFFFF,
      {{Gbk(u"标签_状态"), ControlKind::kLabel, "", 8, 292, 628, 32, false, false, true}}};
  std::unique_ptr<WindowView> view = CreateWindowView(form, &events);
  ASSERT_NE(view, nullptr);
  HWND window = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), &FindForm, reinterpret_cast<LPARAM>(&window));
  ASSERT_NE(window, nullptr);
  std::vector<HWND> statics;
  EnumChildWindows(window, &CollectLabels, reinterpret_cast<LPARAM>(&statics));
  ASSERT_EQ(statics.size(), 1u);
  const HWND label = statics[0];

  const std::u16string text16 =
      u"09:30 失败（获取 access_token）：本机 IP 203.0.113.7 不在小程序的接口 IP "
      u"白名单中（40164）："
      u"请在小程序管理后台把它加入白名单；时间（秒）小于 30，论坛会被很频繁地请求";
  const Text text = Gbk(text16);
  view->SetText(Gbk(u"标签_状态"), text);
  view->SetToolTip(Gbk(u"标签_状态"), text);

  // Drawn the way the label draws it: more than one line, all of them within its height.
  const std::wstring wide(text16.begin(), text16.end());
  RECT client{};
  GetClientRect(label, &client);
  HDC dc = GetDC(label);
  const HGDIOBJ old =
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
  RECT needed = client;
  DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &needed,
            DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  EXPECT_GT(needed.bottom - needed.top, metrics.tmHeight);  // it wraps
  EXPECT_LE(needed.bottom - needed.top, client.bottom - client.top);
  EXPECT_EQ(GetWindowLongW(label, GWL_STYLE) & (SS_LEFTNOWORDWRAP | SS_CENTERIMAGE), 0);

  std::vector<HWND> tips;
  EnumThreadWindows(GetCurrentThreadId(), &CollectTips, reinterpret_cast<LPARAM>(&tips));
  std::wstring shown;
  for (HWND tip : tips) {
    if (GetWindow(tip, GW_OWNER) != window) continue;
    std::wstring buffer(4096, L'\0');
    TTTOOLINFOW info{};
    info.cbSize = TTTOOLINFOW_V2_SIZE;
    info.hwnd = window;
    info.uId = reinterpret_cast<UINT_PTR>(label);
    info.lpszText = buffer.data();
    SendMessageW(tip, TTM_GETTEXTW, buffer.size(), reinterpret_cast<LPARAM>(&info));
    shown = buffer.c_str();
  }
  EXPECT_TRUE(shown == wide);
}

}  // namespace
}  // namespace xlpush::ui
