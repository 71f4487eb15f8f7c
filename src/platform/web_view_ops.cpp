/*
 * Runs operations on a web view by wrapping each in a closure that is called in place on the main
 * thread or posted there. Operations with an answer go through ReadBack: its closure sends into a
 * reply channel and take() looks there without waiting, so the answer exists only if the closure
 * has already run. Website-data removal reports through a callback instead. clear_site_data turns
 * that callback into a channel and waits on it from a blocking thread, while one shared OnceReply
 * keeps its several outcome paths from answering twice.
 */
#include "platform/web_view_ops.h"

#include <exception>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/main_thread.h"
#include "platform/window_rules.h"
#include "support/async_runtime.h"
#include "support/reply_channel.h"

namespace nimbra {

namespace {

// The shell's request to run a closure against a web view on the main thread: at once
// when already there, otherwise queued. Refused when the view is gone or the post is.
Status run_against_web_view(Shell& shell, const std::shared_ptr<WebView>& web_view,
                            std::function<void(WebView&)> closure) {
  if (!web_view) return fail(web_view_not_found_message(""));
  if (!web_view->exists()) return fail(web_view_not_found_message(web_view->label()));
  if (shell.is_main_thread()) {
    // An exception stops here and the caller still gets success, so a closure that must report
    // failure has to do so itself, as ReadBack's does.
    try {
      closure(*web_view);
    } catch (...) {
    }
    return {};
  }
  // The captured shared_ptr keeps the WebView object alive until the task runs. The native view
  // may still go in between, hence the second exists() check, which skips the closure silently.
  return shell.post_to_main_thread([web_view, closure = std::move(closure)] {
    if (!web_view->exists()) return;
    try {
      closure(*web_view);
    } catch (...) {
    }
  });
}

// The read-back of a posted operation: there at once when the operation ran inline on
// the main thread, not yet when it was queued. A closure that throws answers
// `broken_message`.
template <class T>
class ReadBack {
 public:
  explicit ReadBack(const char* broken_message)
      : channel_(make_reply_channel<T>()),
        sender_(std::make_shared<ReplySender<T>>(std::move(channel_.sender))),
        broken_message_(broken_message) {}

  // For the closure: runs `read` and sends what it yields (nothing: no answer).
  std::function<void(WebView&)> closure(std::function<std::optional<T>(WebView&)> read) const {
    // Captures copies, not `this`: a queued closure can run after the ReadBack on the caller's
    // stack is gone.
    return [sender = sender_, broken = broken_message_, read = std::move(read)](WebView& view) {
      try {
        if (auto value = read(view)) sender->send(std::move(*value));
      } catch (...) {
        sender->send(fail(broken));
      }
    };
  }

  // What the closure answered so far, or `no_result_message`.
  Result<T> take(const char* no_result_message) {
    // Drops this object's hold on the sender, leaving only the closures' copies. closure() must
    // therefore be called before take().
    sender_.reset();
    auto answer = channel_.receiver.wait_for(std::chrono::steady_clock::duration::zero());
    if (!answer) return fail(no_result_message);
    return std::move(*answer);
  }

 private:
  // Must stay declared before sender_, which is initialised by moving the sender out of this
  // member.
  ReplyChannel<T> channel_;
  std::shared_ptr<ReplySender<T>> sender_;
  const char* broken_message_;
};

}  // namespace

Result<double> set_content_alpha(Shell& shell, std::shared_ptr<WebView> web_view, double opacity) {
  const double alpha = clamp_content_alpha(opacity);
  ReadBack<double> read_back(kAlphaCellBrokenMessage);
  // A failed set or a failed read both yield nullopt, which take() turns into
  // kAlphaNoResultMessage. When posted, the caller gets that same error although the change may
  // still be applied later.
  auto apply = [alpha](WebView& view) -> std::optional<double> {
    if (!view.set_alpha(alpha)) return std::nullopt;
    if (auto read = view.alpha()) return *read;
    return std::nullopt;
  };
  NIMBRA_TRY_STATUS(run_against_web_view(shell, web_view, read_back.closure(apply)));
  return read_back.take(kAlphaNoResultMessage);
}

Result<bool> step_history(Shell& shell, std::shared_ptr<WebView> web_view, bool back) {
  ReadBack<bool> read_back(kHistoryCellBrokenMessage);
  auto step = [back](WebView& view) -> std::optional<bool> {
    auto can_go = back ? view.can_go_back() : view.can_go_forward();
    if (!can_go) return std::nullopt;
    // An engaged optional holding false: "no page to go to" is a real answer, unlike the nullopt
    // used when a query or the step fails.
    if (!*can_go) return false;
    auto went = back ? view.go_back() : view.go_forward();
    if (went) return true;
    return std::nullopt;
  };
  NIMBRA_TRY_STATUS(run_against_web_view(shell, web_view, read_back.closure(step)));
  return read_back.take(kHistoryNoResultMessage);
}

Status pause_media(Shell& shell, std::shared_ptr<WebView> web_view) {
  // The view's own result is dropped, so the returned Status covers only reaching the view or
  // posting the request.
  return run_against_web_view(shell, web_view, [](WebView& view) { (void)view.pause_all_media(); });
}

Status remove_website_data(Shell& shell, std::shared_ptr<WebView> web_view,
                           std::function<void(Status)> done) {
  // Held as a plain pointer by a closure that may be queued, so the shell must outlive it.
  Shell* s = &shell;
  return run_against_web_view(shell, web_view, [s, done = std::move(done)](WebView& view) {
    if (!s->is_main_thread()) {
      done(fail(kRemoveDataOffMainThreadMessage));
      return;
    }
    // `done` is passed without a move because the next line still needs it when the removal does
    // not start.
    auto started = view.remove_all_website_data(done);
    if (!started) done(fail(started.error()));
  });
}

namespace {

// Delivers the command's outcome once, whoever gets there first.
class OnceReply {
 public:
  explicit OnceReply(std::function<void(Status)> reply) : reply_(std::move(reply)) {}
  void operator()(Status outcome) {
    std::function<void(Status)> reply;
    {
      // Only taking the function happens under the lock; calling it outside lets the reply run
      // long or call back in without deadlock. The explicit nullptr is needed because a moved-from
      // std::function has an unspecified value.
      std::lock_guard lock(mutex_);
      reply = std::move(reply_);
      reply_ = nullptr;
    }
    if (reply) reply(std::move(outcome));
  }

