#include "platform/web_view_ops.h"

#include <exception>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/main_thread.h"
#include "platform/window_rules.h"
#include "support/async_runtime.h"
#include "support/guarded.h"

namespace nimbra {

namespace {

// The shell's request to run a closure against a web view on the main thread: at once
// when already there, otherwise queued. Refused when the view is gone or the post is.
Status run_against_web_view(Shell& shell, const std::shared_ptr<WebView>& web_view,
                            std::function<void(WebView&)> closure) {
  if (!web_view) return fail(web_view_not_found_message(""));
  if (!web_view->exists()) return fail(web_view_not_found_message(web_view->label()));
  if (shell.is_main_thread()) {
    try {
      closure(*web_view);
    } catch (...) {
    }
    return {};
  }
  return shell.post_to_main_thread([web_view, closure = std::move(closure)] {
    if (!web_view->exists()) return;
    try {
      closure(*web_view);
    } catch (...) {
    }
  });
}

// Shared between the caller and the closure; a closure that fails part-way while
// holding it leaves it broken.
template <class T>
using ResultCell = Guarded<std::optional<T>>;

template <class T>
Result<T> read_cell(ResultCell<T>& cell, const char* no_result_message) {
  auto value = cell.with([](std::optional<T>& v) { return v; });
  if (!value) return fail(value.error());
  if (!*value) return fail(no_result_message);
  return **value;
}

}  // namespace

Result<double> set_content_alpha(Shell& shell, std::shared_ptr<WebView> web_view, double opacity) {
  const double alpha = clamp_content_alpha(opacity);
  auto cell = std::make_shared<ResultCell<double>>(kAlphaCellBrokenMessage);
  NIMBRA_TRY_STATUS(run_against_web_view(shell, web_view, [cell, alpha](WebView& view) {
    (void)cell->with([&](std::optional<double>& slot) {
      if (!view.set_alpha(alpha)) return;
      if (auto read = view.alpha()) slot = *read;
    });
  }));
  return read_cell(*cell, kAlphaNoResultMessage);
}

Result<bool> step_history(Shell& shell, std::shared_ptr<WebView> web_view, bool back) {
  auto cell = std::make_shared<ResultCell<bool>>(kHistoryCellBrokenMessage);
  NIMBRA_TRY_STATUS(run_against_web_view(shell, web_view, [cell, back](WebView& view) {
    (void)cell->with([&](std::optional<bool>& slot) {
      auto can_go = back ? view.can_go_back() : view.can_go_forward();
      if (!can_go) return;
      if (!*can_go) {
        slot = false;
        return;
      }
      auto went = back ? view.go_back() : view.go_forward();
      if (went) slot = true;
    });
  }));
  return read_cell(*cell, kHistoryNoResultMessage);
}

Status pause_media(Shell& shell, std::shared_ptr<WebView> web_view) {
  return run_against_web_view(shell, web_view, [](WebView& view) { (void)view.pause_all_media(); });
}

Status remove_website_data(Shell& shell, std::shared_ptr<WebView> web_view,
                           std::function<void(Status)> done) {
  Shell* s = &shell;
  return run_against_web_view(shell, web_view, [s, done = std::move(done)](WebView& view) {
    if (!s->is_main_thread()) {
      done(fail(kRemoveDataOffMainThreadMessage));
      return;
    }
    auto started = view.remove_all_website_data(done);
    if (!started) done(fail(started.error()));
  });
}

namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Delivers the command's outcome once, whoever gets there first.
class OnceReply {
 public:
  explicit OnceReply(std::function<void(Status)> reply) : reply_(std::move(reply)) {}
  void operator()(Status outcome) {
    std::function<void(Status)> reply;
    {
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

void clear_site_data(Shell& shell, std::function<void(std::function<void()>)> run_blocking,
                     std::function<void(Status)> reply, std::chrono::milliseconds limit) {
  auto once = std::make_shared<OnceReply>(std::move(reply));

  std::shared_ptr<WebView> target;
  for (const auto& view : shell.web_views()) {
    if (view && starts_with(view->label(), "browser-content-")) {
      target = view;
      break;
    }
  }
  if (!target) target = shell.web_view("main");
  if (!target) {
    (*once)(fail(kNoWebViewDataStoreMessage));
    return;
  }

  using main_thread_detail::ReplySender;
  using main_thread_detail::ReplySlot;
  auto slot = std::make_shared<ReplySlot<void>>();
  auto sender = std::make_shared<ReplySender<void>>(slot);
  Status requested =
      remove_website_data(shell, target, [sender](Status outcome) { sender->send(std::move(outcome)); });
  sender.reset();
  if (!requested) {
    (*once)(fail(requested.error()));
    return;
  }

  auto guard = std::make_shared<BlockingTaskGuard>();
  guard->reply = once;
  try {
    run_blocking([guard, slot, limit] {
      guard->ran = true;
      try {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::unique_lock lock(slot->mutex);
        slot->changed.wait_until(lock, deadline, [&] { return slot->closed || slot->value.has_value(); });
        if (slot->value) {
          Status outcome = std::move(*slot->value);
          lock.unlock();
          (*guard->reply)(std::move(outcome));
          return;
        }
        slot->closed = true;
        lock.unlock();
        (*guard->reply)(fail(kClearSiteDataTimeoutMessage));
      } catch (const std::exception& error) {
        (*guard->reply)(fail(std::string(kClearSiteDataTaskFailedPrefix) + error.what()));
      } catch (...) {
        (*guard->reply)(fail(std::string(kClearSiteDataTaskFailedPrefix) + "未知错误"));
      }
    });
  } catch (const std::exception& error) {
    guard->ran = true;
    (*once)(fail(std::string(kClearSiteDataTaskFailedPrefix) + error.what()));
  }
}

void clear_site_data(Shell& shell, AsyncRuntime& runtime, std::function<void(Status)> reply) {
  AsyncRuntime* r = &runtime;
  clear_site_data(
      shell, [r](std::function<void()> task) { r->post_blocking(std::move(task)); }, std::move(reply));
}

}  // namespace nimbra
