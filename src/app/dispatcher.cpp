/*
 * Carries an incoming call from its command name to its answer. dispatch looks the command up,
 * decodes its arguments and applies the caller rule before it picks a behaviour, and the first
 * step that fails rejects the call. An async behaviour receives the reply to answer by itself; a
 * plain one returns its answer, sent at once or, for a command that waits, by way of a task.
 */
#include "app/dispatcher.h"

#include <utility>

namespace nimbra {
namespace {

Result<Json> run_behaviour(const CommandBehaviour& behaviour, const CommandCall& call) {
  // An exception becomes an ordinary failure, so the caller still gets an answer and a waiting
  // task does not throw into its runner.
  try {
    return behaviour(call);
  } catch (const std::exception& error) {
    return fail(error.what());
  }
}

}  // namespace

Dispatcher::Dispatcher(BrowserManager& browsers, TaskRunner run_waiting,
                       TaskRunner post_to_main)
    : browsers_(browsers),
      run_waiting_(std::move(run_waiting)),
      post_to_main_(std::move(post_to_main)) {}

void Dispatcher::set_behaviour(std::string_view command, CommandBehaviour behaviour) {
  behaviours_.insert_or_assign(std::string(command), std::move(behaviour));
}

void Dispatcher::set_async_behaviour(std::string_view command,
                                     AsyncCommandBehaviour behaviour) {
  async_behaviours_.insert_or_assign(std::string(command), std::move(behaviour));
}

void Dispatcher::dispatch(IncomingCall call) const {
  const CommandSpec* command_entry = find_command(call.command);
  if (!command_entry) return call.reply.reject(command_not_found_message(call.command));

  Result<DecodedArguments> decoded = decode_arguments(*command_entry, call.args);
  if (!decoded) return call.reply.reject(decoded.error());

  Result<std::optional<BrowserLabels>> target =
      apply_caller_rule(*command_entry, *decoded, call.caller, browsers_);
  if (!target) return call.reply.reject(target.error());

  CommandCall command{command_entry->name, std::move(*decoded), call.caller.label, std::move(*target)};

  // Looked up first, so an async behaviour wins over a plain one set for the same command, and
  // waits plays no part.
  if (auto async = async_behaviours_.find(command_entry->name); async != async_behaviours_.end()) {
    try {
      async->second(command, call.reply);
    } catch (const std::exception& error) {
      call.reply.reject(error.what());
    }
    return;
  }
  auto found = behaviours_.find(command_entry->name);
  if (found == behaviours_.end()) {
    return call.reply.reject("该命令在此版本中不可用：" + std::string(command_entry->name));
  }
  if (!command_entry->waits) return call.reply.send(run_behaviour(found->second, command));

  // Captures by value because the task may outlive this call. The behaviour runs inside the task;
  // only sending the answer goes through post_to_main.
  run_waiting_([behaviour = found->second, command = std::move(command), reply = call.reply,
                post_to_main = post_to_main_] {
    Result<Json> answer = run_behaviour(behaviour, command);
    post_to_main([reply, answer = std::move(answer)]() mutable { reply.send(std::move(answer)); });
  });
}

}  // namespace nimbra