 private:
  std::mutex mutex_;
  std::function<void(Status)> reply_;
};

// Held by the blocking task; a task dropped without running (pool shut down) still
// answers.
struct BlockingTaskGuard {
  std::shared_ptr<OnceReply> reply;
  bool ran = false;
  ~BlockingTaskGuard() {
    if (!ran) (*reply)(fail(std::string(kClearSiteDataTaskFailedPrefix) + "后台任务未运行"));
  }
};

}  // namespace

void clear_site_data(Shell& shell, std::shared_ptr<WebView> target,
                     std::function<void(std::function<void()>)> run_blocking, std::function<void(Status)> reply,
                     std::chrono::milliseconds limit) {
  // Wrapped before the first check so that every path below answers through the same object.
  auto once = std::make_shared<OnceReply>(std::move(reply));
  if (!target) {
    (*once)(fail(kNoWebViewDataStoreMessage));
    return;
  }

  auto [sender, receiver] = make_reply_channel<void>();
  auto shared_sender = std::make_shared<ReplySender<void>>(std::move(sender));
  Status requested = remove_website_data(
      shell, target, [shared_sender](Status outcome) { shared_sender->send(std::move(outcome)); });
  // From here only the callback keeps the sending side alive.
  shared_sender.reset();
  // A refused request never calls the callback, so the answer has to be given here.
  if (!requested) {
    (*once)(fail(requested.error()));
    return;
  }

  auto guard = std::make_shared<BlockingTaskGuard>();
  guard->reply = once;
  try {
    auto shared_receiver = std::make_shared<ReplyReceiver<void>>(std::move(receiver));
    // The wait goes to the blocking pool because the main thread has to stay free to run the
    // removal. With the default limit, no outcome after 30 seconds gives the timeout reply; a
    // later outcome only reaches the channel, not `reply`.
    run_blocking([guard, shared_receiver, limit] {
      guard->ran = true;
      try {
        auto outcome = shared_receiver->wait_for(limit);
        (*guard->reply)(outcome ? std::move(*outcome) : Status(fail(kClearSiteDataTimeoutMessage)));
      } catch (const std::exception& error) {
        (*guard->reply)(fail(std::string(kClearSiteDataTaskFailedPrefix) + error.what()));
      } catch (...) {
        (*guard->reply)(fail(std::string(kClearSiteDataTaskFailedPrefix) + "未知错误"));
      }
    });
  } catch (const std::exception& error) {
    // Keeps the guard's destructor from reporting a task that never ran; the reply carries the
    // posting error instead.
    guard->ran = true;
    (*once)(fail(std::string(kClearSiteDataTaskFailedPrefix) + error.what()));
  }
}

void clear_site_data(Shell& shell, std::shared_ptr<WebView> target, AsyncRuntime& runtime,
                     std::function<void(Status)> reply) {
  // The pointer is used only while the call below runs, to post the task. `limit` keeps its
  // default there.
  AsyncRuntime* r = &runtime;
  clear_site_data(
      shell, std::move(target), [r](std::function<void()> task) { r->post_blocking(std::move(task)); },
      std::move(reply));
}

}  // namespace nimbra
