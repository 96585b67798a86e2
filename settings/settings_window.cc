#include "settings/settings_window.h"

#include <atomic>
#include <memory>
#include <thread>

#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/profile_file.h"
#include "push/failure_texts.h"
#include "settings/config_file.h"
#include "settings/control_names.h"
#include "settings/listening_checks.h"
#include "settings/listening_control.h"
#include "settings/push_settings.h"
#include "settings/settings_form.h"
#include "settings/status_line.h"

namespace xlpush {
namespace {

// The boxes as the push cycle reads them; outlives the window while a cycle runs.
// The numbers of the section 推送设置 live here, with the window, since they have no box.
class WindowBoxes final : public SettingsReader {
 public:
  explicit WindowBoxes(ui::WindowView* view) : view_(view) {}
  bool Alive() const override { return view_ != nullptr; }
  Text Get(Setting setting) const override {
    if (view_ == nullptr) return Text();
    if (const auto it = numbers_.find(setting); it != numbers_.end()) return it->second;
    const Text text = view_->GetText(controls::BoxOf(setting));
    // The line breaks typed into the tail box reach the cycle as the file holds them.
    return setting == Setting::kTail ? settings::TailForFile(text) : text;
  }
  void ShowStatus(std::string_view text) const override {
    if (view_ == nullptr) return;
    settings::ShowStatusLine(*view_,
                             advice_.empty() ? Text(text) : Text(text) + Gbk(u"；") + advice_);
  }
  // Advice of the start-listening checks that did not keep listening from starting (a short
  // interval): added to every status line of this listening run.
  void SetAdvice(Text advice) { advice_ = std::move(advice); }
  // The start/stop button's caption is the listening state.
  bool Listening() const override {
    return view_ != nullptr && view_->GetText(controls::ListenButton()) == Gbk(u"停止监听");
  }
  int ListeningStarts() const override { return starts_; }
  void Detach() { view_ = nullptr; }
  void CountStart() { ++starts_; }
  settings::PushSettingValues& Numbers() { return numbers_; }

