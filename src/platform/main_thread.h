#pragma once
// Reaching the main thread from anywhere and waiting for the answer, at most 2 seconds.
//
// The one way in the code base to run something on the main thread and wait for it: the
// shell's own calls, the window and web-view operations and the window factory use it.
// On the main thread the operation runs at once. Elsewhere it is posted through the
// shell; the posted closure owns the sending end of a one-shot reply
// (support/reply_channel.h) and the caller waits on the receiving end until the
// deadline. A refused post answers the dispatch prefix followed by the shell's text; no
// answer in time (or a closure dropped unrun) answers the time-out message. A late
// answer is dropped, but what the operation did on the main thread stays done.
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/shell.h"
#include "support/reply_channel.h"
#include "support/result.h"

namespace nimbra {

inline constexpr std::chrono::milliseconds kMainThreadReplyLimit{kShellCallWaitLimit};

inline constexpr const char* kNotOnMainThreadAfterDispatchMessage = "切换到 macOS 主线程失败";

// The texts of one kind of dispatched operation.
struct MainThreadDispatchTexts {
  std::string_view failure_prefix;
  std::string_view timeout_message;
  // Whether a refused post's answer ends with the shell's own text after the prefix.
  bool append_shell_text = true;
};

// The shell's own calls off the main thread (see Shell): the shell's text alone when the
// post is refused.
inline constexpr MainThreadDispatchTexts kShellCallTexts{"", kShellMainThreadBusyMessage};

inline constexpr MainThreadDispatchTexts kMoveToPointerScreenTexts{"调度窗口跨屏移动失败：",
                                                                   "等待窗口跨屏移动超时"};
inline constexpr MainThreadDispatchTexts kPointerInWindowTexts{"调度鼠标位置读取失败：",
                                                               "等待读取鼠标位置超时"};
inline constexpr MainThreadDispatchTexts kPointerOnWindowScreenTexts{"调度屏幕位置读取失败：",
                                                                     "等待读取屏幕位置超时"};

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

// `limit`: how long the caller waits; the 2 seconds in force unless a caller says why it
// waits longer. An exception the operation throws is answered as its text.
template <class T>
Result<T> run_on_main_thread_and_wait(Shell& shell, std::function<Result<T>()> operation,
                                      const MainThreadDispatchTexts& texts,
                                      std::optional<std::chrono::milliseconds> limit = std::nullopt) {
  const auto wait_limit = limit.value_or(main_thread_reply_limit());
  auto run = [](const std::function<Result<T>()>& op) -> Result<T> {
    try {
      return op();
    } catch (const std::exception& error) {
      return fail(error.what());
    }
  };
  if (shell.is_main_thread()) return run(operation);

  auto [sender, receiver] = make_reply_channel<T>();
  // std::function needs a copyable closure: the sender lives behind a shared_ptr that
  // only the closure holds, so the channel closes when the closure is dropped unrun.
  auto shared_sender = std::make_shared<ReplySender<T>>(std::move(sender));
  Shell* shell_ptr = &shell;
  Status posted = shell.post_to_main_thread(
      [shell_ptr, shared_sender, run, operation = std::move(operation)] {
        if (!shell_ptr->is_main_thread()) {
          shared_sender->send(fail(kNotOnMainThreadAfterDispatchMessage));
          return;
        }
        shared_sender->send(run(operation));
      });
  shared_sender.reset();
  if (!posted) {
    std::string message(texts.failure_prefix);
    if (texts.append_shell_text) message += posted.error();
    return fail(std::move(message));
  }
  if (auto answer = receiver.wait_for(wait_limit)) return std::move(*answer);
  return fail(std::string(texts.timeout_message));
}

}  // namespace nimbra
