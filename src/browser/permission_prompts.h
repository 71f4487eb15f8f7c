#pragma once
// What a window's page asked for and the user has not answered yet. A request is
// answered at once when the site already has this run's or a kept answer, else refused
// at once when browsers refuse it (notifications asked for without a press or key just
// before); otherwise it waits in its window, whose toolbar shows the first one waiting
// ("https://a.example 想要使用你的摄像头", allow, refuse, keep). The page that asked
// going away (another page, the window closed) refuses what waits for it.
//
// Events: kPermissionPromptEvent in the window's toolbar, detail {"browserId",
// "prompt": {"requestId","site","permission"} or null}: the prompt to show now.
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/permission_request.h"
#include "storage/site_permissions.h"
#include "support/json.h"
#include "support/result.h"
#include "window/labels.h"

namespace nimbra {

struct BrowserServices;

inline constexpr std::string_view kPermissionPromptEvent = "nimbra:permission-prompt";
inline constexpr std::string_view kPermissionPromptGoneMessage = "该请求已失效";

class PermissionPrompts {
 public:
  // Where the toolbar of a window is told what to show; the application passes one that
  // dispatches kPermissionPromptEvent.
  using Tell = std::function<void(BrowserId, const Json& prompt)>;

  PermissionPrompts(SitePermissions& answers, Tell tell);

  // A page's request in window `id`.
  void request(BrowserId id, PermissionRequest request);

  // The user's answer to the prompt `request_id` of window `id`; answers every request
  // of that site for that right waiting there. Answers null, or kPermissionPromptGoneMessage
  // when the prompt is no longer waiting. A kept answer that could not be written holds for
  // this run, and its error is answered.
  Result<Json> answer(BrowserId id, uint64_t request_id, bool allow, bool keep);

  // The page of window `id` went away (another page committed, the window closed):
  // whatever waits there is refused.
  void page_gone(BrowserId id);

  // The prompt window `id` shows now ({"requestId","site","permission"}), or null.
  Json current_prompt(BrowserId id) const;

 private:
  struct Waiting {
    uint64_t request_id = 0;
    BrowserId browser = 0;
    std::string site;
    PermissionKind kind = PermissionKind::notifications;
    std::vector<std::function<void(bool)>> answers;
  };

  Json prompt_locked(BrowserId id) const;

  SitePermissions& answers_;
  const Tell tell_;
  mutable std::mutex mutex_;
  std::deque<Waiting> waiting_;
  uint64_t next_request_id_ = 1;
};

// Dispatches kPermissionPromptEvent with `prompt` in window `id`'s toolbar; nothing
// happens when the toolbar is gone.
void send_permission_prompt(BrowserServices& services, BrowserId id, const Json& prompt);

// The toolbar's command: the user's answer to the prompt it shows.
Result<Json> answer_browser_permission(BrowserServices& services, const BrowserLabels& target, uint64_t request_id,
                                       bool allow, bool keep);

}  // namespace nimbra
