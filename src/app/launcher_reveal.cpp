#include "app/launcher_reveal.h"

#include <atomic>
#include <memory>
#include <utility>

namespace nimbra {

namespace {

// Main thread.
void reveal(Shell& shell, const std::string& label, std::atomic<bool>& revealed) {
  if (revealed.exchange(true)) return;
  auto window = shell.window(label);
  if (!window) return;
  // A window already gone answers its not-found text: nothing to show then. Keyboard
  // focus comes with the mapping, as for a window shown at creation.
  (void)window->show();
}

}  // namespace

void reveal_window_when_loaded(Shell& shell, Clock& clock, std::string window_label, WebViewOptions& view,
                               std::chrono::milliseconds limit) {
  auto revealed = std::make_shared<std::atomic<bool>>(false);
  auto earlier = std::move(view.events.load);
  view.events.load = [&shell, window_label, revealed, earlier = std::move(earlier)](const LoadEvent& load) {
    if (earlier) earlier(load);
    if (load.kind == LoadEventKind::finished) reveal(shell, window_label, *revealed);
  };
  Shell* shell_ptr = &shell;
  clock.after(limit, [shell_ptr, window_label = std::move(window_label), revealed] {
    if (*revealed) return;
    // A refused post means the loop is ending: nothing to show then.
    (void)shell_ptr->post_to_main_thread(
        [shell_ptr, window_label, revealed] { reveal(*shell_ptr, window_label, *revealed); });
  });
}

}  // namespace nimbra
