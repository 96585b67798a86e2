#include "settings/settings_window.h"

#include <atomic>
#include <memory>
#include <thread>

#include "platform/gbk.h"
#include "settings/config_file.h"
#include "settings/control_names.h"
#include "settings/listening_control.h"
#include "settings/listening_state.h"
#include "settings/push_settings.h"
#include "settings/settings_form.h"

namespace xlpush {
namespace {

class SettingsWindow final : public ui::WindowEvents,
                             public std::enable_shared_from_this<SettingsWindow> {
 public:
  // Creates and sets up the window; false when no view could be created.
  bool Create(const ListenerLink& link, const ui::ViewFactory& factory) {
    const ui::FormSpec& form = settings::SettingsForm();
    view_ = factory(form, this);
    if (view_ == nullptr) return false;
    link_ = link;
    control_ =
        std::make_shared<ListeningControl>(view_.get(), link, &numbers_, settings::ConfigPath());
    settings::LoadSettings(*view_, settings::ConfigPath());
    numbers_ = settings::ReadPushSettings(settings::ConfigPath());
    // The APPID the window starts with is the stored one.
    view_->SetCaption(settings::CaptionFor(form.caption, view_->GetText(controls::AppidBox())));
    // Opened while listening, the boxes show what runs (a failed save may have left the file
    // behind), and stay locked.
    if (link.listener != nullptr) {
      const ListenerState state = link.listener->State();
      if (state.listening) {
        for (const auto& [setting, text] : state.settings) {
          const Text box = controls::BoxOf(setting);
          if (!box.empty()) view_->SetText(box, text);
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
        if (view_ && settings::SaveSettings(*view_, settings::ConfigPath(), &numbers_) &&
            link_.saved && view_) {
          const Text note = link_.saved(settings::SettingsFromBoxes(*view_, numbers_));
          if (!note.empty() && view_) view_->SetText(controls::StatusLabel(), note);
        }
      } else if (control == controls::ListenButton()) {
        const auto listening = control_;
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
        listening->Refresh();
      }
    } catch (...) {
    }
  }

  void OnCloseRequested() override { DestroySettingsWindow(); }

 private:
  std::unique_ptr<ui::WindowView> view_;
  settings::PushSettingValues numbers_;  // the numbers of 推送设置, kept with the window
  std::shared_ptr<ListeningControl> control_;
  ListenerLink link_;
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
