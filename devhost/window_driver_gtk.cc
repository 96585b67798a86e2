// The window driver of qxhost on GTK: controls are found by their widget names in any top-level
// window, boxes are GtkEntry or GtkTextView, message boxes are GtkMessageDialogs.
#include <gtk/gtk.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "devhost/window_driver.h"

namespace xlpush::devhost {
namespace {

// Drives a GTK settings window from outside its own code: it finds widgets by name, reads and
// changes their state, and saves a picture of the window. The driver keeps no widget pointers, so
// each operation on the window looks it up afresh among the top-level windows. Start has to
// succeed first, since it initialises GTK and sets up the timer that answers message boxes. That
// timer fires only while a main loop runs, be it Pump, RunFor, the wait inside Screenshot or the
// loop of a modal dialog.
constexpr char kWindowName[] = "xlpush-settings";

// Tests the widget itself before its children, so a top-level window can be found by its own name
// and an outer widget wins over an inner one of the same name. GTK gives an unnamed widget its
// class name, so "GtkButton" would match the first unnamed button.
GtkWidget* FindIn(GtkWidget* widget, std::string_view name) {
  if (name == gtk_widget_get_name(widget)) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* c = children; c != nullptr && found == nullptr; c = c->next) {
    found = FindIn(GTK_WIDGET(c->data), name);
  }
  // The list belongs to the caller but the widgets in it do not, so only the list is freed; the
  // loop ends by its condition, not by a return, so that this line is reached.
  g_list_free(children);
  return found;
}

// The first widget of that name in any top-level window.
GtkWidget* FindWidget(std::string_view name) {
  GList* tops = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* t = tops; t != nullptr && found == nullptr; t = t->next) {
    found = FindIn(GTK_WIDGET(t->data), name);
  }
  g_list_free(tops);
  return found;
}

GtkWidget* SettingsWindow() { return FindWidget(kWindowName); }

void RunLoopFor(double seconds) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // The timeout counts in milliseconds, so 0.3 seconds becomes 300. It removes itself after firing
  // once, and the loop is released only after the run has ended, so the callback's pointer is
  // still valid when it fires.
  g_timeout_add(
      static_cast<guint>(seconds * 1000),
      [](gpointer l) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
      },
      loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
}

// Answers every message box that is showing: OK, or for a question the chosen answer.
gboolean AnswerMessageBoxes(gpointer data) {
  const auto* driver = static_cast<const WindowDriver*>(data);
  const char* answer = driver->AnswerName();
  GList* tops = gtk_window_list_toplevels();
  for (GList* t = tops; t != nullptr; t = t->next) {
    // A dialog that was answered and then hidden, but not destroyed, stays in the list of
    // top-levels; the visibility test keeps it from being answered again.
    if (!GTK_IS_MESSAGE_DIALOG(t->data) || !gtk_widget_get_visible(GTK_WIDGET(t->data))) continue;
    gchar* text = nullptr;
    GtkMessageType type = GTK_MESSAGE_OTHER;
    g_object_get(t->data, "text", &text, "message-type", &type, nullptr);
    const char* title = gtk_window_get_title(GTK_WINDOW(t->data));
    const bool question = type == GTK_MESSAGE_QUESTION;
    std::printf("%s caption=\"%s\" text=\"%s\"", question ? "question" : "message",
                title ? title : "", text ? text : "");
    if (question) std::printf(" answer=%s", answer);
    std::printf("\n");
    // Flushed before the response is sent, so that a process reading the output sees the line even
    // if the dialog's handler runs for long.
    std::fflush(stdout);
    g_free(text);
    gint response = GTK_RESPONSE_OK;
    if (question) {
      // Any answer other than 'y' or 'n' counts as cancel. Boxes that are not questions keep the
      // OK set above.
      response = driver->Answer() == 'y'   ? GTK_RESPONSE_YES
                 : driver->Answer() == 'n' ? GTK_RESPONSE_NO
                                           : GTK_RESPONSE_CANCEL;
    }
    gtk_dialog_response(GTK_DIALOG(t->data), response);
  }
  g_list_free(tops);
  // Keeps the timer alive for later boxes; it ends when the driver's destructor removes it.
  return G_SOURCE_CONTINUE;
}

