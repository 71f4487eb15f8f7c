/*
 * Holds the reply wait as an atomic millisecond count, so threads can read it while a test object
 * changes it.
 */
#include "platform/main_thread.h"

#include <atomic>

namespace nimbra {

namespace {
std::atomic<std::chrono::milliseconds::rep> reply_limit_ms{kMainThreadReplyLimit.count()};
}  // namespace

std::chrono::milliseconds main_thread_reply_limit() {
  return std::chrono::milliseconds(reply_limit_ms.load());
}

ScopedMainThreadReplyLimitForTest::ScopedMainThreadReplyLimitForTest(std::chrono::milliseconds limit)
    : previous_(main_thread_reply_limit()) {
  reply_limit_ms.store(limit.count());
}

// Puts back the value read at construction, so nested objects must end in reverse order.
ScopedMainThreadReplyLimitForTest::~ScopedMainThreadReplyLimitForTest() {
  reply_limit_ms.store(previous_.count());
}

}  // namespace nimbra
