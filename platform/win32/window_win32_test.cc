#include <windows.h>

#include <memory>
#include <string_view>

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

}  // namespace
}  // namespace xlpush::ui
