/*
 * Checks a channel that carries one answer from a sender to a waiting receiver or a callback. The
 * first send wins, and a sender destroyed without answering closes the channel. A receiver that
 * has given up makes later sends fail.
 */
#include "support/reply_channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace nimbra {
namespace {

using namespace std::chrono_literals;

TEST(ReplyChannel, TheFirstAnswerIsTheOneReceived) {
  auto [sender, receiver] = make_reply_channel<int>();
  EXPECT_FALSE(sender.answered());
  EXPECT_TRUE(sender.send(1));
  EXPECT_FALSE(sender.send(2)) << "a second answer is ignored";
  EXPECT_TRUE(sender.answered());
  auto answer = receiver.wait_for(0ms);
  ASSERT_TRUE(answer);
  // Two layers are unwrapped: the optional says whether an answer came at all, the result inside
  // says whether it was a success.
  EXPECT_EQ(**answer, 1);
}

TEST(ReplyChannel, AnErrorIsAnAnswerLikeAnyOther) {
  auto [sender, receiver] = make_reply_channel<void>();
  sender.send(fail("窗口不存在：w"));
  auto answer = receiver.wait_for(0ms);
  ASSERT_TRUE(answer);
  ASSERT_FALSE(*answer);
  EXPECT_EQ(answer->error(), "窗口不存在：w");
}

TEST(ReplyChannel, ADroppedSenderEndsTheWaitAtOnce) {
  auto [sender, receiver] = make_reply_channel<int>();
  // The closure owns the sender and never uses it, so the channel closes when the thread finishes
  // with the closure.
  std::thread dropper([moved = std::move(sender)] {});
  // With an hour's limit: only the closed channel can end this wait.
  EXPECT_FALSE(receiver.wait_for(1h));
  dropper.join();
}

TEST(ReplyChannel, AnAnswerAfterTheWaitGaveUpIsDropped) {
  auto [sender, receiver] = make_reply_channel<int>();
  EXPECT_FALSE(receiver.wait_for(0ms));
  EXPECT_FALSE(sender.send(1));
  EXPECT_FALSE(sender.answered());
}

TEST(ReplyChannel, AnAnswerFromAnotherThreadReachesTheWaiter) {
  auto [sender, receiver] = make_reply_channel<int>();
  // The lambda is not mutable, so its captured sender is const and send has to be callable on it.
  std::thread answering([moved = std::move(sender)] { moved.send(7); });
  auto answer = receiver.wait_for(1h);
  answering.join();
  ASSERT_TRUE(answer);
  EXPECT_EQ(**answer, 7);
}

TEST(ReplyChannel, ACallbackReceiverHearsTheAnswerOrTheCloseExactlyOnce) {
  struct Case {
    const char* name;
    bool answer;
    std::vector<std::optional<int>> heard;
  };
  const Case cases[] = {
      {"answered", true, {5}},
      {"dropped unanswered", false, {std::nullopt}},
  };
  for (const auto& c : cases) {
    std::vector<std::optional<int>> heard;
    {
      auto sender = make_reply_sender<int>([&](std::optional<Result<int>> answer) {
        heard.push_back(answer ? std::optional<int>(**answer) : std::nullopt);
      });
      // The sender dies at the end of this block. Unanswered, that reports nullopt; after an
      // answer it must add nothing, so one entry is expected either way.
      if (c.answer) sender.send(5);
    }
    EXPECT_EQ(heard, c.heard) << c.name;
  }
}

TEST(ReplyChannel, SendersRacingFromManyThreadsDeliverOneAnswer) {
  // Atomic because the callback may run on any of the racing threads. Which value wins is left
  // open.
  std::atomic<int> deliveries{0};
  auto sender = make_reply_sender<int>([&](std::optional<Result<int>>) { ++deliveries; });
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([&sender, i] { sender.send(i); });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(deliveries.load(), 1);
}

}  // namespace
}  // namespace nimbra
