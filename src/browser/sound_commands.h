#pragma once
// A window's sound: the speaker mark on its toolbar and in the launcher's list while its
// page plays sound or while it is muted, and muting it (kept with the window's overlay
// options, so a muted window comes back muted).
#include <string_view>

#include "browser/services.h"
#include "support/json.h"
#include "support/result.h"
#include "window/labels.h"

namespace nimbra {

inline constexpr std::string_view kPageSoundEvent = "nimbra:page-sound";

// set_browser_muted (the toolbar) and set_browser_window_muted (the launcher's list):
// applied to the page, then stored (undone when the write fails); the toolbar is told.
// Answers the flag in force.
Result<Json> set_browser_muted(BrowserServices& services, BrowserId id, bool muted);

// Whether the window's page plays sound now; false when it cannot be asked.
bool page_plays_audio(BrowserServices& services, BrowserId id);

// Tells the window's toolbar {"browserId","playingAudio","muted"} as the page is now;
// nothing happens when the toolbar or the page is gone.
void send_page_sound(BrowserServices& services, BrowserId id);

// Main thread, the content view's slot: the page began or stopped playing sound.
void on_playing_audio_changed(BrowserServices& services, BrowserId id);

}  // namespace nimbra
