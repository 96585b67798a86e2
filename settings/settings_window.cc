#include "settings/settings_window.h"

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/profile_file.h"
#include "push/failure_texts.h"
#include "settings/config_file.h"
#include "settings/control_names.h"
#include "settings/listening_control.h"
#include "settings/listening_state.h"
#include "settings/push_settings.h"
#include "settings/settings_form.h"
#include "settings/status_line.h"

namespace xlpush {
namespace {

class SettingsWindow final : public ui::WindowEvents,
                             public std::enable_shared_from_this<SettingsWindow> {
 public:
  // Creates and sets up the window; false when no view could be created.
  bool Create(const ListenerLink& link, const ui::ViewFactory& factory) {
    preview_ = link.preview;
    const ui::FormSpec& form = settings::SettingsForm();
    view_ = factory(form, this);
    if (view_ == nullptr) return false;
    link_ = link;
    control_ =
        std::make_shared<ListeningControl>(view_.get(), link, &numbers_, settings::ConfigPath());
    Load();
    settings::RestoreStatusLine(*view_);
    // Opened while listening, the boxes show what runs (a failed save may have left the file
    // behind), locked, and the status line the listener's.
    if (link.listener != nullptr) {
      const ListenerState state = link.listener->State();
      if (state.listening) {
        for (const auto& [setting, text] : state.settings) {
          const Text box = controls::BoxOf(setting);
          if (box.empty()) continue;
          view_->SetText(box, setting == Setting::kTail ? settings::TailForBox(text) : text);
        }
      }
    }
    control_->Refresh();
    view_->StartTimer(controls::PushTimer(), kListenerViewMilliseconds);
    return true;
  }

  void Present() {
    if (view_) view_->Present();
  }

  // Tears the window down at once. Objects a running handler still uses stay alive through the
  // shared pointers it holds.
  void Destroy() {
    if (control_) control_->Detach();
    view_.reset();
  }

  void OnClick(std::string_view control) override {
    const auto self = shared_from_this();
    try {
      if (control == controls::SaveButton()) {
        Save();
      } else if (control == controls::PreviewButton()) {
        StartPreview();
      } else if (control == controls::ListenButton()) {
        const auto listening = control_;
        listening->OnButtonClicked();
        // Starting and stopping write 配置.ini themselves: not a change made behind the window.
        if (view_) loaded_ = OnDisk();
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
        listening->Refresh();
        ShowPreviewResult();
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
    numbers_ = settings::ReadPushSettings(path);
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
    const bool saved = settings::SaveSettings(*view_, path, &numbers_);
    if (!view_) return;
    loaded_ = OnDisk();
    if (saved && wasUtf8) {
      settings::ShowStatusLine(*view_, Gbk(u"配置.ini 原是 UTF-8 编码，已改存为 GBK 编码"));
    }
    // The group box against the robot's groups.
    if (saved && link_.saved) {
      const Text note = link_.saved(settings::SettingsFromBoxes(*view_, numbers_));
      if (!note.empty() && view_) settings::ShowStatusLine(*view_, note);
    }
  }

  // 预览: the preview runs on its own thread with a copy of the boxes; the view timer shows its
  // result. A click while one runs starts no second one.
  void StartPreview() {
    if (!view_ || preview_ == nullptr) return;
    if (preview_->Start(settings::SettingsFromBoxes(*view_, numbers_))) {
      ShowPreview(Say(Words::kPreviewRunning));
    }
  }

  void ShowPreviewResult() {
    if (!view_ || preview_ == nullptr) return;
    const std::optional<PreviewResult> result = preview_->Take();
    if (result && !result->stopped) ShowPreview(PreviewText(*result));
  }

  void ShowPreview(const Text& text) {
    view_->SetText(controls::PreviewLabel(), text);
    view_->SetToolTip(controls::PreviewLabel(), text);
  }

  std::unique_ptr<ui::WindowView> view_;
  PreviewRunner* preview_ = nullptr;
  settings::PushSettingValues numbers_;  // the numbers of 推送设置, kept with the window
  std::shared_ptr<ListeningControl> control_;
  ListenerLink link_;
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
void OpenSettingsWindowWith(const ListenerLink& link, const ui::ViewFactory& factory) {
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
    created = window->Create(link, factory);
  } catch (...) {
    DestroySettingsWindow();
    throw;
  }
  if (!created) DestroySettingsWindow();
}
}  // namespace settings

void OpenSettingsWindow(const ListenerLink& link) {
  settings::OpenSettingsWindowWith(link, ui::CreateWindowView);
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
