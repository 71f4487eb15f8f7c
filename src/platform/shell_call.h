#pragma once
// How a call on a window or web-view handle reaches the backend: the thread it may come
// from, the thread its work runs on, and an answer of any type carried back.
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "support/result.h"

namespace nimbra {

class Shell;

// Where a handle's method may be called from, and where its work runs.
enum class CallAccess {
  // From any thread; the work runs on the main thread and a caller elsewhere waits.
  main_thread,
  // From the main thread alone; elsewhere the call fails with kShellMainThreadOnlyMessage.
  main_thread_only,
  // From any thread, and the work runs there: it reads state any thread may read.
  any_thread,
};

// One call's work: the existence check and the backend's hook.
using CallWork = std::function<Status()>;

// The usual way a call reaches its work: main_thread calls go through
// run_on_main_thread_and_wait with the shell's call texts, `keep_alive` holding the handle
// for the posted work; the others run in place.
Status run_call_on_its_thread(Shell& shell, CallAccess access, std::shared_ptr<const void> keep_alive,
                              CallWork work);

// Runs `hook` through `dispatch` and answers what it returned. The answer lives in shared
// state, so a hook that finishes after a waiting caller gave up writes nowhere the caller
// owned.
template <class T, class Dispatch, class Hook>
Result<T> answer_through(Dispatch&& dispatch, Hook hook) {
  auto answer = std::make_shared<std::optional<Result<T>>>();
  Status ran = dispatch(CallWork([answer, hook = std::move(hook)]() mutable -> Status {
    answer->emplace(hook());
    return {};
  }));
  if (!ran) return fail(std::move(ran).error());
  // A dispatch that answers success has run the work.
  return std::move(answer->value());
}

}  // namespace nimbra
