// The window driver of qxhost on Win32: controls are found by the name the window adapter
// attaches to each of them (a window property), else by their text; a box gets its text with
// WM_SETTEXT, a button is pressed with BM_CLICK. Only this thread's windows are looked at, so
// that another program in the same Wine session is never touched. Screenshots are not offered.
#include <windows.h>
// After windows.h: the tooltip control's messages.
#include <commctrl.h>

#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "devhost/window_driver.h"
#include "platform/charset.h"

namespace xlpush::devhost {
namespace {

// Reads and works the settings window through window handles. Each operation enumerates the
// thread's windows afresh, so the driver keeps no handle between calls; its only state is a timer
// id. The calls belong on the thread that owns the window, since both the enumeration and the
// timer are tied to the calling thread. The timer's callback is dispatched by Pump, RunFor or a
// message box's own modal loop, so a box opened in the middle of a click still gets its answer.
constexpr wchar_t kFormClass[] = L"xlpushSettingsForm";
constexpr wchar_t kNameProperty[] = L"xlpush.control";

std::wstring Wide(std::string_view utf8) {
  const std::u16string units = charset::Utf8ToUtf16(utf8);
  return std::wstring(units.begin(), units.end());
}

std::string Utf8(std::wstring_view wide) {
  return charset::Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

std::wstring ClassOf(HWND h) {
  wchar_t name[64] = {};
  GetClassNameW(h, name, 64);
  return name;
}

std::wstring TextOf(HWND h) {
  const int n = GetWindowTextLengthW(h);
  // One unit more for the terminating null, cut off again below by the count actually copied: the
  // text "OK" gives n = 2, a buffer of 3 and a final length of 2.
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(h, text.data(), n + 1)));
  return text;
}

std::wstring NameOf(HWND h) {
  // The property holds a global atom whose string is the control's name. A missing property reads
  // as atom 0 and gives an empty name.
  const auto atom = static_cast<ATOM>(reinterpret_cast<UINT_PTR>(GetPropW(h, kNameProperty)));
  if (atom == 0) return {};
  wchar_t name[256] = {};
  return std::wstring(name, GlobalGetAtomNameW(atom, name, 256));
}

struct Search {
  const wchar_t* cls;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectOfClass(HWND h, LPARAM p) {
  auto* s = reinterpret_cast<Search*>(p);
  // A hidden window does not count, so a form that exists but is hidden reads as not open.
  if (ClassOf(h) == s->cls && IsWindowVisible(h)) s->found.push_back(h);
  return TRUE;
}

BOOL CALLBACK CollectAll(HWND h, LPARAM p) {
  reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
  return TRUE;
}

// The top-level windows of this thread of one class.
std::vector<HWND> ThreadWindows(const wchar_t* cls) {
  Search search{cls, {}};
  EnumThreadWindows(GetCurrentThreadId(), &CollectOfClass, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND SettingsWindow() {
  const std::vector<HWND> forms = ThreadWindows(kFormClass);
  return forms.empty() ? nullptr : forms.front();
}

std::vector<HWND> Controls(HWND form) {
  std::vector<HWND> controls;
  EnumChildWindows(form, &CollectAll, reinterpret_cast<LPARAM>(&controls));
  return controls;
}

// The driver whose answers the thread timer gives (one per process).
const WindowDriver* g_answering = nullptr;

// Thread timer: runs inside modal loops as well, so it sees a message box the plug-in shows. A
// box with a 是 button is a question, answered as chosen; other boxes are answered with OK.
void CALLBACK AnswerMessageBoxes(HWND, UINT, UINT_PTR, DWORD) {
  for (HWND box : ThreadWindows(L"#32770")) {
    wchar_t text[2048] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 2048);  // the message's static control
    const bool question = GetDlgItem(box, IDYES) != nullptr;
    std::printf("%s caption=\"%s\" text=\"%s\"", question ? "question" : "message",
                Utf8(TextOf(box)).c_str(), Utf8(text).c_str());
    int button = IDOK;
    if (question) {
      std::printf(" answer=%s", g_answering->AnswerName());
      button = g_answering->Answer() == 'y'   ? IDYES
               : g_answering->Answer() == 'n' ? IDNO
                                              : IDCANCEL;
    }
    std::printf("\n");
    std::fflush(stdout);
    SendMessageW(box, WM_COMMAND, button, 0);
  }
}

BOOL CALLBACK CollectTips(HWND h, LPARAM p) {
  if (ClassOf(h) == L"tooltips_class32") reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
  return TRUE;
}

// The control's tooltip, from the tooltip windows the form owns.
std::string TipOf(HWND form, HWND control) {
  std::vector<HWND> tips;
  EnumThreadWindows(GetCurrentThreadId(), &CollectTips, reinterpret_cast<LPARAM>(&tips));
  for (HWND tip : tips) {
    if (GetWindow(tip, GW_OWNER) != form) continue;
    std::wstring text(4096, L'\0');
    TTTOOLINFOW info{};
    info.cbSize = TTTOOLINFOW_V2_SIZE;
    info.hwnd = form;
    info.uId = reinterpret_cast<UINT_PTR>(control);
    info.lpszText = text.data();
    SendMessageW(tip, TTM_GETTEXTW, text.size(), reinterpret_cast<LPARAM>(&info));
    text.resize(wcslen(text.c_str()));
    if (!text.empty()) return Utf8(text);
  }
  return {};
}

const char* KindOf(HWND h) {
  const std::wstring cls = ClassOf(h);
  if (cls == L"Edit") return "entry";
  if (cls == L"Button") return "button";
  if (cls == L"Static") return "label";
  return "other";
}

class Win32WindowDriver final : public WindowDriver {
 public:
  ~Win32WindowDriver() override {
    if (answering_ != 0) KillTimer(nullptr, answering_);
  }

  bool Start() override {
    g_answering = this;
    answering_ = SetTimer(nullptr, 0, 50, &AnswerMessageBoxes);
    return true;
  }

  bool WindowOpen() override { return SettingsWindow() != nullptr; }

  bool Read(WindowState* out) override {
    const HWND form = SettingsWindow();
    if (form == nullptr) return false;
    WindowState state;
    RECT r{};
    GetWindowRect(form, &r);
    state.caption = Utf8(TextOf(form));
    state.x = r.left;
    state.y = r.top;
    state.w = r.right - r.left;
    state.h = r.bottom - r.top;
    for (HWND h : Controls(form)) {
      RECT c{};
      GetWindowRect(h, &c);
      MapWindowPoints(HWND_DESKTOP, form, reinterpret_cast<POINT*>(&c), 2);
      ControlState control{.name = Utf8(NameOf(h)),
                           .kind = KindOf(h),
                           .x = c.left,
                           .y = c.top,
                           .w = c.right - c.left,
                           .h = c.bottom - c.top,
                           .enabled = IsWindowEnabled(h) != FALSE,
                           .text = Utf8(TextOf(h)),
                           .tip = {}};
      control.tip = TipOf(form, h);
      if (ClassOf(h) == L"Edit") {
        control.masked = (GetWindowLongW(h, GWL_STYLE) & ES_PASSWORD) ? 1 : 0;
      }
      state.controls.push_back(std::move(control));
    }
    *out = std::move(state);
    return true;
  }

  Control Find(std::string_view name) override {
    const HWND form = SettingsWindow();
    if (form == nullptr) return nullptr;
    const std::wstring wanted = Wide(name);
    const std::vector<HWND> controls = Controls(form);
    // All names are tried before any text, so a label that reads like a control's name cannot hide
    // that control.
    for (HWND h : controls) {
      if (NameOf(h) == wanted) return h;
    }
    for (HWND h : controls) {
      if (TextOf(h) == wanted) return h;
    }
    return nullptr;
  }

  bool Enabled(Control control) override {
    return IsWindowEnabled(static_cast<HWND>(control)) != FALSE;
  }

  bool SetText(Control control, const std::string& utf8) override {
    const auto h = static_cast<HWND>(control);
    if (ClassOf(h) != L"Edit") return false;
    const std::wstring text = Wide(utf8);
    SendMessageW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    return true;
  }

  // Sent, not posted: this returns after the click handler has finished, including any message box
  // it shows.
  void Click(Control control) override { SendMessageW(static_cast<HWND>(control), BM_CLICK, 0, 0); }

  void Close() override {
    if (HWND form = SettingsWindow()) SendMessageW(form, WM_CLOSE, 0, 0);
  }

  void Pump() override {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  void RunFor(double seconds) override {
    // The deadline is fixed once, so time spent in handlers counts. For 0.5 seconds from tick 1000
    // it is 1500; waking at 1200 leaves a wait of at most 300.
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
    for (ULONGLONG now = GetTickCount64(); now < end; now = GetTickCount64()) {
      // Wakes only for newly arrived input, so Pump must empty the queue each time; it also runs
      // after the last wait.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
      Pump();
    }
  }

  bool Screenshot(const std::string& /*utf8_path*/) override {
    std::fprintf(stderr, "qxhost: no screenshots on Windows\n");
    return false;
  }

 private:
  UINT_PTR answering_ = 0;
};

}  // namespace

std::unique_ptr<WindowDriver> NewWindowDriver() { return std::make_unique<Win32WindowDriver>(); }

}  // namespace xlpush::devhost
