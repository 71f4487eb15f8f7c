/*
 * Runs tasks and timers on threads that share one Asio context, and blocking tasks on a separate
 * pool. Each context thread stays in `run` until shutdown stops the context, while the pool is
 * left to finish its work and is then joined.
 */
#include "support/async_runtime.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>
#include <mutex>
#include <thread>
#include <vector>

namespace nimbra {

struct AsyncRuntime::Impl {
  asio::io_context context;
  // Without this guard `run` would return as soon as the context had nothing to do, and the
  // threads would end.
  asio::executor_work_guard<asio::io_context::executor_type> work{context.get_executor()};
  asio::thread_pool blocking;
  std::vector<std::thread> threads;
  std::mutex stop_mutex;
  bool stopped = false;

  explicit Impl(unsigned blocking_threads) : blocking(blocking_threads) {}
};

AsyncRuntime::AsyncRuntime(unsigned task_threads, unsigned blocking_threads)
    : impl_(std::make_unique<Impl>(blocking_threads == 0 ? 1 : blocking_threads)) {
  if (task_threads == 0) task_threads = 1;
  for (unsigned i = 0; i < task_threads; ++i) {
    impl_->threads.emplace_back([this] {
      // A task that throws must not take the runtime down with it.
      for (;;) {
        // `run` may be called again after a handler throws, without a restart; a normal return
        // means the thread is done.
        try {
          impl_->context.run();
          return;
        } catch (...) {
        }
      }
    });
  }
}

AsyncRuntime::~AsyncRuntime() { shutdown(); }

Clock::TimePoint AsyncRuntime::now() const { return std::chrono::steady_clock::now(); }

void AsyncRuntime::after(Duration delay, std::function<void()> task) {
  auto timer = std::make_shared<asio::steady_timer>(impl_->context, delay);
  // The handler owns the timer, since destroying it on return from `after` would cancel the wait.
  timer->async_wait([timer, task = std::move(task)](const std::error_code& error) {
    if (!error) task();
  });
}

void AsyncRuntime::post(std::function<void()> task) {
  asio::post(impl_->context, std::move(task));
}

void AsyncRuntime::post_blocking(std::function<void()> task) {
  asio::post(impl_->blocking, [task = std::move(task)] {
    // An exception leaving a pool thread would end the process.
    try {
      task();
    } catch (...) {
    }
  });
}

void AsyncRuntime::shutdown() {
  {
    // Released before the joins, so a task that calls `shutdown` meanwhile returns at once instead
    // of blocking a thread being joined.
    std::lock_guard lock(impl_->stop_mutex);
    if (impl_->stopped) return;
    impl_->stopped = true;
  }
  impl_->work.reset();
  impl_->context.stop();
  for (auto& thread : impl_->threads) {
    if (!thread.joinable()) continue;
    if (thread.get_id() == std::this_thread::get_id()) {
      thread.detach();  // shut down from one of its own tasks: it returns on its own
    } else {
      thread.join();
    }
  }
  impl_->blocking.join();
}

}  // namespace nimbra
