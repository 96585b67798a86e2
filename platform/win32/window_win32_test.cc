#include <windows.h>

#include <memory>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/event_pump.h"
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

// A real window (under Wine: on the X display the tests run with): Chinese texts round-trip
// through the controls, the timer ticks through the pending-event pump, a click and a close
// request arrive, and nothing arrives once the view is gone.
TEST(Win32Window, ControlsTimerClickAndClose) {
  Recorder events;
  const FormSpec form{Gbk(u"设置"),
                      100,
                      100,
                      400,
                      300,
                      0xFFFFFF,
                      {{Gbk(u"编辑框_群名"), ControlKind::kEdit, Gbk(u"初始"), 10, 10, 200, 24},
                       {Gbk(u"编辑框_密钥"), ControlKind::kEdit, "", 10, 40, 200, 24, true},
                       {Gbk(u"按钮2"), ControlKind::kButton, Gbk(u"保存"), 10, 70, 80, 24},
                       {Gbk(u"时钟1"), ControlKind::kTimer, "", 0, 0, 0, 0}}};
  std::unique_ptr<WindowView> view = CreateWindowView(form, &events);
  if (!view) GTEST_SKIP() << "no window system";
  EXPECT_EQ(view->Caption(), Gbk(u"设置"));
  EXPECT_EQ(view->GetText(Gbk(u"编辑框_群名")), Gbk(u"初始"));
  EXPECT_EQ(view->GetText("no such control"), "");
  view->SetText(Gbk(u"编辑框_密钥"), Gbk(u"密钥abc"));
  EXPECT_EQ(view->GetText(Gbk(u"编辑框_密钥")), Gbk(u"密钥abc"));

  view->StartTimer(Gbk(u"时钟1"), 30);
  const DWORD start = GetTickCount();
  while (events.ticks < 2 && GetTickCount() - start < 5000) {
    PumpPendingEvents();
    Sleep(5);
  }
  EXPECT_GE(events.ticks, 2);
  view->StopTimer(Gbk(u"时钟1"));

  // This thread's form: other programs of the same Wine session may show theirs at the same time.
  HWND window = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), &FindForm, reinterpret_cast<LPARAM>(&window));
  ASSERT_NE(window, nullptr);
  SendMessageW(FindWindowExW(window, nullptr, L"BUTTON", nullptr), BM_CLICK, 0, 0);
  EXPECT_EQ(events.clicks, 1);
  SendMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(events.closes, 1);
  EXPECT_TRUE(IsWindow(window));  // closing is the handler's decision

  view->SetEnabled(Gbk(u"按钮2"), false);
  EXPECT_FALSE(view->IsEnabled(Gbk(u"按钮2")));
  view.reset();
  EXPECT_FALSE(IsWindow(window));
  const int ticks = events.ticks;
  PumpPendingEvents();
  EXPECT_EQ(events.ticks, ticks);
}

}  // namespace
}  // namespace xlpush::ui
