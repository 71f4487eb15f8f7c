/*
 * Carries out native window operations under the main-thread rule, which it keeps in two ways.
 * Functions that take a Window reference refuse with a fixed message when called off the main
 * thread; those that take a shared pointer send a closure to the main thread and wait for its
 * answer. An operation stops at its first failed step and returns that error. The arithmetic of
 * the move and the title bar is left to plan_move_to_pointer_screen and title_bar_height.
 */
#include "platform/window_ops.h"

#include <utility>
#include <vector>

#include "platform/main_thread.h"
#include "platform/window_rules.h"

namespace nimbra {

Status apply_window_level(Shell& shell, Window& window, bool keep_on_top) {
  if (!shell.is_main_thread()) return fail(kWindowLevelOffMainThreadMessage);
  // If this step fails the function returns at once, so the window level is left as it was.
  NIMBRA_TRY_STATUS(window.set_on_every_workspace(true));
  return window.set_always_on_top(keep_on_top);
}

Status bring_window_to_front(Shell& shell, Window& window, bool keep_on_top) {
  NIMBRA_TRY_STATUS(apply_window_level(shell, window, keep_on_top));
  if (!shell.is_main_thread()) return fail(kBringToFrontOffMainThreadMessage);
  return window.raise_without_focus();
}

Result<WindowSpaceState> read_window_space_state(Shell& shell, Window& window) {
  if (!shell.is_main_thread()) return fail(kSpaceStateOffMainThreadMessage);
  return window.space_state();
}

Result<bool> pointer_in_window(Shell& shell, std::shared_ptr<Window> window) {
  Shell* s = &shell;
  // The closure holds its own share of the window, which keeps it alive while the work waits. The
  // shell is only a plain pointer and must outlive the closure.
  return run_on_main_thread_and_wait<bool>(
      shell,
      [s, window = std::move(window)]() -> Result<bool> {
        auto pointer = s->pointer_position();
        if (!pointer) return fail(pointer.error());
        auto frame = window->frame();
        if (!frame) return fail(frame.error());
        return rect_contains(*frame, *pointer);
      },
      kPointerInWindowTexts);
}

Result<bool> pointer_on_window_screen(Shell& shell, std::shared_ptr<Window> window) {
  Shell* s = &shell;
  return run_on_main_thread_and_wait<bool>(
      shell,
      [s, window = std::move(window)]() -> Result<bool> {
        auto pointer = s->pointer_position();
        if (!pointer) return fail(pointer.error());
        auto screen = window->screen_frame();
        if (!screen) return fail(screen.error());
        // A window on no screen is a normal answer of false, not an error.
        if (!*screen) return false;
        return rect_contains(**screen, *pointer);
      },
      kPointerOnWindowScreenTexts);
}

Status move_window_to_pointer_screen(Shell& shell, std::shared_ptr<Window> window) {
  Shell* s = &shell;
  return run_on_main_thread_and_wait<void>(
      shell,
      [s, window = std::move(window)]() -> Status {
        if (!window->exists()) return fail(window_not_found_message(window->label()));
        auto pointer = s->pointer_position();
        if (!pointer) return fail(pointer.error());
        std::vector<ScreenArea> screens;
        // Keeps the order of monitors(), because the plan takes the first screen that contains the
        // pointer.
        for (const auto& monitor : s->monitors()) screens.push_back({monitor.frame, monitor.work_area});
        auto frame = window->frame();
        if (!frame) return fail(frame.error());
        auto screen = window->screen_frame();
        if (!screen) return fail(screen.error());
        auto target = plan_move_to_pointer_screen(*pointer, screens, *frame, *screen);
        // No target means there is nothing to move, which counts as success.
        if (!target) return {};
        return window->set_frame(*target);
      },
      kMoveToPointerScreenTexts);
}

Result<double> read_title_bar_height(Shell& shell, Window& window) {
  if (!shell.is_main_thread()) return fail(kTitleBarOffMainThreadMessage);
  auto frame = window.frame();
  if (!frame) return fail(frame.error());
  auto content = window.content_rect();
  if (!content) return fail(content.error());
  return title_bar_height(*frame, *content);
}

}  // namespace nimbra
