// qxhost run: opens the settings window with Qx_Set and drives it the way an operator would.
//
//   qxhost ... run [ACTION]... [--seconds N] [--screenshot FILE]
//   actions, done in order:
//     --set CONTROL=TEXT   types TEXT (UTF-8) into the box named CONTROL
//     --click CONTROL      clicks the button named CONTROL
//     --wait N             runs the event loop for N seconds (fractions allowed)
//     --until FILE         runs the event loop until FILE exists (looked for every 50 ms), so
//                          that a script ends the run when what it waits for has happened
//     --dump               prints the window's caption and size and every control's state
//     --close              closes the window as an operator would (its close button)
//     --disable            calls Qx_EventDisable
//     --open               calls Qx_Set again
//
// Message boxes are answered with OK as soon as they appear; each is printed as
//   message caption="..." text="..."
// After the actions the event loop runs for --seconds, the window is saved as a PNG with
// --screenshot, and Qx_EventDisable is called when the window is still open. Controls are found
// by their widget names; a disabled control is not operated (as for an operator) and makes the
// exit status 1.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "devhost/qxhost.h"
#include "host/qx_export.h"

namespace xlpush::devhost {
namespace {

using SetFn = void(QX_STDCALL*)();
using DisableFn = int32_t(QX_STDCALL*)();

constexpr char kWindowName[] = "xlpush-settings";

GtkWidget* FindIn(GtkWidget* widget, std::string_view name) {
  if (name == gtk_widget_get_name(widget)) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* c = children; c != nullptr && found == nullptr; c = c->next) {
    found = FindIn(GTK_WIDGET(c->data), name);
  }
  g_list_free(children);
  return found;
}

// The first widget of that name in any top-level window.
GtkWidget* Find(std::string_view name) {
  GList* tops = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* t = tops; t != nullptr && found == nullptr; t = t->next) {
    found = FindIn(GTK_WIDGET(t->data), name);
  }
  g_list_free(tops);
  return found;
}

GtkWidget* SettingsWindow() { return Find(kWindowName); }

void Pump() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

void RunFor(double seconds) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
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

// Answers every message box that is showing with OK.
gboolean AnswerMessageBoxes(gpointer) {
  GList* tops = gtk_window_list_toplevels();
  for (GList* t = tops; t != nullptr; t = t->next) {
    if (!GTK_IS_MESSAGE_DIALOG(t->data) || !gtk_widget_get_visible(GTK_WIDGET(t->data))) continue;
    gchar* text = nullptr;
    g_object_get(t->data, "text", &text, nullptr);
    const char* title = gtk_window_get_title(GTK_WINDOW(t->data));
    std::printf("message caption=\"%s\" text=\"%s\"\n", title ? title : "", text ? text : "");
    std::fflush(stdout);
    g_free(text);
    gtk_dialog_response(GTK_DIALOG(t->data), GTK_RESPONSE_OK);
  }
  g_list_free(tops);
  return G_SOURCE_CONTINUE;
}

std::string TextOf(GtkWidget* w) {
  if (GTK_IS_ENTRY(w)) return gtk_entry_get_text(GTK_ENTRY(w));
  if (GTK_IS_BUTTON(w)) return gtk_button_get_label(GTK_BUTTON(w));
  if (GTK_IS_LABEL(w)) return gtk_label_get_text(GTK_LABEL(w));
  if (GTK_IS_TEXT_VIEW(w)) {
    GtkTextBuffer* b = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w));
    GtkTextIter s, e;
    gtk_text_buffer_get_bounds(b, &s, &e);
    gchar* t = gtk_text_buffer_get_text(b, &s, &e, FALSE);
    std::string out = t;
    g_free(t);
    return out;
  }
  return {};
}

const char* KindOf(GtkWidget* w) {
  if (GTK_IS_ENTRY(w)) return "entry";
  if (GTK_IS_BUTTON(w)) return "button";
  if (GTK_IS_LABEL(w)) return "label";
  if (GTK_IS_TEXT_VIEW(w)) return "textview";
  return "other";
}

void DumpChildren(GtkWidget* widget) {
  if (!GTK_IS_CONTAINER(widget)) return;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* c = children; c != nullptr; c = c->next) {
    GtkWidget* w = GTK_WIDGET(c->data);
    const std::string_view name = gtk_widget_get_name(w);
    if (!name.starts_with("Gtk")) {
      GtkAllocation a;
      // Placed widgets sit on the GtkFixed; a text view's allocation is inside its scroller.
      GtkWidget* placed = GTK_IS_TEXT_VIEW(w) ? gtk_widget_get_parent(w) : w;
      gtk_widget_get_allocation(placed, &a);
      std::printf("control %s %s x=%d y=%d w=%d h=%d enabled=%d", std::string(name).c_str(),
                  KindOf(w), a.x, a.y, a.width, a.height, gtk_widget_get_sensitive(w) ? 1 : 0);
      if (GTK_IS_ENTRY(w))
        std::printf(" masked=%d", gtk_entry_get_visibility(GTK_ENTRY(w)) ? 0 : 1);
      std::printf(" text=\"%s\"\n", TextOf(w).c_str());
    }
    DumpChildren(w);
  }
  g_list_free(children);
}

