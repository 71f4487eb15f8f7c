/*
 * Holds the permission requests of pages until the user decides, with one waiting entry per
 * window, site and kind that gathers the callbacks of repeated requests. A request is either
 * answered at once or queued; an answer or a departing page takes entries out, and the toolbar is
 * then told what to show next. The mutex guards the queue and the id counter. Page callbacks and
 * the toolbar call run after it is released, so they may call back into this class without
 * deadlock.
 */
#include "browser/permission_prompts.h"

#include <algorithm>
#include <utility>

#include "browser/services.h"
#include "browser/toolbar_event.h"

namespace nimbra {

PermissionPrompts::PermissionPrompts(SitePermissions& answers, Tell tell)
    : answers_(answers), tell_(std::move(tell)) {}

void PermissionPrompts::request(BrowserId id, PermissionRequest request) {
  if (!request.answer) return;
  const std::string permission(permission_kind_name(request.kind));
  if (std::optional<bool> known = answers_.answer_for(request.site, permission)) return request.answer(*known);
  // Browsers let a page ask to notify only right after the user pressed something in it;
  // a site already answered hears its answer whenever it asks.
  if (request.kind == PermissionKind::notifications && !request.user_gesture) return request.answer(false);

  Json prompt;
  {
    std::lock_guard lock(mutex_);
    auto same = std::find_if(waiting_.begin(), waiting_.end(), [&](const Waiting& waiting) {
      return waiting.browser == id && waiting.site == request.site && waiting.kind == request.kind;
    });
    // A repeat joins the entry already waiting, so one click answers both, and the toolbar is not
    // told again because its prompt has not changed.
    if (same != waiting_.end()) {
      same->answers.push_back(std::move(request.answer));
      return;
    }
    // Ids count up and are not reused, so a late click on an old prompt cannot answer a newer one.
    Waiting waiting{next_request_id_++, id, std::move(request.site), request.kind, {}};
    waiting.answers.push_back(std::move(request.answer));
    waiting_.push_back(std::move(waiting));
    // This is the window's oldest prompt, not necessarily the new one: with 1 waiting and 2 just
    // added, the toolbar is told 1 again.
    prompt = prompt_locked(id);
  }
  if (tell_) tell_(id, prompt);
}

Result<Json> PermissionPrompts::answer(BrowserId id, uint64_t request_id, bool allow, bool keep) {
  Waiting answered;
  Json prompt;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(waiting_.begin(), waiting_.end(), [&](const Waiting& waiting) {
      return waiting.browser == id && waiting.request_id == request_id;
    });
    if (it == waiting_.end()) return fail(std::string(kPermissionPromptGoneMessage));
    answered = std::move(*it);
    waiting_.erase(it);
    prompt = prompt_locked(id);
  }
  // Remembered before the callbacks run, so a page that asks again from its callback finds the
  // answer. A failed write is reported only at the end, after the page has been answered.
  Status kept = answers_.remember(answered.site, std::string(permission_kind_name(answered.kind)), allow, keep);
  for (auto& answer : answered.answers) answer(allow);
  if (tell_) tell_(id, prompt);
  if (!kept) return fail(std::move(kept).error());
  return Json(nullptr);
}

void PermissionPrompts::page_gone(BrowserId id) {
  std::vector<Waiting> refused;
  {
    std::lock_guard lock(mutex_);
    for (auto it = waiting_.begin(); it != waiting_.end();) {
      if (it->browser == id) {
        refused.push_back(std::move(*it));
        it = waiting_.erase(it);
      } else {
        ++it;
      }
    }
  }
  if (refused.empty()) return;
  for (Waiting& waiting : refused) {
    for (auto& answer : waiting.answers) answer(false);
  }
  // The loop took out every entry of this window, hence null and not a next prompt.
  if (tell_) tell_(id, Json(nullptr));
}

Json PermissionPrompts::current_prompt(BrowserId id) const {
  std::lock_guard lock(mutex_);
  return prompt_locked(id);
}

// The caller must hold mutex_, which is not recursive. New entries go to the back, so the first
// match is the oldest.
Json PermissionPrompts::prompt_locked(BrowserId id) const {
  for (const Waiting& waiting : waiting_) {
    if (waiting.browser != id) continue;
    Json prompt = Json::object();
    prompt["requestId"] = waiting.request_id;
    prompt["site"] = waiting.site;
    prompt["permission"] = permission_kind_name(waiting.kind);
    return prompt;
  }
  return Json(nullptr);
}

void send_permission_prompt(BrowserServices& services, BrowserId id, const Json& prompt) {
  Json detail = Json::object();
  detail["browserId"] = id;
  detail["prompt"] = prompt;
  send_toolbar_event(services, id, kPermissionPromptEvent, detail);
}

Result<Json> answer_browser_permission(BrowserServices& services, const BrowserLabels& target, uint64_t request_id,
                                       bool allow, bool keep) {
  if (!services.permissions) return fail(std::string(kPermissionPromptGoneMessage));
  return services.permissions->answer(target.id, request_id, allow, keep);
}

}  // namespace nimbra
