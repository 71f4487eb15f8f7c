/*
 * Builds the script that fills the view with a video, runs it in the content view and turns its
 * text answer into an outcome. The script's state outlives a run, so a later off can undo what an
 * earlier on marked. Turning the fill on again while the filled video is still in the document
 * changes nothing. Moving to another video clears the old marks first but keeps the scroll
 * position saved at the first fill, and off scrolls back to it.
 */
#include "browser/video_fill.h"

#include <utility>

#include "support/json.h"

namespace nimbra {
namespace {

// One object per document, kept in the shell's world (the page cannot reach it): it
// marks the chosen video, its player (the outermost ancestor with the video's own box,
// where players keep their controls) and the player's ancestors, and one style sheet
// does the rest. The ancestors lose what would make them the box a fixed element is
// placed in (transform, filter, containment), so the player covers the view.
constexpr const char* kVideoFillDefinition = R"JS(
const MARK = 'data-nimbra-video-fill';
const fill = globalThis.__nimbraVideoFill || (globalThis.__nimbraVideoFill = (() => {
  const state = { wanted: false, video: null, style: null, marked: [], scroll: null, nudge: null };
  const CSS = `
html[${MARK}~="root"], html[${MARK}~="root"] > body {
  overflow: hidden !important; background: #000 !important; }
html[${MARK}~="root"] > body { visibility: hidden !important; }
[${MARK}~="chain"] {
  transform: none !important; perspective: none !important; filter: none !important;
  backdrop-filter: none !important; contain: none !important; container-type: normal !important;
  content-visibility: visible !important; will-change: auto !important; clip-path: none !important;
  mask: none !important; -webkit-mask: none !important; opacity: 1 !important; }
[${MARK}~="player"], [${MARK}~="video"] {
  visibility: visible !important; position: fixed !important; left: 0 !important; top: 0 !important; right: auto !important; bottom: auto !important;
  width: 100% !important; height: 100% !important; min-width: 0 !important; min-height: 0 !important;
  max-width: none !important; max-height: none !important; margin: 0 !important;
  padding: 0 !important; border: 0 !important; box-sizing: border-box !important;
  transform: none !important; translate: none !important; scale: none !important; rotate: none !important;
  filter: none !important; opacity: 1 !important; }
[${MARK}~="player"] { z-index: 2147483647 !important; background: #000 !important; }
video[${MARK}~="video"] { object-fit: contain !important; }`;
  const area = (element) => {
    const box = element.getBoundingClientRect();
    return box.width * box.height;
  };
  const playing = (video) => !video.paused && !video.ended && video.readyState > 2;
  const largest = (videos) => {
    let best = null;
    let bestArea = 0;
    for (const video of videos) {
      const size = area(video);
      if (size > bestArea) {
        best = video;
        bestArea = size;
      }
    }
    return best;
  };
  const choose = () => {
    const videos = Array.from(document.querySelectorAll('video'));
    return largest(videos.filter(playing)) || largest(videos);
  };
  const near = (a, b) => Math.abs(a.left - b.left) <= 8 && Math.abs(a.top - b.top) <= 8 &&
    Math.abs(a.right - b.right) <= 8 && Math.abs(a.bottom - b.bottom) <= 8;
  const playerOf = (video) => {
    const box = video.getBoundingClientRect();
    let player = video;
    for (let node = video.parentElement; node && node !== document.body && node !== document.documentElement;
      node = node.parentElement) {
      if (!near(node.getBoundingClientRect(), box)) break;
      player = node;
    }
    return player;
  };
  const mark = (element, token) => {
    const tokens = (element.getAttribute(MARK) || '').split(' ').filter(Boolean);
    if (!tokens.includes(token)) tokens.push(token);
    element.setAttribute(MARK, tokens.join(' '));
    state.marked.push(element);
  };
  // The engine's player stalls when a video's box becomes positioned (or stops being so):
  // the picture froze on the frame shown when the fill came, or on the first frame when
  // the fill came before it played. A pause and a play on the next frame set it going
  // again; once per change, as the play brings another "playing".
  const nudge = (video) => {
    state.nudge = video;
    requestAnimationFrame(() => {
      if (state.nudge !== video || !playing(video)) return;
      state.nudge = null;
      video.pause();
      video.play().catch(() => {});
    });
  };
  const clear = () => {
    if (state.video && state.video.isConnected) nudge(state.video);
    for (const element of state.marked) element.removeAttribute(MARK);
    state.marked = [];
    if (state.style) state.style.remove();
    state.style = null;
    state.video = null;
  };
  const apply = (video) => {
    clear();
    if (!state.scroll) state.scroll = [window.scrollX, window.scrollY];
    const player = playerOf(video);
    mark(document.documentElement, 'root');
    for (let node = player.parentElement; node && node !== document.documentElement; node = node.parentElement) {
      mark(node, 'chain');
    }
    mark(player, 'player');
    mark(video, 'video');
    const style = document.createElement('style');
    style.textContent = CSS;
    (document.head || document.documentElement).append(style);
    state.style = style;
    state.video = video;
    nudge(video);
  };
  // A page whose video comes later (or is replaced) fills the one that starts playing.
  document.addEventListener('playing', (event) => {
    const video = event.target;
    // Filled before it started: it draws once it is set going again.
    if (video === state.nudge) nudge(video);
    if (!state.wanted || !video || video.tagName !== 'VIDEO') return;
    if (state.video && state.video.isConnected && playing(state.video)) return;
    apply(video);
  }, true);
  return {
    on() {
      state.wanted = true;
      if (state.video && state.video.isConnected) return 'filled';
      const video = choose();
      if (!video) return 'none';
      apply(video);
      return 'filled';
    },
    off() {
      state.wanted = false;
      const scroll = state.scroll;
      clear();
      state.scroll = null;
      if (scroll) window.scrollTo(scroll[0], scroll[1]);
      return 'off';
    },
  };
})());
)JS";

}  // namespace