 private:
  ui::WindowView* view_;
  settings::PushSettingValues numbers_;
  Text advice_;
  int starts_ = 0;
};

class SettingsWindow final : public ui::WindowEvents,
                             public std::enable_shared_from_this<SettingsWindow> {
 public:
  // Creates and sets up the window; false when no view could be created.
  bool Create(PushCycleFn cycle, PreviewFn preview, const ui::ViewFactory& factory) {
    preview_ = std::move(preview);
    const ui::FormSpec& form = settings::SettingsForm();
    view_ = factory(form, this);
    if (view_ == nullptr) return false;
    boxes_ = std::make_shared<WindowBoxes>(view_.get());
    control_ = std::make_shared<ListeningControl>(view_.get(), boxes_, std::move(cycle));
    Load();
    settings::RestoreStatusLine(*view_);
    return true;
  }

  void Present() {
    if (view_) view_->Present();
  }

  // Tears the window down at once. Objects a running handler still uses stay alive through the
  // shared pointers it holds.
  void Destroy() {
    if (boxes_) boxes_->Detach();
    if (control_) control_->Detach();
    view_.reset();
  }

  void OnClick(std::string_view control) override {
    const auto self = shared_from_this();
    try {
      if (control == controls::SaveButton()) {
        Save();
      } else if (control == controls::PreviewButton()) {
        Preview();
      } else if (control == controls::ListenButton()) {
        const auto listening = control_;
        // A start (not a stop) is checked first, and begins a new listening run for the
        // cycle's reader.
        if (view_ && view_->GetText(controls::ListenButton()) == Gbk(u"开始监听")) {
          const auto findings = settings::CheckListening(settings::ListeningTextsOf(*view_));
          if (settings::AnyBlocking(findings)) {
            settings::ShowStatusLine(*view_, settings::RefusedStartText(findings));
            return;
          }
          boxes_->SetAdvice(settings::JoinFindings(findings));
          boxes_->CountStart();
        }
        listening->OnButtonClicked();
      }
    } catch (...) {
      // A fault in a handler ends that handler only; the host goes on, no dialog.
    }
  }

  void OnTimer(std::string_view timer) override {
    const auto self = shared_from_this();
    try {
      if (timer == controls::PushTimer()) {
        const auto listening = control_;
        listening->OnTimerTick();
      }
    } catch (...) {
    }
  }

  void OnCloseRequested() override { DestroySettingsWindow(); }

 private:
  // Fills the boxes and the numbers from the file and notes what the file held.
  void Load() {
    const Text path = settings::ConfigPath();
    settings::LoadSettings(*view_, path);
    boxes_->Numbers() = settings::ReadPushSettings(path);
    // The APPID the window starts with is the stored one.
    view_->SetCaption(settings::CaptionFor(settings::SettingsForm().caption,
                                           view_->GetText(controls::AppidBox())));
    loaded_ = OnDisk();
  }

  // The file's bytes now (empty when it is missing).
  static Bytes OnDisk() {
    Bytes bytes;
    files::ReadWholeFile(settings::ConfigPath(), &bytes);
    return bytes;
  }

  // 保存. A file changed on disk since the boxes were filled (edited by hand while the window was
  // open) is not overwritten unasked: 是 overwrites it, 否 reads it into the boxes instead.
  // Message boxes run the event loop, so the window may be gone after each.
  void Save() {
    if (!view_) return;
    const Text path = settings::ConfigPath();
    if (OnDisk() != loaded_) {
      const ui::Answer answer = view_->Ask(
          Gbk(u"配置.ini 在窗口打开后被改动过（例如用记事本改过）。\n"
              u"是：用窗口里的内容覆盖文件\n否：放弃窗口里的内容，重新读取文件\n取消：暂不保存"),
          Gbk(u"信息："));
      if (!view_ || answer == ui::Answer::kCancel) return;
      if (answer == ui::Answer::kNo) {
        Load();
        settings::ShowStatusLine(*view_, Gbk(u"已重新读取 配置.ini"));
        return;
      }
    }
    const bool wasUtf8 = profile::IsUtf8File(path);
    const bool saved = settings::SaveSettings(*view_, path, &boxes_->Numbers());
    if (!view_) return;
    loaded_ = OnDisk();
    if (saved && wasUtf8) {
      settings::ShowStatusLine(*view_, Gbk(u"配置.ini 原是 UTF-8 编码，已改存为 GBK 编码"));
    }
  }

  // 预览. Its requests let the window's events through, so the window may be gone when it returns,
  // and a second click meanwhile is not another preview.
  void Preview() {
    if (!view_ || !preview_ || previewing_) return;
    previewing_ = true;
    ShowPreview(Say(Words::kPreviewRunning));
    const auto boxes = boxes_;
    PreviewResult result;
    try {
      result = preview_(*boxes);
    } catch (...) {
      previewing_ = false;
      throw;
    }
    previewing_ = false;
    if (!view_ || result.stopped) return;
    ShowPreview(result.busy ? Say(Words::kPreviewBusy) : PreviewText(result));
  }

  void ShowPreview(const Text& text) {
    view_->SetText(controls::PreviewLabel(), text);
    view_->SetToolTip(controls::PreviewLabel(), text);
  }

  std::unique_ptr<ui::WindowView> view_;
  PreviewFn preview_;
  bool previewing_ = false;
  std::shared_ptr<WindowBoxes> boxes_;
  std::shared_ptr<ListeningControl> control_;
  Bytes loaded_;  // the file as it was when the boxes were last filled from it or saved
};

// The open window. Module unload destroys it first (a timer left behind would fire into an
// unmapped library), so by the time this holder itself is destroyed it is empty.
std::shared_ptr<SettingsWindow>& Current() {
  static std::shared_ptr<SettingsWindow> current;
  return current;
}
std::atomic<std::thread::id> g_owner{};

bool OnOtherThread() {
  const std::thread::id owner = g_owner.load();
  return owner != std::thread::id() && owner != std::this_thread::get_id();
}

}  // namespace

namespace settings {
void OpenSettingsWindowWith(PushCycleFn cycle, const ui::ViewFactory& factory, PreviewFn preview) {
  if (OnOtherThread()) return;
  if (Current()) {
    Current()->Present();
    return;
  }
  auto window = std::make_shared<SettingsWindow>();
  g_owner.store(std::this_thread::get_id());
  Current() = window;
  bool created = false;
  try {
    created = window->Create(std::move(cycle), std::move(preview), factory);
  } catch (...) {
    DestroySettingsWindow();
    throw;
  }
  if (!created) DestroySettingsWindow();
}
}  // namespace settings

void OpenSettingsWindow(PushCycleFn cycle, PreviewFn preview) {
  settings::OpenSettingsWindowWith(std::move(cycle), ui::CreateWindowView, std::move(preview));
}

void DestroySettingsWindow() {
  if (OnOtherThread()) return;
  const std::shared_ptr<SettingsWindow> window = std::move(Current());
  Current().reset();
  g_owner.store(std::thread::id());
  if (window) window->Destroy();
}

bool SettingsWindowOpen() { return Current() != nullptr; }

}  // namespace xlpush
