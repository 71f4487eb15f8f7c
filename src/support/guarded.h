#pragma once
// A value behind a mutex with a broken flag. An operation that fails part-way while
// holding the lock (an exception escaping it) marks the lock broken; from then on every
// operation reports the structure's own message and leaves the data alone. Background
// users simply drop the error.
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

#include "support/result.h"

namespace nimbra {

namespace guarded_detail {
template <class T>
struct is_result : std::false_type {};
template <class T>
struct is_result<Result<T>> : std::true_type {};

// fn returning R gives Result<R>; fn already returning a Result keeps it.
template <class R>
using wrapped_t = std::conditional_t<is_result<R>::value, R, Result<R>>;
}  // namespace guarded_detail

template <class T>
class Guarded {
 public:
  explicit Guarded(std::string broken_message, T value = T{})
      : broken_message_(std::move(broken_message)), value_(std::move(value)) {}

  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // Runs fn(T&) under the lock and returns its result (wrapped in a Result unless it is
  // one already), or the broken message.
  template <class F>
  auto with(F&& fn) -> guarded_detail::wrapped_t<std::invoke_result_t<F, T&>> {
    using R = std::invoke_result_t<F, T&>;
    std::lock_guard lock(mutex_);
    if (broken_) return fail(broken_message_);
    try {
      if constexpr (std::is_void_v<R>) {
        std::forward<F>(fn)(value_);
        return {};
      } else {
        return std::forward<F>(fn)(value_);
      }
    } catch (...) {
      broken_ = true;
      return fail(broken_message_);
    }
  }

  template <class F>
  auto with(F&& fn) const -> guarded_detail::wrapped_t<std::invoke_result_t<F, const T&>> {
    using R = std::invoke_result_t<F, const T&>;
    std::lock_guard lock(mutex_);
    if (broken_) return fail(broken_message_);
    try {
      if constexpr (std::is_void_v<R>) {
        std::forward<F>(fn)(value_);
        return {};
      } else {
        return std::forward<F>(fn)(value_);
      }
    } catch (...) {
      broken_ = true;
      return fail(broken_message_);
    }
  }

  bool is_broken() const {
    std::lock_guard lock(mutex_);
    return broken_;
  }

  const std::string& broken_message() const { return broken_message_; }

  // Tests break a lock on purpose to see the broken paths.
  void break_for_test() {
    std::lock_guard lock(mutex_);
    broken_ = true;
  }

 private:
  const std::string broken_message_;
  mutable std::mutex mutex_;
  mutable bool broken_ = false;
  T value_;
};

// A lock that guards no data, only the order of whole operations.
struct NoData {};

}  // namespace nimbra