// Each run carries the whole definition, since a newly loaded document has no `__nimbraVideoFill`
// yet. Where one exists, `||` keeps it with its state and only the call added at the end has an
// effect: on, on, off sends three full scripts but makes one object and registers one "playing"
// listener. `MARK` and `fill` are constants local to the function body, so repeated runs do not
// clash.
std::string video_fill_script(bool on) {
  std::string script = kVideoFillDefinition;
  // `on` leaves `wanted` set even when it answers "none", and that flag lets the listener fill a
  // video that starts later; only `off` lowers it. An `off` with no `on` before it finds no marks
  // and no saved scroll position, and still answers "off".
  script += on ? "return fill.on();" : "return fill.off();";
  return script;
}

// The answer arrives as JSON text, so a filled page gives the word with its quotes, which is why
// it is parsed before it is compared. A failed run, text that does not parse, a value that is not
// a string and a word not listed here all become unknown, so unknown does not tell whether the
// page is filled.
VideoFillOutcome video_fill_outcome(const Result<std::string>& answer_json) {
  if (!answer_json) return VideoFillOutcome::unknown;
  auto answer = parse_json_strict(*answer_json);
  // The type is tested before `get_ref`, which hands out the string held inside the value and
  // cannot convert a number or null into one.
  if (!answer || !answer->is_string()) return VideoFillOutcome::unknown;
  const std::string& text = answer->get_ref<const std::string&>();
  // These words must match what `on` and `off` return in the script: a word changed only there
  // still compiles and shows up as unknown.
  if (text == "filled") return VideoFillOutcome::filled;
  if (text == "none") return VideoFillOutcome::no_video;
  if (text == "off") return VideoFillOutcome::off;
  return VideoFillOutcome::unknown;
}

// The returned status is the view's reply to the request to run the script; what the script found
// comes separately, through `done`.
Status run_video_fill(const std::shared_ptr<WebView>& content, bool on,
                      std::function<void(VideoFillOutcome)> done) {
  // `done` is moved into the callback, so the caller need not keep it alive until the answer
  // comes.
  return content->run_isolated_async_script(
      video_fill_script(on), [done = std::move(done)](Result<std::string> answer) {
        // An empty `done` is allowed, for a caller with no use for the outcome; calling an empty
        // std::function would throw.
        if (done) done(video_fill_outcome(answer));
      });
}

}  // namespace nimbra
