// A content page's sound: whether it plays (the engine's is-playing-audio, told to the
// view's slot) and whether it is heard. The engine has one muted state; two wishes meet
// in it here: the application's (the user muted the window) and the window's own (a
// hidden window is silent). Each is kept, so showing a window the user muted keeps it
// muted.
#include "platform/gtk/gtk_shell_impl.h"

namespace nimbra::gtk {

void GtkShellWebView::watch_sound() {
  connections_.emplace_back(view_, "notify::is-playing-audio", G_CALLBACK(&GtkShellWebView::on_playing_audio),
                            this);
}

void GtkShellWebView::apply_muted() {
  if (!view_) return;  // gone with its window
  const bool silent = muted_by_application_ || silenced_while_hidden_;
  if (static_cast<bool>(webkit_web_view_get_is_muted(view_)) != silent) webkit_web_view_set_is_muted(view_, silent);
}

void GtkShellWebView::silence_while_hidden(bool hidden) {
  silenced_while_hidden_ = hidden;
  apply_muted();
}

Status GtkShellWebView::set_muted_impl(bool muted) {
  muted_by_application_ = muted;
  apply_muted();
  return {};
}

Result<bool> GtkShellWebView::is_muted_impl() { return muted_by_application_; }

Result<bool> GtkShellWebView::is_playing_audio_impl() {
  return static_cast<bool>(webkit_web_view_is_playing_audio(view_));
}

void GtkShellWebView::on_playing_audio(GObject*, GParamSpec*, gpointer self_ptr) {
  auto* self = static_cast<GtkShellWebView*>(self_ptr);
  guarded_callback("playing_audio", [&] {
    if (!self->shell_.delivering_events()) return;
    const bool playing = webkit_web_view_is_playing_audio(self->view_);
    if (auto slot = self->events_copy().playing_audio) slot(playing);
  });
}

}  // namespace nimbra::gtk