std::string TextOf(GtkWidget* w) {
  // An entry with masked input still gives its real text here, not the mask characters.
  if (GTK_IS_ENTRY(w)) return gtk_entry_get_text(GTK_ENTRY(w));
  if (GTK_IS_BUTTON(w)) return gtk_button_get_label(GTK_BUTTON(w));
  if (GTK_IS_LABEL(w)) return gtk_label_get_text(GTK_LABEL(w));
  if (GTK_IS_TEXT_VIEW(w)) {
    GtkTextBuffer* b = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w));
    GtkTextIter s, e;
    gtk_text_buffer_get_bounds(b, &s, &e);
    // FALSE leaves out text that is hidden by a tag. The returned string is a fresh allocation,
    // hence the copy and the g_free.
    gchar* t = gtk_text_buffer_get_text(b, &s, &e, FALSE);
    std::string out = t;
    g_free(t);
    return out;
  }
  return {};
}

// Tests the types in the same order as TextOf, so kind and text agree. Derived classes count as
// their base: a check box is a "button".
const char* KindOf(GtkWidget* w) {
  if (GTK_IS_ENTRY(w)) return "entry";
  if (GTK_IS_BUTTON(w)) return "button";
  if (GTK_IS_LABEL(w)) return "label";
  if (GTK_IS_TEXT_VIEW(w)) return "textview";
  return "other";
}

// The named widgets under `widget`, depth first; unnamed ones carry their class name.
void ReadChildren(GtkWidget* widget, WindowState* out) {
  if (!GTK_IS_CONTAINER(widget)) return;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* c = children; c != nullptr; c = c->next) {
    GtkWidget* w = GTK_WIDGET(c->data);
    const std::string_view name = gtk_widget_get_name(w);
    // An unnamed widget is left out of the result but is still descended into below, so named
    // controls inside plain layout boxes are found. A name that itself begins with "Gtk" is
    // treated as unnamed.
    if (!name.starts_with("Gtk")) {
      GtkAllocation a;
      // Placed widgets sit on the GtkFixed; a text view's allocation is inside its scroller.
      GtkWidget* placed = GTK_IS_TEXT_VIEW(w) ? gtk_widget_get_parent(w) : w;
      gtk_widget_get_allocation(placed, &a);
      ControlState state{.name = std::string(name),
                         .kind = KindOf(w),
                         .x = a.x,
                         .y = a.y,
                         .w = a.width,
                         .h = a.height,
                         .enabled = gtk_widget_get_sensitive(w) != FALSE,
                         .text = TextOf(w),
                         .tip = {}};
      if (GTK_IS_ENTRY(w)) state.masked = gtk_entry_get_visibility(GTK_ENTRY(w)) ? 0 : 1;
      if (gchar* tip = gtk_widget_get_tooltip_text(w)) {
        state.tip = tip;
        g_free(tip);
      }
      out->controls.push_back(std::move(state));
    }
    ReadChildren(w, out);
  }
  g_list_free(children);
}

class GtkWindowDriver final : public WindowDriver {
 public:
  ~GtkWindowDriver() override {
    // Without this the timer would go on calling AnswerMessageBoxes with a pointer to a destroyed
    // driver.
    if (answering_ != 0) g_source_remove(answering_);
  }

  // Call once, before the other methods. gtk_init_check reports a missing display by its result,
  // where gtk_init would end the process.
  bool Start() override {
    if (!gtk_init_check(nullptr, nullptr)) {
      std::fprintf(stderr, "qxhost: no display (set DISPLAY or run under xvfb-run)\n");
      return false;
    }
    answering_ = g_timeout_add(50, AnswerMessageBoxes, this);
    return true;
  }

