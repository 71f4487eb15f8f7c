// A content page's video or audio that cannot be played (a format without a decoder, a
// source the engine cannot use) is told to the window's status line, which would
// otherwise show nothing at all. A script in the shell's own world watches the page's
// media errors and tells the view through a message channel of that world: the page's
// own scripts can neither see the channel nor fake the error the script checks (a
// dispatched event is not trusted, and the element's error is the engine's). The channel
// carries no text: the words are the application's, the page can at most cause them.
#include "platform/gtk/gtk_shell_impl.h"

namespace nimbra::gtk {

namespace {

constexpr const char* kMediaChannel = "nimbraMediaUnplayable";

// In every frame: a media element failing with MEDIA_ERR_DECODE or
// MEDIA_ERR_SRC_NOT_SUPPORTED, or the last of its <source> children failing (a type the
// engine cannot play, or a file it could not use), once per document. A <source> without
// an address fails too, but that is a page still to fill in its players (lazy loading).
constexpr const char* kWatchMediaScript = R"JS((function () {
  var told = false;
  function tell() {
    if (told) return;
    told = true;
    try { window.webkit.messageHandlers.nimbraMediaUnplayable.postMessage(0); } catch (e) {}
  }
  document.addEventListener('error', function (event) {
    if (!event.isTrusted) return;
    var target = event.target;
    if (target instanceof HTMLMediaElement) {
      var code = target.error ? target.error.code : 0;
      if (code === MediaError.MEDIA_ERR_DECODE || code === MediaError.MEDIA_ERR_SRC_NOT_SUPPORTED) tell();
      return;
    }
    if (!(target instanceof HTMLSourceElement) || !(target.parentNode instanceof HTMLMediaElement)) return;
    if (!target.getAttribute('src')) return;
    for (var next = target.nextElementSibling; next; next = next.nextElementSibling) {
      if (next instanceof HTMLSourceElement) return;
    }
    tell();
  }, true);
})();)JS";

}  // namespace

void GtkShellWebView::watch_unplayable_media(const char* world) {
  if (!webkit_user_content_manager_register_script_message_handler_in_world(content_manager_.get(), kMediaChannel,
                                                                            world)) {
    return;  // no notice then, the page itself is unaffected
  }
  const std::string signal = std::string("script-message-received::") + kMediaChannel;
  connections_.emplace_back(content_manager_.get(), signal.c_str(), G_CALLBACK(&GtkShellWebView::on_media_unplayable),
                            this);
  WebKitUserScript* watch = webkit_user_script_new_for_world(kWatchMediaScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                                             nullptr, nullptr);
  webkit_user_content_manager_add_script(content_manager_.get(), watch);
  webkit_user_script_unref(watch);
}

void GtkShellWebView::on_media_unplayable(WebKitUserContentManager*, gpointer, gpointer self_ptr) {
  auto* self = static_cast<GtkShellWebView*>(self_ptr);
  guarded_callback("media_unplayable", [&] {
    // Once for each page the main frame shows, however many of its players fail.
    if (self->media_unplayable_told_) return;
    self->media_unplayable_told_ = true;
    self->notify(PageNoticeKind::media_unplayable);
  });
}

}  // namespace nimbra::gtk
