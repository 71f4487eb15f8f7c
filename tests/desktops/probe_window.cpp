// probe_window: a plain window of another program, for the desktop tests to move the
// pointer onto, to give the focus to, and to ask what lies under the pointer. A native
// Wayland window with GDK_BACKEND=wayland, an X window (through XWayland) with
// GDK_BACKEND=x11.
//   probe_window [--maximized | --at X,Y,W,H] [--title TITLE]
// It says on standard output, one line each, what happens to it: "mapped", "enter X Y",
// "leave X Y" (in its own coordinates), "focus-in", "focus-out". A line "where" on standard
// input is answered with "at X Y" (the pointer over it, in its own coordinates) or "away";
// the end of standard input closes it.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The pointer over the window, in its own coordinates, as the last event left it.
bool pointer_inside = false;
int pointer_x = 0;
int pointer_y = 0;

void say(const char* what) {
  std::printf("%s\n", what);
  std::fflush(stdout);
}

gboolean on_crossing(GtkWidget*, GdkEventCrossing* event, gpointer) {
  // Into or out of a child of its own: still over the window.
  if (event->detail == GDK_NOTIFY_INFERIOR) return FALSE;
  pointer_inside = event->type == GDK_ENTER_NOTIFY;
  pointer_x = static_cast<int>(event->x);
  pointer_y = static_cast<int>(event->y);
  // Where, in the window's own coordinates (a Wayland client knows no other).
  char line[64];
  std::snprintf(line, sizeof line, "%s %d %d", event->type == GDK_ENTER_NOTIFY ? "enter" : "leave",
                static_cast<int>(event->x), static_cast<int>(event->y));
  say(line);
  return FALSE;
}

gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer) {
  pointer_inside = true;
  pointer_x = static_cast<int>(event->x);
  pointer_y = static_cast<int>(event->y);
  return FALSE;
}

gboolean on_focus(GtkWidget*, GdkEventFocus* event, gpointer) {
  say(event->in ? "focus-in" : "focus-out");
  return FALSE;
}

gboolean on_map(GtkWidget*, GdkEvent*, gpointer) {
  say("mapped");
  return FALSE;
}

gboolean on_input(GIOChannel* channel, GIOCondition, gpointer) {
  gchar* line = nullptr;
  gsize length = 0;
  GIOStatus status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
  if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
    gtk_main_quit();
    return FALSE;
  }
  if (line && std::strncmp(line, "where", 5) == 0) {
    char answer[64];
    if (pointer_inside) std::snprintf(answer, sizeof answer, "at %d %d", pointer_x, pointer_y);
    else std::snprintf(answer, sizeof answer, "away");
    say(answer);
  }
  g_free(line);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  bool maximized = false;
  int x = -1;
  int y = -1;
  int width = 400;
  int height = 300;
  std::string title = "probe";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--maximized") == 0) {
      maximized = true;
    } else if (std::strcmp(argv[i], "--at") == 0 && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%d,%d,%d,%d", &x, &y, &width, &height) != 4) return 2;
    } else if (std::strcmp(argv[i], "--title") == 0 && i + 1 < argc) {
      title = argv[++i];
    } else {
      std::fprintf(stderr, "usage: probe_window [--maximized | --at X,Y,W,H] [--title TITLE]\n");
      return 2;
    }
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  if (x >= 0 && y >= 0) gtk_window_move(GTK_WINDOW(window), x, y);
  if (maximized) gtk_window_maximize(GTK_WINDOW(window));
  // A colour of its own, to tell it apart in a screenshot.
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "window { background: #c0392b; }", -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);

  gtk_widget_add_events(window, GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_FOCUS_CHANGE_MASK |
                                    GDK_POINTER_MOTION_MASK);
  g_signal_connect(window, "motion-notify-event", G_CALLBACK(on_motion), nullptr);
  g_signal_connect(window, "enter-notify-event", G_CALLBACK(on_crossing), nullptr);
  g_signal_connect(window, "leave-notify-event", G_CALLBACK(on_crossing), nullptr);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus), nullptr);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(on_map), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_input, nullptr);

  gtk_widget_show_all(window);
  gtk_main();
  g_io_channel_unref(input);
  return 0;
}
