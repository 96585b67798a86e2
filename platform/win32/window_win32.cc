// The settings window on Win32: one top-level window whose client area holds the form's controls
// at their coordinates (STATIC labels, EDIT boxes, push BUTTONs), SetTimer for the timers, and a
// PeekMessage pump for long synchronous work. Texts cross the W functions converted with the
// plug-in's GBK table, so they are exact whatever the system's ANSI code page is.
#include <windows.h>
// After windows.h: the tooltip control.
#include <commctrl.h>

#include <algorithm>
#include <cwchar>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/event_pump.h"
#include "platform/win32/win32_util.h"
#include "platform/window_toolkit.h"

namespace xlpush::ui {
namespace {

constexpr wchar_t kClassName[] = L"xlpushSettingsForm";
constexpr int kFirstControlId = 1000;
// Window property of each control: a global atom holding the control's name (UTF-16).
constexpr wchar_t kNameProperty[] = L"xlpush.control";
// The controls' font: SimSun, which every Windows has for Chinese text, 12 pixels high (9 points
// at 96 dpi), the size the form was laid out for. The system's GUI font differs between systems
// and language packs, and under some the labels' texts wrap.
constexpr wchar_t kFontFace[] = L"SimSun";
constexpr int kFontPixels = 12;
// A tooltip's widest line, in pixels: longer texts wrap.
constexpr int kTipWidth = 600;

HFONT CreateFormFont() {
  LOGFONTW lf{};
  lf.lfHeight = -kFontPixels;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = GB2312_CHARSET;
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  wcsncpy(lf.lfFaceName, kFontFace, LF_FACESIZE - 1);
  return CreateFontIndirectW(&lf);
}

// The width of `text` on one line in `font`; 0 when it cannot be measured.
int TextWidth(HWND window, HFONT font, const std::wstring& text) {
  HDC dc = GetDC(window);
  if (dc == nullptr) return 0;
  const HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  const bool measured =
      GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size) != FALSE;
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  return measured ? size.cx : 0;
}

int g_views = 0;

void PumpWin32() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // The thread's own loop must still see it.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

class Win32View : public WindowView {
 public:
  Win32View(const FormSpec& form, WindowEvents* events) : events_(events) {
    background_ = CreateSolidBrush(
        RGB((form.background >> 16) & 0xFF, (form.background >> 8) & 0xFF, form.background & 0xFF));
    background_color_ =
        RGB((form.background >> 16) & 0xFF, (form.background >> 8) & 0xFF, form.background & 0xFF);
    HINSTANCE instance = ModuleInstance();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Win32View::Proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = nullptr;  // painted from the form's colour in WM_ERASEBKGND
    wc.lpszClassName = kClassName;
    RegisterClassExW(&wc);  // fails harmlessly when already registered

    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    RECT r{0, 0, form.width, form.height};
    AdjustWindowRectEx(&r, style, FALSE, 0);
    hwnd_ = CreateWindowExW(0, kClassName, win32::Wide(form.caption).c_str(), style, form.left,
                            form.top, r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                            instance, this);
    if (hwnd_ == nullptr) return;
    font_ = CreateFormFont();
    HFONT font = font_ ? font_ : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    int next_id = kFirstControlId;
    for (const ControlSpec& c : form.controls) {
      if (c.kind == ControlKind::kTimer) {
        timers_[c.name] = static_cast<UINT_PTR>(next_id++);
        continue;
      }
      const wchar_t* cls = L"STATIC";
      DWORD cstyle = WS_CHILD | WS_VISIBLE;
      DWORD exstyle = 0;
      if (c.kind == ControlKind::kEdit) {
        cls = L"EDIT";
        exstyle = WS_EX_CLIENTEDGE;
        cstyle |= WS_TABSTOP;
        if (c.masked) cstyle |= ES_PASSWORD;
        // A multi-line box scrolls with the caret and has no scroll bar: in the form's 32 pixels
        // a bar would be squashed and take the text's room.
        cstyle |= c.multiline ? ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN : ES_AUTOHSCROLL;
      } else if (c.kind == ControlKind::kButton) {
        cls = L"BUTTON";
        cstyle |= WS_TABSTOP | BS_PUSHBUTTON;
      } else if (c.wrap) {
        // Wrapped as an edit box wraps (a long run of Chinese breaks between characters, a
        // partly visible last line is left out); "&" is shown, not taken as a mnemonic;
        // SS_NOTIFY lets the pointer reach it, for its tooltip.
        cstyle |= SS_EDITCONTROL | SS_NOPREFIX | SS_NOTIFY;
      } else {
        // A one-line label, centred on its row as the boxes beside it are.
        cstyle |= SS_CENTERIMAGE | SS_NOPREFIX;
      }
      const int id = next_id++;
      const std::wstring text = win32::Wide(c.text);
      int width = c.width;
      // A label is as wide as its text at least, so that the text stays on one line.
      if (c.kind == ControlKind::kLabel && !c.wrap) {
        width = std::max(width, TextWidth(hwnd_, font, text));
      }
      HWND child =
          CreateWindowExW(exstyle, cls, text.c_str(), cstyle, c.left, c.top, width, c.height, hwnd_,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
      if (child == nullptr) continue;
      SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
      // The control's name rides on the control, so that a development host can find it.
      if (const ATOM atom = GlobalAddAtomW(win32::Wide(c.name).c_str())) {
        SetPropW(child, kNameProperty, reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(atom)));
        atoms_.push_back(atom);
      }
      controls_[c.name] = child;
      names_by_id_[id] = c.name;
      if (c.textTip) {
        text_tips_.insert(c.name);
        SetToolTip(c.name, c.text);
      }
    }
    ShowWindow(hwnd_, SW_SHOWNORMAL);
    UpdateWindow(hwnd_);
    if (g_views++ == 0) SetPendingEventPump(&PumpWin32);
  }

