#pragma once
// The shared async runtime: a small Asio thread pool for tasks and timers, plus a pool
// for blocking waits, so a task that waits never stalls the timers.
#include <functional>
#include <memory>

#include "support/clock.h"

namespace nimbra {

class AsyncRuntime final : public Clock {
 public:
  explicit AsyncRuntime(unsigned task_threads = 2, unsigned blocking_threads = 2);
  ~AsyncRuntime() override;

  AsyncRuntime(const AsyncRuntime&) = delete;
  AsyncRuntime& operator=(const AsyncRuntime&) = delete;

  TimePoint now() const override;
  void after(Duration delay, std::function<void()> task) override;

  // Runs `task` soon on a task thread.
  void post(std::function<void()> task);
  // Runs `task` on the pool for blocking waits.
  void post_blocking(std::function<void()> task);

  // Stops accepting work, cancels pending timers and joins every thread. Idempotent.
  void shutdown();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nimbra
