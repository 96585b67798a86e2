/*
 * Turns a click into a start or a stop, and the listener's versioned state into the caption, the
 * locked boxes and the status line. OnButtonClicked decides by the caption now on the button, so
 * Show, which writes that caption, also settles what the next click does. A successful start and a
 * stop call Refresh at once instead of waiting for the view timer.
 */
#include "settings/listening_control.h"

#include "platform/gbk.h"
#include "push/failure_texts.h"
#include "settings/config_file.h"
#include "settings/control_names.h"
#include "settings/listening_checks.h"
#include "settings/listening_state.h"
#include "settings/status_line.h"

namespace xlpush {

ListeningControl::ListeningControl(ui::WindowView* view, ListenerLink link,
                                   const settings::PushSettingValues* numbers, Text configPath)
    : view_(view), link_(std::move(link)), numbers_(numbers), configPath_(std::move(configPath)) {}

void ListeningControl::OnButtonClicked() {
  if (view_ == nullptr || link_.listener == nullptr) return;
  const Text caption = view_->GetText(controls::ListenButton());
  if (caption == Gbk(u"开始监听")) {
    // What the cycle cannot do without is checked first; advice that does not block goes on
    // every status line of the run.
    const auto findings = settings::CheckListening(settings::ListeningTextsOf(*view_));
    if (settings::AnyBlocking(findings)) {
      settings::ShowStatusLine(*view_, settings::RefusedStartText(findings));
      return;
    }
    // Must be set before the Refresh at the end, because Show appends it to the run's first
    // status.
    advice_ = settings::JoinFindings(findings);
    const settings::PushSettingValues none;
    const settings::PushSettingValues& numbers = numbers_ != nullptr ? *numbers_ : none;
    std::string error;
    // The && keeps the order: the listening flag is set to 1 only after the boxes are in the file,
    // and `error` comes from the step that failed.
    const bool saved = settings::SaveBoxes(*view_, configPath_, numbers, &error) &&
                       settings::WriteListening(configPath_, true, &error);
    const Text note = saved ? Say(Words::kStartedSaved) : Say(Words::kStartedUnsaved, {error});
    if (!link_.listener->Start(settings::SettingsFromBoxes(*view_, numbers), note)) {
      settings::ShowStatusLine(*view_, Say(Words::kNoThread));
      return;
    }
  } else if (caption == Gbk(u"停止监听")) {
    link_.listener->Stop(/*wait=*/false);
    std::string error;
    const bool recorded = settings::WriteListening(configPath_, false, &error);
    Refresh();
    // Shown after Refresh, since Show may write the listener's own status to the same line and
    // would cover this message.
    if (!recorded) {
      settings::ShowStatusLine(*view_, Say(Words::kStopNotRecorded, {error}));
    }
    return;
  } else {
    return;
  }
  Refresh();
}

void ListeningControl::Refresh() {
  if (view_ == nullptr || link_.listener == nullptr) return;
  uint64_t version = 0;
  const ListenerState state = link_.listener->State(&version);
  // An unchanged version leaves the window alone, so a message put on the status line by a click
  // survives the timer's ticks until the state changes.
  if (version == shown_) return;
  shown_ = version;
  Show(state);
}

void ListeningControl::Show(const ListenerState& state) {
  view_->SetText(controls::ListenButton(), state.listening ? Gbk(u"停止监听") : Gbk(u"开始监听"));
  // Locked only when that changes: an operator's stop unlocks at once, in the boxes' order.
  if (state.listening != shownListening_) {
    for (const Text& box : controls::LockedBoxes()) view_->SetEnabled(box, !state.listening);
  }
  shownListening_ = state.listening;
  // Cleared before the status is put together, so the status of a stopped listener no longer
  // carries the run's advice.
  if (!state.listening) advice_.clear();
  if (!state.status.empty()) {
    settings::ShowStatusLine(*view_,
                             advice_.empty() ? state.status : state.status + Gbk(u"；") + advice_);
  }
}

}  // namespace xlpush