void Dump() {
  GtkWidget* window = SettingsWindow();
  if (window == nullptr) {
    std::printf("window none\n");
    return;
  }
  int x = 0, y = 0, w = 0, h = 0;
  gtk_window_get_position(GTK_WINDOW(window), &x, &y);
  gtk_window_get_size(GTK_WINDOW(window), &w, &h);
  const char* title = gtk_window_get_title(GTK_WINDOW(window));
  std::printf("window caption=\"%s\" x=%d y=%d w=%d h=%d\n", title ? title : "", x, y, w, h);
  DumpChildren(window);
  std::fflush(stdout);
}

bool Screenshot(const char* file) {
  GtkWidget* window = SettingsWindow();
  if (window == nullptr) return false;
  gtk_window_present(GTK_WINDOW(window));
  RunFor(0.3);  // let the window be mapped and drawn
  GdkWindow* gdk = gtk_widget_get_window(window);
  if (gdk == nullptr) return false;
  const int w = gdk_window_get_width(gdk), h = gdk_window_get_height(gdk);
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gdk, 0, 0, w, h);
  if (pixbuf == nullptr) return false;
  GError* error = nullptr;
  const bool ok = gdk_pixbuf_save(pixbuf, file, "png", &error, nullptr);
  if (error != nullptr) {
    std::fprintf(stderr, "qxhost: %s: %s\n", file, error->message);
    g_error_free(error);
  }
  g_object_unref(pixbuf);
  return ok;
}

GtkWidget* Operable(const std::string& name, int* status) {
  GtkWidget* w = Find(name);
  if (w == nullptr) {
    std::fprintf(stderr, "qxhost: no control %s\n", name.c_str());
  } else if (!gtk_widget_is_sensitive(w)) {
    std::printf("disabled %s\n", name.c_str());
    w = nullptr;
  }
  if (w == nullptr) *status = 1;
  return w;
}

}  // namespace

int Qxhost_run(Host& host, int argc, char** argv) {
  const auto set = host.Export<SetFn>("Qx_Set");
  const auto disable = host.Export<DisableFn>("Qx_EventDisable");
  if (set == nullptr || disable == nullptr) {
    std::fprintf(stderr, "qxhost: the plug-in lacks Qx_Set or Qx_EventDisable\n");
    return 1;
  }
  // The host owns the toolkit: bring it up before the plug-in opens its window.
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "qxhost: no display (set DISPLAY or run under xvfb-run)\n");
    return 1;
  }
  g_timeout_add(50, AnswerMessageBoxes, nullptr);
  set();
  Pump();
  if (SettingsWindow() == nullptr) {
    std::fprintf(stderr, "qxhost: Qx_Set opened no window\n");
    return 1;
  }

  int status = 0;
  double seconds = 0;
  const char* screenshot = nullptr;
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
      if (GtkWidget* w = Operable(assignment.substr(0, eq), &status)) {
        const std::string text = assignment.substr(eq + 1);
        if (GTK_IS_ENTRY(w)) {
          gtk_entry_set_text(GTK_ENTRY(w), text.c_str());
        } else if (GTK_IS_TEXT_VIEW(w)) {
          gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(w)), text.data(),
                                   static_cast<gint>(text.size()));
        } else {
          std::fprintf(stderr, "qxhost: %s is no box\n", assignment.substr(0, eq).c_str());
          status = 1;
        }
      }
    } else if (arg == "--click" && has_value) {
      if (GtkWidget* w = Operable(argv[++i], &status)) gtk_button_clicked(GTK_BUTTON(w));
    } else if (arg == "--wait" && has_value) {
      RunFor(std::atof(argv[++i]));
    } else if (arg == "--until" && has_value) {
      const char* file = argv[++i];
      while (!g_file_test(file, G_FILE_TEST_EXISTS)) RunFor(0.05);
    } else if (arg == "--seconds" && has_value) {
      seconds = std::atof(argv[++i]);
    } else if (arg == "--screenshot" && has_value) {
      screenshot = argv[++i];
    } else if (arg == "--dump") {
      Pump();
      Dump();
    } else if (arg == "--close") {
      if (GtkWidget* window = SettingsWindow()) gtk_window_close(GTK_WINDOW(window));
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
  if (screenshot != nullptr && !Screenshot(screenshot)) {
    std::fprintf(stderr, "qxhost: no screenshot taken\n");
    status = 1;
  }
  if (SettingsWindow() != nullptr) std::printf("Qx_EventDisable() = %d\n", disable());
  Pump();
  std::printf("window %s\n", SettingsWindow() != nullptr ? "open" : "closed");
  return status;
}

}  // namespace xlpush::devhost
