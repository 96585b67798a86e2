// qxhost run on Windows: opens the settings window with Qx_Set and drives its Win32 controls the
// way an operator would, with the actions of the Linux command (qxhost_run.cc):
//   --set CONTROL=TEXT, --click CONTROL, --wait N, --dump, --close, --disable, --open,
//   --seconds N; --screenshot is not offered here.
// Controls are found by the name the window adapter attaches to each of them (a window property),
// else by their text; a box gets its text with WM_SETTEXT, a button is pressed with BM_CLICK.
// Message boxes of this thread are answered with OK as soon as they appear, each printed as
//   message caption="..." text="..."
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "devhost/qxhost.h"
#include "host/qx_export.h"
#include "platform/charset.h"

namespace xlpush::devhost {
namespace {

using SetFn = void(QX_STDCALL*)();
using DisableFn = int32_t(QX_STDCALL*)();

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
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(h, text.data(), n + 1)));
  return text;
}

std::wstring NameOf(HWND h) {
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

HWND FindControl(std::string_view name) {
  const HWND form = SettingsWindow();
  if (form == nullptr) return nullptr;
  const std::wstring wanted = Wide(name);
  const std::vector<HWND> controls = Controls(form);
  for (HWND h : controls) {
    if (NameOf(h) == wanted) return h;
  }
  for (HWND h : controls) {
    if (TextOf(h) == wanted) return h;
  }
  return nullptr;
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void RunFor(double seconds) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
  for (ULONGLONG now = GetTickCount64(); now < end; now = GetTickCount64()) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
    Pump();
  }
}

// Thread timer: runs inside modal loops as well, so it sees a message box the plug-in shows.
void CALLBACK AnswerMessageBoxes(HWND, UINT, UINT_PTR, DWORD) {
  for (HWND box : ThreadWindows(L"#32770")) {
    wchar_t text[2048] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 2048);  // the message's static control
    std::printf("message caption=\"%s\" text=\"%s\"\n", Utf8(TextOf(box)).c_str(),
                Utf8(text).c_str());
    std::fflush(stdout);
    SendMessageW(box, WM_COMMAND, IDOK, 0);
  }
}

const char* KindOf(HWND h) {
  const std::wstring cls = ClassOf(h);
  if (cls == L"Edit") return "entry";
  if (cls == L"Button") return "button";
  if (cls == L"Static") return "label";
  return "other";
}

void Dump() {
  const HWND form = SettingsWindow();
  if (form == nullptr) {
    std::printf("window none\n");
    return;
  }
  RECT r{};
  GetWindowRect(form, &r);
  std::printf("window caption=\"%s\" x=%ld y=%ld w=%ld h=%ld\n", Utf8(TextOf(form)).c_str(), r.left,
              r.top, r.right - r.left, r.bottom - r.top);
  for (HWND h : Controls(form)) {
    RECT c{};
    GetWindowRect(h, &c);
    MapWindowPoints(HWND_DESKTOP, form, reinterpret_cast<POINT*>(&c), 2);
    const LONG style = GetWindowLongW(h, GWL_STYLE);
    std::printf("control %s %s x=%ld y=%ld w=%ld h=%ld enabled=%d", Utf8(NameOf(h)).c_str(),
                KindOf(h), c.left, c.top, c.right - c.left, c.bottom - c.top,
                IsWindowEnabled(h) ? 1 : 0);
    if (ClassOf(h) == L"Edit") std::printf(" masked=%d", (style & ES_PASSWORD) ? 1 : 0);
    std::printf(" text=\"%s\"\n", Utf8(TextOf(h)).c_str());
  }
  std::fflush(stdout);
}

HWND Operable(const std::string& name, int* status) {
  HWND h = FindControl(name);
  if (h == nullptr) {
    std::fprintf(stderr, "qxhost: no control %s\n", name.c_str());
  } else if (!IsWindowEnabled(h)) {
    std::printf("disabled %s\n", name.c_str());
    h = nullptr;
  }
  if (h == nullptr) *status = 1;
  return h;
}

}  // namespace

int Qxhost_run(Host& host, int argc, char** argv) {
  const auto set = host.Export<SetFn>("Qx_Set");
  const auto disable = host.Export<DisableFn>("Qx_EventDisable");
  if (set == nullptr || disable == nullptr) {
    std::fprintf(stderr, "qxhost: the plug-in lacks Qx_Set or Qx_EventDisable\n");
    return 1;
  }
  const UINT_PTR answering = SetTimer(nullptr, 0, 50, &AnswerMessageBoxes);
  set();
  Pump();
  if (SettingsWindow() == nullptr) {
    std::fprintf(stderr, "qxhost: Qx_Set opened no window\n");
    KillTimer(nullptr, answering);
    return 1;
  }

  int status = 0;
  double seconds = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--set" && has_value) {
      const std::string assignment = argv[++i];
      const size_t eq = assignment.find('=');
      if (eq == std::string::npos) {
        std::fprintf(stderr, "qxhost: --set needs CONTROL=TEXT\n");
        return 2;
      }
      if (HWND h = Operable(assignment.substr(0, eq), &status)) {
        if (ClassOf(h) == L"Edit") {
          const std::wstring text = Wide(assignment.substr(eq + 1));
          SendMessageW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        } else {
          std::fprintf(stderr, "qxhost: %s is no box\n", assignment.substr(0, eq).c_str());
          status = 1;
        }
      }
    } else if (arg == "--click" && has_value) {
      if (HWND h = Operable(argv[++i], &status)) SendMessageW(h, BM_CLICK, 0, 0);
    } else if (arg == "--wait" && has_value) {
      RunFor(std::atof(argv[++i]));
    } else if (arg == "--seconds" && has_value) {
      seconds = std::atof(argv[++i]);
    } else if (arg == "--screenshot" && has_value) {
      ++i;
      std::fprintf(stderr, "qxhost: no screenshots on Windows\n");
      status = 1;
    } else if (arg == "--dump") {
      Pump();
      Dump();
    } else if (arg == "--close") {
      if (HWND form = SettingsWindow()) SendMessageW(form, WM_CLOSE, 0, 0);
    } else if (arg == "--disable") {
      std::printf("Qx_EventDisable() = %d\n", disable());
    } else if (arg == "--open") {
      set();
    } else {
      std::fprintf(stderr, "qxhost: run: unknown argument %s\n", argv[i]);
      return 2;
    }
    Pump();
  }
  if (seconds > 0) RunFor(seconds);
  if (SettingsWindow() != nullptr) std::printf("Qx_EventDisable() = %d\n", disable());
  Pump();
  std::printf("window %s\n", SettingsWindow() != nullptr ? "open" : "closed");
  KillTimer(nullptr, answering);
  return status;
}

}  // namespace xlpush::devhost
