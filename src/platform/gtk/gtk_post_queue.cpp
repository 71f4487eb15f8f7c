// The queue of work posted to the main thread.
#include <deque>
#include <utility>

#include "platform/gtk/gtk_shell_impl.h"

namespace nimbra::gtk {

Status GtkShell::post_to_main_thread(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (!accepting_posts_) return fail(kShellExitingMessage);
    posts_.push_back(std::move(task));
  }
  // One wake-up per task; never runs inline, even on the main thread.
  if (is_main_thread()) {
    g_idle_add_full(G_PRIORITY_DEFAULT, &GtkShell::post_cb, this, nullptr);
  } else {
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, &GtkShell::post_cb, this, nullptr);
  }
  return {};
}

gboolean GtkShell::post_cb(gpointer self) {
  static_cast<GtkShell*>(self)->run_one_post();
  return G_SOURCE_REMOVE;
}

void GtkShell::run_one_post() {
  std::function<void()> task;
  {
    std::lock_guard lock(mutex_);
    if (posts_.empty()) return;
    task = std::move(posts_.front());
    posts_.pop_front();
  }
  guarded_callback("post", [&] {
    if (task) task();
  });
}

void GtkShell::drain_posts() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    accepting_posts_ = false;
    dropped.swap(posts_);
  }
  // Destroying the closures unrun closes their reply channels, so no waiter hangs.
  guarded_callback("drain", [&] { dropped.clear(); });
}

}  // namespace nimbra::gtk
