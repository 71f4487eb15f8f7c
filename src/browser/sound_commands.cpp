/*
 * Muting is applied to the page first and stored second, and a mute that succeeds ends in the same
 * report to the toolbar as a change in playback. That report is built from what the page answers,
 * not from the flag asked for. The content view is looked up on each call, so no function here
 * keeps one.
 */
#include "browser/sound_commands.h"

#include <memory>
#include <string>
#include <utility>

#include "browser/navigation.h"
#include "browser/toolbar_event.h"

namespace nimbra {
namespace {

// Null stands for a missing view and for one that no longer exists, so callers need a single test.
std::shared_ptr<WebView> content_view_of(BrowserServices& services, const BrowserLabels& labels) {
  auto view = services.shell.web_view(labels.content_label);
  return view && view->exists() ? view : nullptr;
}

}  // namespace

Result<Json> set_browser_muted(BrowserServices& services, BrowserId id, bool muted) {
  const BrowserLabels labels = NIMBRA_TRY(services.browsers.labels_of(id));
  auto content = content_view_of(services, labels);
  if (!content) return fail(kContentWebViewGoneMessage);
  if (!services.overlay) return fail(std::string(kOverlayOptionsUnavailableMessage));
  // Read before the change, because a failed store puts this value back; if the read itself fails,
  // the page is still untouched.
  const bool before = NIMBRA_TRY(content->is_muted());
  NIMBRA_TRY_STATUS(content->set_muted(muted));
  auto stored = services.overlay->update(id, {.muted = muted});
  if (!stored) {
    // Not kept, so not applied either: the window comes back as the file says.
    (void)content->set_muted(before);
    return fail(std::move(stored).error());
  }
  send_page_sound(services, id);
  return Json(stored->muted);
}

bool page_plays_audio(BrowserServices& services, BrowserId id) {
  auto content = content_view_of(services, labels_for(id));
  return content && content->is_playing_audio().value_or(false);
}

void send_page_sound(BrowserServices& services, BrowserId id) {
  auto content = content_view_of(services, labels_for(id));
  if (!content) return;
  auto playing = content->is_playing_audio();
  auto muted = content->is_muted();
  // Both answers or no event: a half-known state is not sent.
  if (!playing || !muted) return;
  Json detail = Json::object();
  detail["browserId"] = id;
  detail["playingAudio"] = *playing;
  detail["muted"] = *muted;
  send_toolbar_event(services, id, kPageSoundEvent, detail);
}

void on_playing_audio_changed(BrowserServices& services, BrowserId id) {
  send_page_sound(services, id);
  // The launcher's line shows the mark too.
  if (services.page_changed) services.page_changed();
}

}  // namespace nimbra
