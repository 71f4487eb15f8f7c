// The command bridge: a page's script message becomes an IncomingCall, and its reply
// goes back to the page on the main thread.
#include <exception>
#include <utility>

#include "platform/gtk/gtk_shell_impl.h"

namespace nimbra::gtk {

namespace {

// A page's pending reply. Released on the main thread only (WebKit objects).
struct PendingReply {
  WebKitScriptMessageReply* reply = nullptr;
  JSCContext* context = nullptr;
  GtkShell* shell = nullptr;
  ~PendingReply() {
    if (!shell->is_main_thread()) return;  // the program is ending: let it go
    if (context) g_object_unref(context);
    if (reply) webkit_script_message_reply_unref(reply);
  }
  void answer(const Result<Json>& outcome) {
    if (outcome) {
      auto text = to_compact_json(*outcome);
      if (text) {
        JSCValue* value = jsc_value_new_from_json(context, text->c_str());
        if (value) {
          webkit_script_message_reply_return_value(reply, value);
          g_object_unref(value);
          return;
        }
      }
      webkit_script_message_reply_return_error_message(reply, "命令结果无法转换为 JSON");
      return;
    }
    webkit_script_message_reply_return_error_message(reply, outcome.error().c_str());
  }
};

}  // namespace

void GtkShell::deliver_call(const std::string& caller_label, JSCValue* message, WebKitScriptMessageReply* reply) {
  auto pending = std::make_shared<PendingReply>();
  pending->shell = this;
  pending->reply = webkit_script_message_reply_ref(reply);
  pending->context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));

  // The sink takes the pending reply along to the main thread, so its last reference
  // is dropped there.
  CallReply call_reply([this, pending](Result<Json> outcome) mutable {
    auto carried = std::move(pending);
    if (is_main_thread()) {
      carried->answer(outcome);
      return;
    }
    (void)post_to_main_thread(
        [carried = std::move(carried), outcome = std::move(outcome)]() { carried->answer(outcome); });
  });
  pending.reset();

  Json parsed;
  {
    gchar* text = jsc_value_to_json(message, 0);
    if (text) {
      parsed = Json::parse(text, nullptr, false);
      g_free(text);
    } else {
      parsed = Json::value_t::discarded;
    }
  }
  if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("command") ||
      !parsed["command"].is_string()) {
    call_reply.reject(kBridgeMalformedCallMessage);
    return;
  }
  IncomingCall call;
  call.command = parsed["command"].get<std::string>();
  call.args = parsed.contains("args") ? parsed["args"] : Json::object();
  call.caller.label = caller_label;
  call.caller.read_url = [this, caller_label]() -> Result<std::string> {
    auto view = web_view(caller_label);
    if (!view) return fail(web_view_not_found_message(caller_label));
    return view->url();
  };
  call.reply = call_reply;

  CommandHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = command_handler_;
  }
  if (!handler) {
    call_reply.reject("命令处理程序未安装");
    return;
  }
  try {
    handler(std::move(call));
  } catch (const std::exception& error) {
    call_reply.reject(error.what());
  } catch (...) {
    call_reply.reject("命令处理失败");
  }
}

void GtkShell::set_command_handler(CommandHandler handler) {
  std::lock_guard lock(mutex_);
  command_handler_ = std::move(handler);
}

}  // namespace nimbra::gtk
