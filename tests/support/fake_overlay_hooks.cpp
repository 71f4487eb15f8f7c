// The in-memory shell's side of click-through, pointer crossings and scripts in the
// shell's own world.
#include "fake_shell.h"

namespace nimbra::testing {

Status FakeWindow::set_click_through_impl(bool click_through) {
  std::lock_guard lock(mutex_);
  click_through_ = click_through;
  return {};
}

Result<bool> FakeWindow::is_click_through_impl() {
  std::lock_guard lock(mutex_);
  return click_through_;
}

Status FakeWindow::watch_pointer_crossings_impl(std::function<void(bool inside)> crossed) {
  std::lock_guard lock(mutex_);
  crossed_ = std::move(crossed);
  return {};
}

bool FakeWindow::click_through() const {
  std::lock_guard lock(mutex_);
  return click_through_;
}

bool FakeWindow::watching_crossings() const {
  std::lock_guard lock(mutex_);
  return static_cast<bool>(crossed_);
}

// The handler is copied under the lock and called after it is released, so it may call back into
// this window, whose methods take the same lock. A destroyed window or one without a handler hears
// nothing.
void FakeWindow::fire_pointer_crossed(bool inside) {
  std::function<void(bool)> crossed;
  {
    std::lock_guard lock(mutex_);
    if (!exists_) return;
    crossed = crossed_;
  }
  if (crossed) crossed(inside);
}

// Records the body first, so isolated_async_scripts() also lists scripts that get no answer. While
// scripts are left unanswered, done is dropped uncalled and the call still succeeds.
Status FakeWebView::run_isolated_async_script_impl(std::string body,
                                                    std::function<void(Result<std::string>)> done) {
  std::function<Result<std::string>(const std::string&)> answer;
  {
    std::lock_guard lock(mutex_);
    isolated_async_scripts_.push_back(body);
    if (isolated_unanswered_) return {};
    answer = isolated_answer_;
  }
  // Runs on the caller's thread before this method returns, with the lock released. Without an
  // answer function the script fails with a fixed text.
  done(answer ? answer(body) : Result<std::string>(fail("测试后端不运行网页脚本")));
  return {};
}

std::vector<std::string> FakeWebView::isolated_async_scripts() const {
  std::lock_guard lock(mutex_);
  return isolated_async_scripts_;
}

void FakeWebView::leave_isolated_scripts_unanswered(bool unanswered) {
  std::lock_guard lock(mutex_);
  isolated_unanswered_ = unanswered;
}

// The function given here receives each later script body and its result goes straight to that
// script's done; scripts already left unanswered stay so.
void FakeWebView::answer_isolated_scripts(std::function<Result<std::string>(const std::string& body)> answer) {
  std::lock_guard lock(mutex_);
  isolated_answer_ = std::move(answer);
}

}  // namespace nimbra::testing