  ~Win32View() override {
    if (hwnd_ != nullptr) {
      for (const auto& [name, id] : timers_) KillTimer(hwnd_, id);
      SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);  // no event reaches us from here on
      DestroyWindow(hwnd_);
      if (--g_views == 0) SetPendingEventPump(nullptr);
    }
    if (background_ != nullptr) DeleteObject(background_);
    if (font_ != nullptr) DeleteObject(font_);
    for (const ATOM atom : atoms_) GlobalDeleteAtom(atom);
  }

  bool Valid() const { return hwnd_ != nullptr; }

  Text GetText(std::string_view control) const override {
    const HWND h = Control(control);
    return h ? TextOf(h) : Text();
  }
  void SetText(std::string_view control, std::string_view text) override {
    if (const HWND h = Control(control)) SetWindowTextW(h, win32::Wide(text).c_str());
  }
  bool IsEnabled(std::string_view control) const override {
    const HWND h = Control(control);
    return h != nullptr && IsWindowEnabled(h);
  }
  void SetEnabled(std::string_view control, bool enabled) override {
    if (const HWND h = Control(control)) EnableWindow(h, enabled);
  }
  Text Caption() const override { return TextOf(hwnd_); }
  void SetCaption(std::string_view caption) override {
    SetWindowTextW(hwnd_, win32::Wide(caption).c_str());
  }
  void StartTimer(std::string_view timer, uint32_t milliseconds) override {
    const auto it = timers_.find(Text(timer));
    if (it == timers_.end() || milliseconds == 0) return;
    KillTimer(hwnd_, it->second);
    SetTimer(hwnd_, it->second, milliseconds, nullptr);
  }
  void StopTimer(std::string_view timer) override {
    const auto it = timers_.find(Text(timer));
    if (it != timers_.end()) KillTimer(hwnd_, it->second);
  }
  void Present() override {
    ShowWindow(hwnd_, SW_SHOWNORMAL);
    SetForegroundWindow(hwnd_);
  }
  void ShowMessage(std::string_view text, std::string_view caption) override {
    MessageBoxW(nullptr, win32::Wide(text).c_str(), win32::Wide(caption).c_str(),
                MB_OK | MB_TASKMODAL);
  }
  Answer Ask(std::string_view text, std::string_view caption) override {
    const int pressed = MessageBoxW(nullptr, win32::Wide(text).c_str(),
                                    win32::Wide(caption).c_str(), MB_YESNOCANCEL | MB_TASKMODAL);
    if (pressed == IDYES) return Answer::kYes;
    if (pressed == IDNO) return Answer::kNo;
    return Answer::kCancel;
  }

