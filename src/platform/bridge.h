#pragma once
// The command bridge: how a call from the embedded page reaches the native side.
//
// Page side (application web views only):
//   window.webkit.messageHandlers.nimbra.postMessage({command: "name", args: {...}})
// returns a Promise that resolves with the command's JSON result or rejects with an
// Error whose .message is the command's error text. `args` may be left out (an empty
// object is passed on). Content web views have no `window.webkit` at all.
//
// Native side: the shell turns each message into an IncomingCall and hands it to the
// command handler (Shell::set_command_handler) on the main thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "support/json.h"
#include "support/reply_channel.h"
#include "support/result.h"

namespace nimbra {

// Shell error texts of the bridge itself.
inline constexpr const char* kBridgeMalformedCallMessage = "命令调用格式无效";
inline constexpr const char* kBridgeNoReplyMessage = "命令没有返回结果";

// The page's one-shot reply (support/reply_channel.h); copies share it: the first answer
// is delivered, later ones are ignored. May be answered from any thread; the backend
// delivers it to the page on the main thread. The last copy gone unanswered gives the
// page kBridgeNoReplyMessage, so no page promise is left hanging.
class CallReply {
 public:
  using Sink = std::function<void(Result<Json>)>;

  CallReply() = default;  // an empty reply: answers go nowhere
  explicit CallReply(Sink sink)
      : sender_(std::make_shared<ReplySender<Json>>(make_reply_sender<Json>(
            [sink = std::move(sink)](std::optional<Result<Json>> answer) {
              if (!sink) return;
              if (answer) {
                sink(std::move(*answer));
              } else {
                sink(fail(kBridgeNoReplyMessage));
              }
            }))) {}

  // Out of line: GCC 12, once these are inlined into a caller, takes moving an
  // error-holding Result<Json> for a read of the Json it does not hold (a false
  // -Wmaybe-uninitialized).
  void resolve(Json value) const;
  void reject(std::string message) const;
  void send(Result<Json> answer) const;
  bool answered() const { return sender_ && sender_->answered(); }

 private:
  std::shared_ptr<ReplySender<Json>> sender_;
};

// The web view that sent a call.
struct CallerView {
  std::string label;
  // Reads the view's current page URL when asked (not before): from any thread, it runs
  // on the main thread where needed. Fails with the shell's text when the view is gone.
  std::function<Result<std::string>()> read_url;
};

struct IncomingCall {
  std::string command;  // exact, as the page sent it
  Json args;            // the `args` value as sent; an empty object when left out
  CallerView caller;
  CallReply reply;
};

// Called on the main thread for every call. The handler answers through call.reply, now
// or later from any thread.
using CommandHandler = std::function<void(IncomingCall call)>;

}  // namespace nimbra
