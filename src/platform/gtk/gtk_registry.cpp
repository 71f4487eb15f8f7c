// The windows and web views, by label, in creation order.
#include <utility>

#include "platform/gtk/gtk_shell_impl.h"

namespace nimbra::gtk {

Result<std::shared_ptr<Window>> GtkShell::create_window(WindowOptions options) {
  if (!is_main_thread()) return fail(kShellMainThreadOnlyMessage);
  if (exit_started_) return fail(kShellExitingMessage);
  if (window(options.label)) return fail(window_label_taken_message(options.label));
  auto created = std::make_shared<GtkShellWindow>(*this, options);
  {
    std::lock_guard lock(mutex_);
    windows_.push_back(created);
  }
  created->build(options);
  return std::shared_ptr<Window>(created);
}

Result<std::shared_ptr<WebView>> GtkShell::create_web_view(GtkShellWindow& window, WebViewOptions options) {
  if (!is_main_thread()) return fail(kShellMainThreadOnlyMessage);
  if (!window.exists()) return fail(window_not_found_message(window.label()));
  if (web_view(options.label)) return fail(web_view_label_taken_message(options.label));

  // Application views share the first living application view's web process.
  WebKitWebView* related = nullptr;
  if (options.kind == WebViewKind::application) {
    std::lock_guard lock(mutex_);
    for (const auto& view : web_views_) {
      if (view->kind() == WebViewKind::application && view->exists()) {
        related = view->native();
        break;
      }
    }
  }
  auto created = std::make_shared<GtkShellWebView>(*this, window.label(), options);
  {
    std::lock_guard lock(mutex_);
    web_views_.push_back(created);
  }
  if (auto built = created->build(window, options, related); !built) {
    web_view_destroyed(options.label);
    return fail(built.error());
  }
  // GTK picks a window's focus widget only when the window is shown, before any view is
  // in it: the first view takes the keyboard focus, so typing reaches the page at once.
  if (!gtk_window_get_focus(window.native())) gtk_widget_grab_focus(GTK_WIDGET(created->native()));
  return std::shared_ptr<WebView>(created);
}

std::shared_ptr<Window> GtkShell::window(std::string_view label) {
  std::lock_guard lock(mutex_);
  for (const auto& window : windows_) {
    if (window->label() == label && window->exists()) return window;
  }
  return nullptr;
}

std::shared_ptr<WebView> GtkShell::web_view(std::string_view label) {
  std::lock_guard lock(mutex_);
  for (const auto& view : web_views_) {
    if (view->label() == label && view->exists()) return view;
  }
  return nullptr;
}

std::vector<std::shared_ptr<GtkShellWindow>> GtkShell::native_windows() const {
  std::lock_guard lock(mutex_);
  return windows_;
}

std::vector<std::shared_ptr<Window>> GtkShell::windows() {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<Window>> result;
  for (const auto& window : windows_) {
    if (window->exists()) result.push_back(window);
  }
  return result;
}

std::vector<std::shared_ptr<WebView>> GtkShell::web_views() {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<WebView>> result;
  for (const auto& view : web_views_) {
    if (view->exists()) result.push_back(view);
  }
  return result;
}

std::shared_ptr<GtkShellWebView> GtkShell::find_view(WebKitWebView* native) {
  std::lock_guard lock(mutex_);
  for (const auto& view : web_views_) {
    if (view->exists() && view->native() == native) return view;
  }
  return nullptr;
}

void GtkShell::window_destroyed(const std::string& label) {
  bool none_left = false;
  std::vector<std::shared_ptr<GtkShellWebView>> children;
  {
    std::lock_guard lock(mutex_);
    std::erase_if(windows_, [&](const auto& w) { return w->label() == label; });
    for (const auto& view : web_views_) {
      if (view->window_label() == label) children.push_back(view);
    }
    none_left = windows_.empty();
  }
  // The window's web views go first, so none is found while its destroyed event runs.
  for (const auto& view : children) {
    if (view->exists() && view->native()) gtk_widget_destroy(GTK_WIDGET(view->native()));
  }
  // The last window went away: the run-loop handler decides whether the application ends.
  if (none_left && activated_ && !exit_started_ && !exit_scheduled_.exchange(true)) {
    (void)post_to_main_thread([this] {
      exit_scheduled_ = false;
      bool empty = false;
      {
        std::lock_guard lock(mutex_);
        empty = windows_.empty();
      }
      if (empty) begin_exit(std::nullopt);
    });
  }
}

void GtkShell::web_view_destroyed(const std::string& label) {
  std::lock_guard lock(mutex_);
  std::erase_if(web_views_, [&](const auto& v) { return v->label() == label; });
}

}  // namespace nimbra::gtk