  bool WindowOpen() override { return SettingsWindow() != nullptr; }

  bool Read(WindowState* out) override {
    GtkWidget* window = SettingsWindow();
    if (window == nullptr) return false;
    // Filled apart from *out, which therefore stays as it was when there is no window.
    WindowState state;
    gtk_window_get_position(GTK_WINDOW(window), &state.x, &state.y);
    gtk_window_get_size(GTK_WINDOW(window), &state.w, &state.h);
    const char* title = gtk_window_get_title(GTK_WINDOW(window));
    state.caption = title ? title : "";
    ReadChildren(window, &state);
    *out = std::move(state);
    return true;
  }

  // The result is a plain pointer without a reference, null if nothing has that name. It is good
  // only as long as the widget lives, so look it up again after the window has been closed or
  // rebuilt.
  Control Find(std::string_view name) override { return FindWidget(name); }

  bool Enabled(Control control) override {
    return gtk_widget_is_sensitive(static_cast<GtkWidget*>(control)) != FALSE;
  }

  bool SetText(Control control, const std::string& utf8) override {
    auto* w = static_cast<GtkWidget*>(control);
    if (GTK_IS_ENTRY(w)) {
      // The entry takes a C string and so stops at a zero byte, while the text buffer below is
      // given the length.
      gtk_entry_set_text(GTK_ENTRY(w), utf8.c_str());
    } else if (GTK_IS_TEXT_VIEW(w)) {
      gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(w)), utf8.data(),
                               static_cast<gint>(utf8.size()));
    } else {
      // Reached for labels, buttons and other kinds, and for a null control, since GTK's type
      // checks are false for null.
      return false;
    }
    return true;
  }

  void Click(Control control) override {
    auto* w = static_cast<GtkWidget*>(control);
    // Emits the signal at once, and does so for an insensitive button too, so callers who care ask
    // Enabled first. A handler that runs a modal dialog returns only after the timer has answered
    // it.
    if (GTK_IS_BUTTON(w)) gtk_button_clicked(GTK_BUTTON(w));
  }

  void Close() override {
    // GTK delivers the close request from an idle callback, so the loop has to run, by Pump or
    // RunFor, before WindowOpen can turn false.
    if (GtkWidget* window = SettingsWindow()) gtk_window_close(GTK_WINDOW(window));
  }

  // Handles what is already pending and returns without waiting for more; timers not yet due are
  // left for a later call.
  void Pump() override {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  }

  void RunFor(double seconds) override { RunLoopFor(seconds); }

  bool Screenshot(const std::string& utf8_path) override {
    GtkWidget* window = SettingsWindow();
    if (window == nullptr) return false;
    gtk_window_present(GTK_WINDOW(window));
    RunLoopFor(0.3);  // let the window be mapped and drawn
    GdkWindow* gdk = gtk_widget_get_window(window);
    // A window that has not been realized has no GdkWindow, and so nothing to capture.
    if (gdk == nullptr) return false;
    const int w = gdk_window_get_width(gdk), h = gdk_window_get_height(gdk);
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gdk, 0, 0, w, h);
    if (pixbuf == nullptr) return false;
    GError* error = nullptr;
    const bool ok = gdk_pixbuf_save(pixbuf, utf8_path.c_str(), "png", &error, nullptr);
    if (error != nullptr) {
      std::fprintf(stderr, "qxhost: %s: %s\n", utf8_path.c_str(), error->message);
      g_error_free(error);
    }
    g_object_unref(pixbuf);
    return ok;
  }

 private:
  // The timer's source id; 0, which GLib never hands out, means that no timer is running.
  guint answering_ = 0;
};

}  // namespace

std::unique_ptr<WindowDriver> NewWindowDriver() { return std::make_unique<GtkWindowDriver>(); }

}  // namespace xlpush::devhost
