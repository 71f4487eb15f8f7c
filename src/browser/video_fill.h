#pragma once
// Video fill: the page's largest playing video (else its largest video) fills the page
// view, everything else of the page hidden, the player's own controls kept. Done by a
// script and a style sheet in the shell's own script world of the content view, so the
// page gets no way to the application: it only sees a few marker attributes and a style
// element, both gone again when the fill is turned off, and the page is as it was.
#include <functional>
#include <memory>
#include <string>

#include "platform/shell.h"
#include "support/result.h"

namespace nimbra {

inline constexpr const char* kNoVideoText = "此页面没有视频";

// The body of the async function that turns the fill on ("filled" or "none" as its
// answer; with none the page fills its first video once one starts playing) or off
// ("off").
std::string video_fill_script(bool on);

// What a run of the script found.
enum class VideoFillOutcome { filled, no_video, off, unknown };
VideoFillOutcome video_fill_outcome(const Result<std::string>& answer_json);

// Runs the script in `content`; `done` hears the outcome on the main thread (a page that
// went away meanwhile answers unknown).
Status run_video_fill(const std::shared_ptr<WebView>& content, bool on,
                      std::function<void(VideoFillOutcome)> done);

}  // namespace nimbra
