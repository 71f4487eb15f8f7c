#pragma once
// Routes a call from a page to its command: decode the arguments, apply the caller rule,
// run the behaviour (on the async runtime for commands that wait) and answer once.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/caller_rules.h"
#include "app/command_table.h"
#include "registry/manager.h"
#include "platform/bridge.h"
#include "support/json.h"
#include "support/result.h"

namespace nimbra {

// One call as a handler sees it, after decoding and the caller rule.
struct CommandCall {
  std::string_view command;
  DecodedArguments arguments;
  std::string caller_label;
  // The caller's browser (toolbar and border callers) or the `browserId` argument's.
  std::optional<BrowserLabels> target;
};

// A command's behaviour: its JSON answer or its message.
using CommandBehaviour = std::function<Result<Json>(const CommandCall&)>;
// A behaviour that starts on the main thread and answers later, from any thread.
using AsyncCommandBehaviour = std::function<void(const CommandCall&, CallReply reply)>;
using TaskRunner = std::function<void(std::function<void()>)>;

class Dispatcher {
 public:
  // `run_waiting` runs a waiting command's behaviour off the main thread;
  // `post_to_main` brings its answer back to the main thread, where replies are sent.
  Dispatcher(BrowserManager& browsers, TaskRunner run_waiting, TaskRunner post_to_main);

  // A plain behaviour; for a waiting command it runs via `run_waiting`.
  void set_behaviour(std::string_view command, CommandBehaviour behaviour);
  // A behaviour that arranges its own waiting.
  void set_async_behaviour(std::string_view command, AsyncCommandBehaviour behaviour);

  // Handles one call on the main thread and answers it exactly once.
  void dispatch(IncomingCall call) const;

 private:
  BrowserManager& browsers_;
  TaskRunner run_waiting_;
  TaskRunner post_to_main_;
  std::map<std::string, CommandBehaviour, std::less<>> behaviours_;
  std::map<std::string, AsyncCommandBehaviour, std::less<>> async_behaviours_;
};

}  // namespace nimbra
