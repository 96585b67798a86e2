// A window view for tests: keeps texts, enabled states and timers in memory, records the calls
// that matter (enable changes, timer starts and stops, message boxes) and lets a test fire clicks
// and ticks the way the toolkit would.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/window_toolkit.h"

namespace xlpush::ui {

class FakeWindowView final : public WindowView {
 public:
  struct Message {
    Text text, caption;
  };
  struct Record {
    std::vector<std::string> calls;  // "disable NAME", "enable NAME", "start NAME MS", "stop NAME"
    std::vector<Message> messages;   // Ask's questions too
    std::vector<Answer> answers;     // what Ask answers, first to last; kCancel when none is left
    // Runs while a message box is open, as events handled by its modal loop would.
    std::function<void()> duringMessage;
    std::map<Text, uint32_t> running;  // running timers and their intervals
    int destroyed = 0;
    int presented = 0;
  };

  FakeWindowView(const FormSpec& form, WindowEvents* events, Record* record)
      : events_(events), record_(record), caption_(form.caption) {
    for (const ControlSpec& c : form.controls) {
      texts_[c.name] = c.text;
      enabled_[c.name] = true;
    }
  }
  ~FakeWindowView() override {
    record_->running.clear();
    ++record_->destroyed;
  }

  Text GetText(std::string_view c) const override {
    const auto it = texts_.find(Text(c));
    return it == texts_.end() ? Text() : it->second;
  }
  void SetText(std::string_view c, std::string_view text) override {
    if (texts_.count(Text(c))) texts_[Text(c)] = Text(text);
  }
  bool IsEnabled(std::string_view c) const override {
    const auto it = enabled_.find(Text(c));
    return it != enabled_.end() && it->second;
  }
  void SetEnabled(std::string_view c, bool enabled) override {
    enabled_[Text(c)] = enabled;
    record_->calls.push_back((enabled ? "enable " : "disable ") + std::string(c));
  }
  Text Caption() const override { return caption_; }
  void SetCaption(std::string_view caption) override { caption_ = Text(caption); }
  void StartTimer(std::string_view timer, uint32_t ms) override {
    record_->running[Text(timer)] = ms;
    record_->calls.push_back("start " + std::string(timer) + " " + std::to_string(ms));
  }
  void StopTimer(std::string_view timer) override {
    if (record_->running.erase(Text(timer))) record_->calls.push_back("stop " + std::string(timer));
  }
  void Present() override { ++record_->presented; }
  void ShowMessage(std::string_view text, std::string_view caption) override {
    record_->messages.push_back({Text(text), Text(caption)});
    if (record_->duringMessage) record_->duringMessage();  // may destroy this view
  }
  Answer Ask(std::string_view text, std::string_view caption) override {
    record_->messages.push_back({Text(text), Text(caption)});
    if (record_->answers.empty()) return Answer::kCancel;
    const Answer a = record_->answers.front();
    record_->answers.erase(record_->answers.begin());
    return a;
  }
  void SetToolTip(std::string_view c, std::string_view text) override { tips_[Text(c)] = text; }
  Text ToolTip(std::string_view c) const override {
    const auto it = tips_.find(Text(c));
    return it == tips_.end() ? Text() : it->second;
  }

  // What the toolkit would deliver. The events may destroy this view.
  WindowEvents* events() const { return events_; }

 private:
  WindowEvents* events_;
  Record* record_;
  Text caption_;
  std::map<Text, Text> texts_;
  std::map<Text, bool> enabled_;
  std::map<Text, Text> tips_;
};

}  // namespace xlpush::ui