  void SetToolTip(std::string_view control, std::string_view text) override {
    const HWND h = Control(control);
    if (h == nullptr || !EnsureTips()) return;
    std::wstring wide = win32::Wide(text);
    TTTOOLINFOW info = ToolInfo(h);
    info.lpszText = wide.data();
    auto& tip = tips_[Text(control)];
    if (!tip.added) {
      tip.added = SendMessageW(tips_window_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)) != 0;
    } else {
      SendMessageW(tips_window_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
    }
    tip.text = Text(text);
  }
  Text ToolTip(std::string_view control) const override {
    const auto it = tips_.find(Text(control));
    return it == tips_.end() ? Text() : it->second.text;
  }

 private:
  static HINSTANCE ModuleInstance() {
    HMODULE module = nullptr;
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&Win32View::Proc), &module);
    return module;
  }

  static Text TextOf(HWND h) {
    const int n = GetWindowTextLengthW(h);
    if (n <= 0) return {};
    std::wstring buf(static_cast<size_t>(n) + 1, L'\0');
    buf.resize(static_cast<size_t>(GetWindowTextW(h, buf.data(), n + 1)));
    return win32::FromWide(buf);
  }

  // The window's tooltip control, created with the first tooltip. Multi-line tips up to most of
  // the screen's width, shown also while the window is inactive.
  bool EnsureTips() {
    if (tips_window_ != nullptr) return true;
    INITCOMMONCONTROLSEX init{sizeof init, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&init);
    tips_window_ =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, ModuleInstance(), nullptr);
    if (tips_window_ == nullptr) return false;
    SendMessageW(tips_window_, TTM_SETMAXTIPWIDTH, 0, kTipWidth);
    SendMessageW(tips_window_, TTM_SETDELAYTIME, TTDT_AUTOPOP, MAKELPARAM(30000, 0));
    return true;
  }

  TTTOOLINFOW ToolInfo(HWND control) const {
    TTTOOLINFOW info{};
    info.cbSize = TTTOOLINFOW_V2_SIZE;  // understood by every version of the control
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = hwnd_;
    info.uId = reinterpret_cast<UINT_PTR>(control);
    return info;
  }

  void OnEditChanged(HWND control) {
    for (const Text& name : text_tips_) {
      if (Control(name) == control) SetToolTip(name, TextOf(control));
    }
  }

  HWND Control(std::string_view name) const {
    const auto it = controls_.find(Text(name));
    return it == controls_.end() ? nullptr : it->second;
  }

  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
      const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lp);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32View*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(hwnd, msg, wp, lp);
    // A handler may destroy the view: nothing of `self` is touched after one returns.
    switch (msg) {
      case WM_COMMAND:
        if (HIWORD(wp) == EN_CHANGE) {
          self->OnEditChanged(reinterpret_cast<HWND>(lp));
          return 0;
        }
        if (HIWORD(wp) == BN_CLICKED) {
          const auto it = self->names_by_id_.find(static_cast<int>(LOWORD(wp)));
          if (it != self->names_by_id_.end()) {
            const Text name = it->second;
            self->events_->OnClick(name);
            return 0;
          }
        }
        break;
      case WM_TIMER:
        for (const auto& [name, id] : self->timers_) {
          if (id == wp) {
            const Text copy = name;
            self->events_->OnTimer(copy);
            return 0;
          }
        }
        break;
      case WM_CLOSE:
        self->events_->OnCloseRequested();
        return 0;
      case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wp), &r, self->background_);
        return 1;
      }
      case WM_CTLCOLORSTATIC:
        SetBkColor(reinterpret_cast<HDC>(wp), self->background_color_);
        return reinterpret_cast<LRESULT>(self->background_);
      default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
  }

  WindowEvents* events_;
  HWND hwnd_ = nullptr;
  HBRUSH background_ = nullptr;
  HFONT font_ = nullptr;  // the controls' font, deleted after the window
  COLORREF background_color_ = RGB(255, 255, 255);
  std::map<Text, HWND> controls_;
  std::map<int, Text> names_by_id_;
  std::vector<ATOM> atoms_;  // the controls' name atoms, deleted with the view
  std::map<Text, UINT_PTR> timers_;
  struct Tip {
    bool added = false;
    Text text;
  };
  HWND tips_window_ = nullptr;  // destroyed with the window, which owns it
  std::map<Text, Tip> tips_;
  std::set<Text> text_tips_;  // edits whose text is their tooltip
};

}  // namespace

std::unique_ptr<WindowView> CreateWindowView(const FormSpec& form, WindowEvents* events) {
  auto view = std::make_unique<Win32View>(form, events);
  if (!view->Valid()) return nullptr;
  return view;
}

}  // namespace xlpush::ui
