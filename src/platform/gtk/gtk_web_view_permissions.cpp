// A content page's requests for notifications, the location, the camera and the
// microphone go to the application, which asks the user; every other kind of request
// is refused as before. WebKit refuses a frame of another site the right on its own
// (its permissions policy), so what comes here was asked by the page the window shows
// or by a frame that page delegated it to, and the request names the page's site.
#include <atomic>
#include <memory>
#include <utility>

#include "platform/gtk/gtk_shell_impl.h"

namespace nimbra::gtk {

namespace {

std::optional<PermissionKind> kind_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return PermissionKind::notifications;
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return PermissionKind::geolocation;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_display_device(media)) return std::nullopt;  // screen sharing
    const bool audio = webkit_user_media_permission_is_for_audio_device(media);
    const bool video = webkit_user_media_permission_is_for_video_device(media);
    if (audio && video) return PermissionKind::camera_and_microphone;
    if (video) return PermissionKind::camera;
    if (audio) return PermissionKind::microphone;
  }
  return std::nullopt;
}

std::string origin_of(const char* uri) {
  if (!uri) return {};
  WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(uri);
  if (!origin) return {};
  gchar* text = webkit_security_origin_to_string(origin);
  std::string site = text ? text : "";
  g_free(text);
  webkit_security_origin_unref(origin);
  return site;
}

// The engine's request, answered once on the main thread; refused when dropped
// unanswered.
class PendingPermission {
 public:
  explicit PendingPermission(WebKitPermissionRequest* request)
      : request_(WEBKIT_PERMISSION_REQUEST(g_object_ref(request))) {}
  PendingPermission(const PendingPermission&) = delete;
  PendingPermission& operator=(const PendingPermission&) = delete;
  ~PendingPermission() { settle(request_.exchange(nullptr), false); }

  void answer(bool allow) { settle(request_.exchange(nullptr), allow); }

 private:
  static void settle(WebKitPermissionRequest* request, bool allow) {
    if (!request) return;
    struct Settle {
      WebKitPermissionRequest* request;
      bool allow;
    };
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* settle = static_cast<Settle*>(data);
          if (settle->allow) {
            webkit_permission_request_allow(settle->request);
          } else {
            webkit_permission_request_deny(settle->request);
          }
          return G_SOURCE_REMOVE;
        },
        new Settle{request, allow},
        [](gpointer data) {
          auto* settle = static_cast<Settle*>(data);
          g_object_unref(settle->request);
          delete settle;
        });
  }

  std::atomic<WebKitPermissionRequest*> request_;
};

}  // namespace

gboolean GtkShellWebView::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer self_ptr) {
  auto* self = static_cast<GtkShellWebView*>(self_ptr);
  std::optional<PermissionKind> kind = kind_of(request);
  auto slot = self->events_copy().permission;
  std::string site = origin_of(self->view_ ? webkit_web_view_get_uri(self->view_) : nullptr);
  if (!kind || !slot || site.empty() || !self->shell_.delivering_events()) {
    webkit_permission_request_deny(request);
    return TRUE;
  }
  auto pending = std::make_shared<PendingPermission>(request);
  PermissionRequest asked;
  asked.kind = *kind;
  asked.site = std::move(site);
  asked.user_gesture = self->activation_.current(monotonic_now()) != 0;
  asked.answer = [pending](bool allow) { pending->answer(allow); };
  slot(std::move(asked));
  return TRUE;
}

}  // namespace nimbra::gtk
