#pragma once
// A one-shot reply: one answer from one thread to another. The sending end answers once
// (later answers are ignored). The receiving end either waits for the answer, at most a
// given time, or has it handed to a callback. A sending end that goes away unanswered
// closes the channel, so nobody waits for an answer that can no longer come.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "support/result.h"

namespace nimbra {

namespace reply_detail {

template <class T>
class Channel {
 public:
  // The callback receives the answer, or nullopt when the channel closes unanswered.
  using Deliver = std::function<void(std::optional<Result<T>>)>;

  Channel() = default;
  explicit Channel(Deliver deliver) : deliver_(std::move(deliver)) {}

  // Settles the channel with `answer` (nullopt: closed unanswered); false when it was
  // settled already. A callback runs here, on the settling thread, outside the lock.
  bool settle(std::optional<Result<T>> answer) {
    Deliver deliver;
    {
      std::lock_guard lock(mutex_);
      if (settled_) return false;
      settled_ = true;
      answered_ = answer.has_value();
      deliver = std::move(deliver_);
      deliver_ = nullptr;
      if (!deliver) answer_ = std::move(answer);
    }
    settled_signal_.notify_all();
    if (deliver) deliver(std::move(answer));
    return true;
  }

  bool answered() const {
    std::lock_guard lock(mutex_);
    return answered_;
  }

  // The answer if it comes within `limit`; afterwards the channel is closed either way,
  // so a late answer is dropped.
  std::optional<Result<T>> wait_for(std::chrono::steady_clock::duration limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(mutex_);
    settled_signal_.wait_until(lock, deadline, [&] { return settled_; });
    settled_ = true;
    return std::exchange(answer_, std::nullopt);
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable settled_signal_;
  bool settled_ = false;   // answered, or closed without an answer
  bool answered_ = false;
  std::optional<Result<T>> answer_;
  Deliver deliver_;
};

}  // namespace reply_detail

template <class T>
class ReplySender {
 public:
  explicit ReplySender(std::shared_ptr<reply_detail::Channel<T>> channel) : channel_(std::move(channel)) {}
  ReplySender(ReplySender&&) noexcept = default;
  ReplySender& operator=(ReplySender&&) noexcept = delete;
  ReplySender(const ReplySender&) = delete;
  ReplySender& operator=(const ReplySender&) = delete;
  ~ReplySender() {
    if (!channel_) return;
    try {
      channel_->settle(std::nullopt);
    } catch (...) {
      // A callback's failure does not escape a destructor.
    }
  }

  // Safe from several threads at once; the first answer wins. False when the channel
  // was answered or closed already.
  bool send(Result<T> answer) const { return channel_ && channel_->settle(std::move(answer)); }
  bool answered() const { return channel_ && channel_->answered(); }

 private:
  std::shared_ptr<reply_detail::Channel<T>> channel_;
};

template <class T>
class ReplyReceiver {
 public:
  explicit ReplyReceiver(std::shared_ptr<reply_detail::Channel<T>> channel) : channel_(std::move(channel)) {}

  // The answer, when it comes within `limit`; nullopt when the time ran out or the
  // sender went away unanswered. A zero limit takes what is there now. The channel is
  // closed afterwards: a late answer is dropped.
  std::optional<Result<T>> wait_for(std::chrono::steady_clock::duration limit) {
    return channel_->wait_for(limit);
  }

 private:
  std::shared_ptr<reply_detail::Channel<T>> channel_;
};

template <class T>
struct ReplyChannel {
  ReplySender<T> sender;
  ReplyReceiver<T> receiver;
};

// A channel whose receiver waits.
template <class T>
ReplyChannel<T> make_reply_channel() {
  auto channel = std::make_shared<reply_detail::Channel<T>>();
  return ReplyChannel<T>{ReplySender<T>(channel), ReplyReceiver<T>(channel)};
}

// A channel whose answer goes to `deliver` (nullopt: closed unanswered) on the thread
// that settles it.
template <class T>
ReplySender<T> make_reply_sender(std::function<void(std::optional<Result<T>>)> deliver) {
  return ReplySender<T>(std::make_shared<reply_detail::Channel<T>>(std::move(deliver)));
}

}  // namespace nimbra
