// The settings window's view on GTK 3: a top-level window with the form's controls on a GtkFixed
// at the form's coordinates. Widgets are named after their controls (UTF-8) so that a driving
// program can find them. Texts are GBK at the interface and UTF-8 inside GTK.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "platform/event_pump.h"
#include "platform/gbk.h"
#include "platform/window_toolkit.h"

namespace xlpush::ui {
namespace {

// The height of one line of the controls' 9 pt text, in pixels, for a wrapping label's lines.
constexpr int kLineHeight = 15;

// Multi-line boxes hold CR LF line ends, as a Windows edit box does; GTK uses LF.
std::string ToLf(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    out.push_back(s[i]);
  }
  return out;
}

std::string ToCrLf(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  for (char c : s) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

// Handles what is pending on the window thread's context. Bounded, so that a short timer that
// keeps falling due cannot hold the caller here forever.
void PumpGtk() {
  GMainContext* context = g_main_context_ref_thread_default();
  for (int i = 0; i < 1000 && g_main_context_pending(context); ++i) {
    g_main_context_iteration(context, FALSE);
  }
  g_main_context_unref(context);
}

class GtkView;

struct Callback {
  GtkView* view;
  Text name;
};

void FreeCallback(gpointer data, GClosure*) { delete static_cast<Callback*>(data); }

class GtkView final : public WindowView {
 public:
  GtkView(const FormSpec& form, WindowEvents* events) : events_(events) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_name(window_, "xlpush-settings");
    gtk_window_set_title(GTK_WINDOW(window_), GbkToUtf8(form.caption).c_str());
    gtk_window_move(GTK_WINDOW(window_), form.left, form.top);
    gtk_window_set_default_size(GTK_WINDOW(window_), form.width, form.height);
    ApplyStyle(form.background);
    g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);

    GtkWidget* fixed = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(window_), fixed);
    for (const ControlSpec& c : form.controls) {
      GtkWidget* widget = nullptr;  // what carries the name and the text
      GtkWidget* placed = nullptr;  // what sits on the GtkFixed
      switch (c.kind) {
        case ControlKind::kLabel:
          widget = placed = gtk_label_new(GbkToUtf8(c.text).c_str());
          gtk_label_set_xalign(GTK_LABEL(widget), 0.0f);
          if (c.wrap) {
            // Wrapped within the control's fixed width (its size request), at most the lines
            // its height holds, the rest cut with "…": so a long text can neither widen nor
            // heighten the window. Chinese text has no blanks: it may break between characters.
            gtk_label_set_line_wrap(GTK_LABEL(widget), TRUE);
            gtk_label_set_line_wrap_mode(GTK_LABEL(widget), PANGO_WRAP_WORD_CHAR);
            gtk_label_set_ellipsize(GTK_LABEL(widget), PANGO_ELLIPSIZE_END);
            gtk_label_set_lines(GTK_LABEL(widget), std::max(1, c.height / kLineHeight));
          }
          break;
        case ControlKind::kEdit:
          if (c.multiline) {
            widget = gtk_text_view_new();
            gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(widget), GTK_WRAP_CHAR);
            placed = gtk_scrolled_window_new(nullptr, nullptr);
            gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(placed), GTK_SHADOW_IN);
            // Scrollable without scroll bars, like a plain multi-line edit box: the bars' own
            // minimum height would not fit the form's 32 pixels.
            gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(placed), GTK_POLICY_NEVER,
                                           GTK_POLICY_EXTERNAL);
            gtk_container_add(GTK_CONTAINER(placed), widget);
            if (c.textTip) {
              g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget)), "changed",
                               G_CALLBACK(OnBufferTipChanged), widget);
            }
          } else {
            widget = placed = gtk_entry_new();
            gtk_entry_set_width_chars(GTK_ENTRY(widget), 1);
            if (c.masked) gtk_entry_set_visibility(GTK_ENTRY(widget), FALSE);
            if (c.textTip)
              g_signal_connect(widget, "changed", G_CALLBACK(OnTextTipChanged), nullptr);
          }
          break;
        case ControlKind::kButton:
          widget = placed = gtk_button_new_with_label(GbkToUtf8(c.text).c_str());
          g_signal_connect_data(widget, "clicked", G_CALLBACK(OnClicked),
                                new Callback{this, c.name}, FreeCallback, GConnectFlags(0));
          break;
        case ControlKind::kTimer:
          continue;  // invisible at run time
      }
      gtk_widget_set_name(widget, GbkToUtf8(c.name).c_str());
      gtk_widget_set_size_request(placed, c.width, c.height);
      gtk_fixed_put(GTK_FIXED(fixed), placed, c.left, c.top);
      widgets_[c.name] = widget;
      if (c.kind == ControlKind::kEdit) SetText(c.name, c.text);
    }
    gtk_widget_show_all(window_);
    SetPendingEventPump(PumpGtk);
  }

  ~GtkView() override {
    SetPendingEventPump(nullptr);
    for (auto& [name, source] : timers_) DestroySource(source);
    timers_.clear();
    gtk_widget_destroy(window_);
  }

  Text GetText(std::string_view control) const override {
    GtkWidget* w = Find(control);
    if (w == nullptr) return Text();
    if (GTK_IS_ENTRY(w)) return Utf8ToGbk(gtk_entry_get_text(GTK_ENTRY(w)));
    if (GTK_IS_BUTTON(w)) return Utf8ToGbk(gtk_button_get_label(GTK_BUTTON(w)));
    if (GTK_IS_LABEL(w)) return Utf8ToGbk(gtk_label_get_text(GTK_LABEL(w)));
    if (GTK_IS_TEXT_VIEW(w)) {
      GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w));
      GtkTextIter begin, end;
      gtk_text_buffer_get_bounds(buffer, &begin, &end);
      gchar* text = gtk_text_buffer_get_text(buffer, &begin, &end, FALSE);
      Text out = Utf8ToGbk(ToCrLf(text));
      g_free(text);
      return out;
    }
    return Text();
  }

  void SetText(std::string_view control, std::string_view text) override {
    GtkWidget* w = Find(control);
    if (w == nullptr) return;
    const std::string utf8 = GbkToUtf8(TextOf(text));
    if (GTK_IS_ENTRY(w)) {
      gtk_entry_set_text(GTK_ENTRY(w), utf8.c_str());
    } else if (GTK_IS_BUTTON(w)) {
      gtk_button_set_label(GTK_BUTTON(w), utf8.c_str());
    } else if (GTK_IS_LABEL(w)) {
      gtk_label_set_text(GTK_LABEL(w), utf8.c_str());
    } else if (GTK_IS_TEXT_VIEW(w)) {
      const std::string lf = ToLf(utf8);
      gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(w)), lf.data(),
                               static_cast<gint>(lf.size()));
    }
  }

  bool IsEnabled(std::string_view control) const override {
    GtkWidget* w = Find(control);
    return w != nullptr && gtk_widget_get_sensitive(w);
  }

  void SetEnabled(std::string_view control, bool enabled) override {
    if (GtkWidget* w = Find(control)) gtk_widget_set_sensitive(w, enabled);
  }

  Text Caption() const override { return Utf8ToGbk(gtk_window_get_title(GTK_WINDOW(window_))); }

  void SetCaption(std::string_view caption) override {
    gtk_window_set_title(GTK_WINDOW(window_), GbkToUtf8(TextOf(caption)).c_str());
  }

  void StartTimer(std::string_view timer, uint32_t milliseconds) override {
    StopTimer(timer);
    GSource* source = g_timeout_source_new(milliseconds);
    g_source_set_callback(source, OnTick, new Callback{this, Text(timer)},
                          [](gpointer data) { delete static_cast<Callback*>(data); });
    GMainContext* context = g_main_context_ref_thread_default();
    g_source_attach(source, context);
    g_main_context_unref(context);
    timers_[Text(timer)] = source;
  }

  void StopTimer(std::string_view timer) override {
    const auto it = timers_.find(Text(timer));
    if (it == timers_.end()) return;
    DestroySource(it->second);
    timers_.erase(it);
  }

  void Present() override { gtk_window_present(GTK_WINDOW(window_)); }

  void SetToolTip(std::string_view control, std::string_view text) override {
    if (GtkWidget* w = Find(control)) SetTip(w, GbkToUtf8(TextOf(text)));
  }

  Text ToolTip(std::string_view control) const override {
    GtkWidget* w = Find(control);
    if (w == nullptr) return Text();
    gchar* tip = gtk_widget_get_tooltip_text(w);
    const Text out = tip ? Utf8ToGbk(tip) : Text();
    g_free(tip);
    return out;
  }

  Answer Ask(std::string_view text, std::string_view caption) override {
    GtkWidget* box =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
                               "%s", GbkToUtf8(TextOf(text)).c_str());
    gtk_dialog_add_buttons(GTK_DIALOG(box), "是", GTK_RESPONSE_YES, "否", GTK_RESPONSE_NO, "取消",
                           GTK_RESPONSE_CANCEL, nullptr);
    gtk_window_set_title(GTK_WINDOW(box), GbkToUtf8(TextOf(caption)).c_str());
    gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
    const gint response = gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    if (response == GTK_RESPONSE_YES) return Answer::kYes;
    if (response == GTK_RESPONSE_NO) return Answer::kNo;
    return Answer::kCancel;
  }

  void ShowMessage(std::string_view text, std::string_view caption) override {
    // No parent: the box belongs to no window. Nothing of the view is touched after the box
    // closes, since the window may have been destroyed meanwhile.
    GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER,
                                            GTK_BUTTONS_OK, "%s", GbkToUtf8(TextOf(text)).c_str());
    gtk_window_set_title(GTK_WINDOW(box), GbkToUtf8(TextOf(caption)).c_str());
    gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
  }

 private:
  GtkWidget* Find(std::string_view control) const {
    const auto it = widgets_.find(Text(control));
    return it == widgets_.end() ? nullptr : it->second;
  }

  static void DestroySource(GSource* source) {
    g_source_destroy(source);
    g_source_unref(source);
  }

  void ApplyStyle(uint32_t background) {
    char css[512];
    std::snprintf(css, sizeof css,
                  "#xlpush-settings { background-color: #%06X; }"
                  "#xlpush-settings * { font-size: 9pt; }"
                  "#xlpush-settings entry { min-height: 0; padding: 2px 4px; }"
                  "#xlpush-settings button { min-height: 0; padding: 2px 4px; }",
                  background & 0xFFFFFFu);
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(window_),
                                              GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
  }

  static void SetTip(GtkWidget* w, const std::string& utf8) {
    gtk_widget_set_tooltip_text(w, utf8.empty() ? nullptr : utf8.c_str());
  }

  static void OnTextTipChanged(GtkEditable* entry, gpointer) {
    SetTip(GTK_WIDGET(entry), gtk_entry_get_text(GTK_ENTRY(entry)));
  }

  static void OnBufferTipChanged(GtkTextBuffer* buffer, gpointer view) {
    GtkTextIter begin, end;
    gtk_text_buffer_get_bounds(buffer, &begin, &end);
    gchar* text = gtk_text_buffer_get_text(buffer, &begin, &end, FALSE);
    SetTip(GTK_WIDGET(view), text);
    g_free(text);
  }

  // Each handler reads what it needs before calling out: the handler may destroy the view.
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    WindowEvents* events = static_cast<GtkView*>(data)->events_;
    events->OnCloseRequested();
    return TRUE;  // the handler destroyed the window (or chose to keep it)
  }

  static void OnClicked(GtkButton*, gpointer data) {
    const auto* cb = static_cast<Callback*>(data);
    const Text name = cb->name;
    WindowEvents* events = cb->view->events_;
    events->OnClick(name);
  }

  static gboolean OnTick(gpointer data) {
    const auto* cb = static_cast<Callback*>(data);
    const Text name = cb->name;
    WindowEvents* events = cb->view->events_;
    events->OnTimer(name);
    return G_SOURCE_CONTINUE;
  }

  WindowEvents* events_;
  GtkWidget* window_ = nullptr;
  std::map<Text, GtkWidget*, std::less<>> widgets_;
  std::map<Text, GSource*, std::less<>> timers_;
};

}  // namespace

std::unique_ptr<WindowView> CreateWindowView(const FormSpec& form, WindowEvents* events) {
  if (gdk_display_get_default() == nullptr) {
    // The plug-in brings GTK up itself: leave the host's locale alone.
    gtk_disable_setlocale();
    if (!gtk_init_check(nullptr, nullptr)) return nullptr;
  }
  return std::make_unique<GtkView>(form, events);
}

}  // namespace xlpush::ui
