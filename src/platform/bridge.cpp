/*
 * Brings both kinds of answer to a page's call together in send(), where an empty reply drops
 * them.
 */
#include "platform/bridge.h"

namespace nimbra {

void CallReply::resolve(Json value) const { send(Result<Json>(std::move(value))); }

void CallReply::reject(std::string message) const { send(fail(std::move(message))); }

void CallReply::send(Result<Json> answer) const {
  if (sender_) sender_->send(std::move(answer));
}

}  // namespace nimbra
