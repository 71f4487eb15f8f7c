#pragma once
// A native window of the GTK shell: a GtkWindow holding an overlay of web views.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_toolkit.h"
#include "platform/shell.h"

namespace nimbra::gtk {

class GtkShell;

class GtkShellWindow final : public Window {
 public:
  GtkShellWindow(GtkShell& shell, const WindowOptions& options);
  ~GtkShellWindow() override;

  // Main thread: builds the native window.
  void build(const WindowOptions& options);

  bool exists() const override { return exists_.load(); }
  void set_events(WindowEvents events) override;

  // Main thread only, for the shell and the web views.
  GtkWindow* native() const { return window_; }
  // A page shows `view` fullscreen: it fills the window alone while the window is
  // fullscreen; moves and resizes are not reported meanwhile and the position and size
  // answered are the normal ones.
  void enter_page_fullscreen(GtkWidget* view);
  // The page left fullscreen; the rest follows once the window is no longer fullscreen.
  void leave_page_fullscreen();
  GtkLayout* layout() const { return layout_; }
  GtkOverlay* overlay() const { return overlay_; }
  // Main thread: the window's frame in points.
  Rect frame_points() const;
  // The X11 id of the window while it is realized, else 0.
  uint32_t x11_id() const;
  // The pointer came in (true) or went out, as the compositor reports it where the X
  // server cannot tell (gtk_window_pointer.cpp).
  void deliver_crossing(bool inside);
  // The wheel turned over one of the window's views: true when it was Ctrl with the wheel
  // and the window took it as zoom (gtk_window_keys.cpp).
  bool take_wheel_zoom(const GdkEventScroll& event);

 private:
  // Window's hooks: on the main thread, but is_visible_impl (any thread).
  Status show_impl() override;
  Status hide_impl() override;
  Result<bool> is_visible_impl() override;
  Status unminimize_impl() override;
  Result<bool> is_minimized_impl() override;
  Status set_focus_impl() override;
  Status set_title_impl(std::string title) override;
  Result<PhysicalPosition> outer_position_impl() override;
  Result<PhysicalSize> inner_size_impl() override;
  Result<double> scale_factor_impl() override;
  Status set_outer_position_impl(PhysicalPosition position) override;
  Status set_inner_size_impl(PhysicalSize size) override;
  Result<Rect> frame_impl() override;
  Result<Rect> content_rect_impl() override;
  Status set_frame_impl(Rect frame) override;
  Result<std::optional<Rect>> screen_frame_impl() override;
  Status set_always_on_top_impl(bool on_top) override;
  Result<bool> is_always_on_top_impl() override;
  Status set_on_every_workspace_impl(bool on_every) override;
  Result<bool> is_on_every_workspace_impl() override;
  Status raise_without_focus_impl() override;
  Result<WindowSpaceState> space_state_impl() override;
  Status start_dragging_impl() override;
  Status start_resize_dragging_impl(ResizeDirection direction) override;
  Status close_impl() override;
  Status destroy_impl() override;
  Status set_click_through_impl(bool click_through) override;
  Result<bool> is_click_through_impl() override;
  Status watch_pointer_crossings_impl(std::function<void(bool inside)> crossed) override;
  Result<std::shared_ptr<WebView>> add_web_view_impl(WebViewOptions options) override;

  // Main thread: the geometry helpers in points.
  Rect content_points() const;
  int scale() const;
  PhysicalPosition outer_position_now() const;
  PhysicalSize inner_size_now() const;
  WindowEvents events_copy() const;
  void run_close_request();
  void apply_keep_above();
  // Main thread: back to the geometry and the views of before the page's fullscreen.
  void restore_from_page_fullscreen();

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEventFocus*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEventFocus*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
  static gboolean on_key_press(GtkWidget*, GdkEventKey*, gpointer self);
  static gboolean on_key_release(GtkWidget*, GdkEventKey*, gpointer self);
  // The window's own keys (gtk_window_keys.cpp): true when the press was one and is taken.
  bool take_window_key(const GdkEventKey& event);
  static gboolean on_visibility(GtkWidget*, GdkEventVisibility*, gpointer self);
  static void on_shown_or_hidden(GtkWidget*, gpointer self);
  static void on_scale_factor(GObject*, GParamSpec*, gpointer self);
  // Click-through and pointer crossings (gtk_window_pointer.cpp).
  void apply_click_through();
  static void on_realize_click_through(GtkWidget*, gpointer self);
  static gboolean on_crossing(GtkWidget*, GdkEventCrossing* event, gpointer self);

  GtkShell& shell_;
  std::atomic<bool> exists_{true};
  // Whether the window is shown, kept by its show and hide signals so any thread can read
  // it without a trip to the main thread (the leave watchers ask ten times a second).
  std::atomic<bool> visible_{false};

  // Main thread only from here.
  GObjectPtr<GtkWindow> window_ref_;
  GtkWindow* window_ = nullptr;
  GtkOverlay* overlay_ = nullptr;
  GtkLayout* layout_ = nullptr;
  std::vector<SignalConnection> connections_;
  bool on_top_ = false;
  // Above the floating windows while the user works in it (see set_focus).
  bool raised_for_user_ = false;
  // Raised so whenever it gets the focus, however it got it (WindowOptions).
  bool above_others_while_focused_ = false;
  bool on_every_workspace_ = false;
  bool minimized_ = false;
  bool fully_obscured_ = false;
  std::optional<PhysicalPosition> last_position_;
  std::optional<PhysicalSize> last_size_;
  int last_scale_ = 1;
  // While a page is fullscreen: the window's normal geometry (what outer_position and
  // inner_size answer meanwhile, so the saved window state keeps it), the view shown and
  // where it was, the views hidden.
  struct PageFullscreen {
    PhysicalPosition position{};
    PhysicalSize size{};
    GtkWidget* view = nullptr;
    Rect view_frame{};
    std::vector<GtkWidget*> hidden{};
    bool window_fullscreen = false;  // the window manager made the window fullscreen
    // The page left fullscreen; the window goes back once the window manager says it is
    // normal again, unless the page comes back to fullscreen first.
    bool leaving = false;
  };
  std::optional<PageFullscreen> page_fullscreen_;
  // "按 Esc 退出全屏" over a page that went fullscreen, for a few seconds
  // (gtk_window_fullscreen_hint.cpp).
  void show_fullscreen_hint();
  void hide_fullscreen_hint();
  GtkWidget* fullscreen_hint_ = nullptr;
  SourceId fullscreen_hint_timer_;
  WheelZoomSteps wheel_zoom_;
  bool click_through_ = false;
  SignalConnection click_through_realize_;
  std::function<void(bool)> crossed_;
  std::vector<SignalConnection> crossing_connections_;

  mutable std::mutex events_mutex_;
  WindowEvents events_;
};

}  // namespace nimbra::gtk
