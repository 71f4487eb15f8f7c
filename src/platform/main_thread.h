#pragma once
// Reaching the main thread from anywhere and waiting for the answer, at most 2 seconds.
//
// On the main thread the operation runs at once. Elsewhere it is posted through the
// shell; the posted closure owns the sending end of a one-slot reply channel and the
// caller waits on the receiving end until the deadline. A refused post answers the
// dispatch prefix followed by the shell's text; no answer in time (or a closure dropped
// unrun) answers the time-out message. A late answer is dropped, but what the operation
// did on the main thread stays done.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/shell.h"
#include "support/result.h"

namespace nimbra {

inline constexpr std::chrono::milliseconds kMainThreadReplyLimit{2000};

inline constexpr const char* kNotOnMainThreadAfterDispatchMessage = "切换到 macOS 主线程失败";

// The texts of one kind of dispatched operation.
struct MainThreadDispatchTexts {
  std::string_view failure_prefix;
  std::string_view timeout_message;
};

inline constexpr MainThreadDispatchTexts kMoveToPointerScreenTexts{"调度窗口跨屏移动失败：",
                                                                   "等待窗口跨屏移动超时"};
inline constexpr MainThreadDispatchTexts kPointerInWindowTexts{"调度鼠标位置读取失败：",
                                                               "等待读取鼠标位置超时"};
inline constexpr MainThreadDispatchTexts kPointerOnWindowScreenTexts{"调度屏幕位置读取失败：",
                                                                     "等待读取屏幕位置超时"};

namespace main_thread_detail {

// A channel of capacity one. The sender side closes it when it goes away unsent.
template <class T>
struct ReplySlot {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<Result<T>> value;
  bool closed = false;
};

template <class T>
class ReplySender {
 public:
  explicit ReplySender(std::shared_ptr<ReplySlot<T>> slot) : slot_(std::move(slot)) {}
  ReplySender(ReplySender&& other) noexcept = default;
  ReplySender(const ReplySender&) = delete;
  ~ReplySender() { close(); }

  void send(Result<T> value) {
    if (!slot_) return;
    {
      std::lock_guard lock(slot_->mutex);
      if (!slot_->closed && !slot_->value) slot_->value = std::move(value);
      slot_->closed = true;
    }
    slot_->changed.notify_all();
    slot_.reset();
  }

 private:
  void close() {
    if (!slot_) return;
    {
      std::lock_guard lock(slot_->mutex);
      slot_->closed = true;
    }
    slot_->changed.notify_all();
    slot_.reset();
  }
  std::shared_ptr<ReplySlot<T>> slot_;
};

}  // namespace main_thread_detail

// The wait in force: kMainThreadReplyLimit, unless a test shortened it.
std::chrono::milliseconds main_thread_reply_limit();

// Test seam: shortens the wait for the lifetime of the object, so tests of a stalled
// main thread need not sleep 2 seconds. Never used by the program itself.
class ScopedMainThreadReplyLimitForTest {
 public:
  explicit ScopedMainThreadReplyLimitForTest(std::chrono::milliseconds limit);
  ~ScopedMainThreadReplyLimitForTest();
  ScopedMainThreadReplyLimitForTest(const ScopedMainThreadReplyLimitForTest&) = delete;
  ScopedMainThreadReplyLimitForTest& operator=(const ScopedMainThreadReplyLimitForTest&) = delete;

 private:
  std::chrono::milliseconds previous_;
};

template <class T>
Result<T> run_on_main_thread_and_wait(Shell& shell, std::function<Result<T>()> operation,
                                      const MainThreadDispatchTexts& texts) {
  const std::chrono::milliseconds limit = main_thread_reply_limit();
  using namespace main_thread_detail;
  if (shell.is_main_thread()) return operation();

  auto slot = std::make_shared<ReplySlot<T>>();
  // The closure owns the sender; std::function needs a copyable callable, so the sender
  // lives behind a shared_ptr that only the closure holds.
  auto sender = std::make_shared<ReplySender<T>>(slot);
  Shell* shell_ptr = &shell;
  Status posted = shell.post_to_main_thread([shell_ptr, sender, operation = std::move(operation)] {
    if (!shell_ptr->is_main_thread()) {
      sender->send(fail(kNotOnMainThreadAfterDispatchMessage));
      return;
    }
    try {
      sender->send(operation());
    } catch (...) {
      // Nothing unwinds into the event loop; the waiter sees the channel close.
    }
  });
  sender.reset();
  if (!posted) return fail(std::string(texts.failure_prefix) + posted.error());

  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock lock(slot->mutex);
  slot->changed.wait_until(lock, deadline, [&] { return slot->closed || slot->value.has_value(); });
  if (slot->value) return std::move(*slot->value);
  // Stop a late answer from landing: it is dropped from here on.
  slot->closed = true;
  return fail(std::string(texts.timeout_message));
}

}  // namespace nimbra
