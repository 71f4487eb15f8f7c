// A <video> taken fullscreen by itself (its own controls' button, or a page asking for the
// bare element) shows only black here: with composited layers off for the program, the
// engine leaves a fullscreen video's picture to a layer nobody draws. Its parent element,
// fullscreen with the video laid over it, draws the picture like any page content. So when
// the page's fullscreen element is a video, the shell's own world leaves fullscreen and the
// shell asks for the parent instead; the video carries a mark that lays it over the whole
// screen until fullscreen ends.
//
// A request for fullscreen needs the user's gesture, which a script of the page's own
// world no longer has once the first fullscreen ended; a script the shell runs carries
// one. The channel lives in the shell's world only, so a page can neither call it nor see
// the step; at most it can cause the swap of its own fullscreen video, which it asked for.
// The main frame only: the shell can run a script in no other.
#include "platform/gtk/gtk_shell_impl.h"

namespace nimbra::gtk {

namespace {

constexpr const char* kFullscreenVideoChannel = "nimbraFullscreenVideo";

constexpr const char* kFullscreenVideoScript = R"JS((function () {
  var waiting = null;
  var wasPlaying = false;
  document.addEventListener('fullscreenchange', function (event) {
    if (!event.isTrusted) return;
    var shown = document.fullscreenElement;
    if (!shown) {
      if (waiting) {
        window.webkit.messageHandlers.nimbraFullscreenVideo.postMessage(0);
        return;
      }
      var marked = document.querySelector('video[data-nimbra-fullscreen]');
      if (marked) marked.removeAttribute('data-nimbra-fullscreen');
      return;
    }
    if (shown instanceof HTMLVideoElement && shown.parentElement) {
      shown.setAttribute('data-nimbra-fullscreen', '');
      waiting = shown;
      wasPlaying = !shown.paused;
      document.exitFullscreen();
      return;
    }
    waiting = null;
  }, true);
  // Escape leaves, even when the engine, between the two changes, did not take the second
  // as its own fullscreen (it then lets the key through to the page).
  window.addEventListener('keydown', function (event) {
    if (!event.isTrusted || event.key !== 'Escape' || !document.fullscreenElement) return;
    if (document.querySelector('video[data-nimbra-fullscreen]')) document.exitFullscreen();
  }, true);
  // Run by the shell, with the user's gesture.
  window.nimbraFullscreenParent = function () {
    var video = waiting;
    waiting = null;
    if (!video || !video.isConnected || !video.parentElement) return;
    // Leaving the first fullscreen may have paused it.
    var playing = wasPlaying;
    video.parentElement.requestFullscreen().then(function () {
      // The engine's player stalls across the two changes of fullscreen: a pause and a
      // play set it going again.
      if (!playing) return;
      video.pause();
      video.play().catch(function () {});
    }, function () { video.removeAttribute('data-nimbra-fullscreen'); });
  };
})();)JS";

// In the page's own world: a page that asks for its bare <video> (the usual "fullscreen"
// button of a simple player) gets its parent made fullscreen at once, in the same gesture,
// so the window changes once. The engine's own controls ask from a world of their own and
// take the way above.
constexpr const char* kFullscreenParentScript = R"JS((function () {
  var names = ['requestFullscreen', 'webkitRequestFullscreen', 'webkitRequestFullScreen'];
  names.forEach(function (name) {
    var ask = Element.prototype[name];
    if (typeof ask !== 'function') return;
    Object.defineProperty(HTMLVideoElement.prototype, name, {
      configurable: true, writable: true,
      value: function () {
        var parent = this.parentElement;
        if (!parent || !this.isConnected) return ask.apply(this, arguments);
        this.setAttribute('data-nimbra-fullscreen', '');
        return ask.apply(parent, arguments);
      }
    });
  });
})();)JS";

// The marked video over everything, its picture whole.
constexpr const char* kFullscreenVideoStyle =
    "video[data-nimbra-fullscreen]{position:fixed!important;inset:0!important;width:100vw!important;"
    "height:100vh!important;max-width:none!important;max-height:none!important;margin:0!important;"
    "object-fit:contain!important;background:#000!important;z-index:2147483647!important;"
    "transform:none!important}";

}  // namespace

void GtkShellWebView::show_fullscreen_video_pictures(const char* world) {
  if (!webkit_user_content_manager_register_script_message_handler_in_world(content_manager_.get(),
                                                                            kFullscreenVideoChannel, world)) {
    return;  // fullscreen video then stays as the engine draws it
  }
  const std::string signal = std::string("script-message-received::") + kFullscreenVideoChannel;
  connections_.emplace_back(content_manager_.get(), signal.c_str(),
                            G_CALLBACK(&GtkShellWebView::on_fullscreen_video_left), this);
  WebKitUserScript* script = webkit_user_script_new_for_world(
      kFullscreenVideoScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
      nullptr, nullptr);
  webkit_user_content_manager_add_script(content_manager_.get(), script);
  webkit_user_script_unref(script);
  WebKitUserScript* parent = webkit_user_script_new(kFullscreenParentScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_manager_.get(), parent);
  webkit_user_script_unref(parent);
  WebKitUserStyleSheet* style = webkit_user_style_sheet_new(
      kFullscreenVideoStyle, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(content_manager_.get(), style);
  webkit_user_style_sheet_unref(style);
}

void GtkShellWebView::on_fullscreen_video_left(WebKitUserContentManager*, gpointer, gpointer self_ptr) {
  auto* self = static_cast<GtkShellWebView*>(self_ptr);
  guarded_callback("fullscreen_video", [&] {
    (void)self->evaluate_isolated_script_impl("window.nimbraFullscreenParent && window.nimbraFullscreenParent()");
  });
}

}  // namespace nimbra::gtk
