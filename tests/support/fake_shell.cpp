/*
 * Keeps windows, web views, monitors, the pointer and the main-thread queue in plain memory, so
 * that code written against the shell interfaces can run without a display. Calls on a window or
 * view pass through dispatch_call, which returns an injected failure or runs the work at once; the
 * work changes or reads fields, and some calls only count or record. The fire_ methods play the
 * system's part: they update the stored state where needed, then call the registered handler. Each
 * object guards its fields with its own mutex, and handlers are copied out and called after it is
 * released. Posted tasks wait until run_posted() or run() takes them.
 */
#include "fake_shell.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "platform/window_rules.h"

namespace nimbra::testing {

namespace {

int32_t to_physical(double points, double scale) {
  return static_cast<int32_t>(std::lround(points * scale));
}

// The clamp comes before the cast to unsigned: a 20-point frame under a 28-point title bar leaves
// -8, which would otherwise turn into 4294967288.
uint32_t to_physical_length(double points, double scale) {
  return static_cast<uint32_t>(std::max(0L, std::lround(points * scale)));
}

}  // namespace

// ----- InjectedFailures ----------------------------------------------------------------

void InjectedFailures::set(const std::string& operation, std::string text) {
  // Setting an operation again replaces its text. The failure lasts until clear(), since find()
  // does not use it up.
  std::lock_guard lock(mutex_);
  texts_[operation] = std::move(text);
}

void InjectedFailures::clear(const std::string& operation) {
  std::lock_guard lock(mutex_);
  texts_.erase(operation);
}

// Returns a copy of the text, so the caller can use it after the lock is gone and after another
// thread clears the entry.
std::optional<std::string> InjectedFailures::find(std::string_view operation) const {
  std::lock_guard lock(mutex_);
  if (auto found = texts_.find(operation); found != texts_.end()) return found->second;
  return std::nullopt;
}

// ----- FakeWindow ----------------------------------------------------------------------

FakeWindow::FakeWindow(FakeShell& shell, WindowOptions options)
    : Window(shell, options.label),
      shell_(shell),
      options_(options),
      title_(options.title),
      visible_(options.visible),
      focused_(options.visible && options.focused),
      on_top_(options.always_on_top),
      events_(std::move(options.events)) {
  // The copy in options_ would keep the first handlers, and whatever they capture, alive after
  // set_events() replaces them. Only events_ holds them from here on.
  options_.events = {};
  // The frame is in points and starts as just the inner size. A title bar is added later through
  // set_title_bar_height(), which makes the frame taller.
  frame_ = {0, 0, options.inner_size.width, options.inner_size.height};
  if (options.centered) {
    // As the real shell: the monitor under the pointer, else the primary, else the first.
    std::optional<Monitor> target;
    // This and the next calls lock the shell's mutex, so a window must be constructed while that
    // mutex is not held; see add_window().
    auto monitors = shell.monitors();
    if (auto pointer = shell.pointer_position()) {
      for (const auto& monitor : monitors) {
        if (rect_contains(monitor.frame, *pointer)) {
          target = monitor;
          break;
        }
      }
    }
    if (!target) target = shell.primary_monitor();
    if (!target && !monitors.empty()) target = monitors.front();
    if (target) {
      // Centres in the work area, not the whole monitor: with x 0 and width 1440, an 800-point
      // window lands at x 320. A window wider than the area gets an x to the left of it. With no
      // monitor at all the window stays at 0, 0.
      frame_.x = target->work_area.x + (target->work_area.width - frame_.width) / 2;
      frame_.y = target->work_area.y + (target->work_area.height - frame_.height) / 2;
    }
  } else if (options.position) {
    // Reached only when centring was not asked for; a centred window ignores its position option.
    frame_.x = options.position->x;
    frame_.y = options.position->y;
  }
}

bool FakeWindow::exists() const {
  std::lock_guard lock(mutex_);
  return exists_;
}

// An injected failure returns before the work runs, so no field changes and no call is counted.
// Otherwise the work runs on the calling thread, whatever access was asked for.
Status FakeWindow::dispatch_call(std::string_view operation, CallAccess, CallWork work) {
  if (auto text = failures_.find(operation)) return fail(std::move(*text));
  return work();
}

// Copies the whole set under the lock so that the caller can run a handler without it. A handler
// replaced meanwhile through set_events() may therefore still run once.
WindowEvents FakeWindow::events_copy() const {
  std::lock_guard lock(mutex_);
  return events_;
}

// Makes the window visible without giving it focus; that takes set_focus_impl().
Status FakeWindow::show_impl() {
  std::lock_guard lock(mutex_);
  visible_ = true;
  return {};
}

Status FakeWindow::hide_impl() {
  std::lock_guard lock(mutex_);
  visible_ = false;
  // A hidden window cannot keep the focus. No focus event goes out here; a test sends one with
  // fire_focus_changed().
  focused_ = false;
  return {};
}

Result<bool> FakeWindow::is_visible_impl() {
  std::lock_guard lock(mutex_);
  return visible_;
}

Status FakeWindow::unminimize_impl() {
  std::lock_guard lock(mutex_);
  minimized_ = false;
  return {};
}

Result<bool> FakeWindow::is_minimized_impl() {
  std::lock_guard lock(mutex_);
  return minimized_;
}

Status FakeWindow::set_focus_impl() {
  std::lock_guard lock(mutex_);
  focused_ = true;
  return {};
}

Status FakeWindow::set_title_impl(std::string title) {
  std::lock_guard lock(mutex_);
  title_ = std::move(title);
  return {};
}

// Converts the stored points with the current scale: a frame at x 100 reads as 200 at scale 2.
Result<PhysicalPosition> FakeWindow::outer_position_impl() {
  std::lock_guard lock(mutex_);
  return PhysicalPosition{to_physical(frame_.x, scale_), to_physical(frame_.y, scale_)};
}

// The frame includes the title bar, so it is taken off before scaling: a frame 628 high with a
// 28-point bar at scale 2 gives 1200 pixels.
Result<PhysicalSize> FakeWindow::inner_size_impl() {
  std::lock_guard lock(mutex_);
  return PhysicalSize{to_physical_length(frame_.width, scale_),
                      to_physical_length(frame_.height - title_bar_, scale_)};
}

Result<double> FakeWindow::scale_factor_impl() {
  std::lock_guard lock(mutex_);
  return scale_;
}

// Only stores the place. The moved handler stays silent until a test calls fire_moved().
Status FakeWindow::set_outer_position_impl(PhysicalPosition position) {
  std::lock_guard lock(mutex_);
  frame_.x = position.x / scale_;
  frame_.y = position.y / scale_;
  return {};
}

// The reverse of inner_size_impl(): 1200 pixels at scale 2 are 600 points, and the 28-point bar
// brings the frame to 628.
Status FakeWindow::set_inner_size_impl(PhysicalSize size) {
  std::lock_guard lock(mutex_);
  frame_.width = size.width / scale_;
  frame_.height = size.height / scale_ + title_bar_;
  return {};
}

Result<Rect> FakeWindow::frame_impl() {
  std::lock_guard lock(mutex_);
  return frame_;
}

// The area below the title bar, in points. Its height stops at 0 when the bar is taller than the
// frame.
Result<Rect> FakeWindow::content_rect_impl() {
  std::lock_guard lock(mutex_);
  return Rect{frame_.x, frame_.y + title_bar_, frame_.width, std::max(frame_.height - title_bar_, 0.0)};
}

// Counted here and not in place(), so set_frame_calls() tells the frames set through the window
// interface from those a test puts in directly.
Status FakeWindow::set_frame_impl(Rect frame) {
  std::lock_guard lock(mutex_);
  frame_ = frame;
  ++set_frame_calls_;
  return {};
}

Result<std::optional<Rect>> FakeWindow::screen_frame_impl() {
  Rect frame;
  {
    std::lock_guard lock(mutex_);
    // The outer optional says whether an override is set, the inner one is the answer itself. An
    // override holding nothing therefore reports a window that is on no screen.
    if (screen_override_) return *screen_override_;
    // Copied so that the window's lock is released before monitors() takes the shell's; the two
    // are not held together.
    frame = frame_;
  }
  std::vector<Rect> screens;
  for (const auto& monitor : shell_.monitors()) screens.push_back(monitor.frame);
  return screen_overlapped_most(frame, screens);
}

Status FakeWindow::set_always_on_top_impl(bool on_top) {
  std::lock_guard lock(mutex_);
  on_top_ = on_top;
  return {};
}

Result<bool> FakeWindow::is_always_on_top_impl() {
  std::lock_guard lock(mutex_);
  return on_top_;
}

Status FakeWindow::set_on_every_workspace_impl(bool on_every) {
  std::lock_guard lock(mutex_);
  on_every_workspace_ = on_every;
  return {};
}

Result<bool> FakeWindow::is_on_every_workspace_impl() {
  std::lock_guard lock(mutex_);
  return on_every_workspace_;
}

// Only counted: neither the focus nor any stacking order changes.
Status FakeWindow::raise_without_focus_impl() {
  std::lock_guard lock(mutex_);
  ++raise_calls_;
  return {};
}

Result<WindowSpaceState> FakeWindow::space_state_impl() {
  std::lock_guard lock(mutex_);
  return space_;
}

Status FakeWindow::start_dragging_impl() {
  std::lock_guard lock(mutex_);
  ++drag_calls_;
  return {};
}

Status FakeWindow::start_resize_dragging_impl(ResizeDirection direction) {
  std::lock_guard lock(mutex_);
  resize_drags_.push_back(direction);
  return {};
}

// Succeeds even when the close_requested handler keeps the window open. The caller learns the
// result from exists(), not from the status.
Status FakeWindow::close_impl() {
  fire_close_requested();
  return {};
}

// Changes only this object's flags. Taking the window out of the shell's list is the separate step
// window_destroyed(), and the callers do this one first.
void FakeWindow::mark_destroyed() {
  std::lock_guard lock(mutex_);
  exists_ = false;
  visible_ = false;
  focused_ = false;
}

// Does not ask close_requested, unlike close_impl(). The shell forgets the window and its views
// before the destroyed handler runs, so a lookup by label from that handler finds nothing. The
// caller must hold its own reference, because the shell drops the one in its list midway.
Status FakeWindow::destroy_impl() {
  mark_destroyed();
  shell_.window_destroyed(label());
  if (auto destroyed = events_copy().destroyed) destroyed();
  return {};
}

void FakeWindow::set_events(WindowEvents events) {
  std::lock_guard lock(mutex_);
  events_ = std::move(events);
}

// The shell keeps the list of views and checks both labels; the window only adds its own label as
// the parent.
Result<std::shared_ptr<WebView>> FakeWindow::add_web_view_impl(WebViewOptions options) {
  return shell_.attach_web_view(label(), std::move(options));
}

std::string FakeWindow::title() const {
  std::lock_guard lock(mutex_);
  return title_;
}
bool FakeWindow::visible() const {
  std::lock_guard lock(mutex_);
  return visible_;
}
bool FakeWindow::minimized() const {
  std::lock_guard lock(mutex_);
  return minimized_;
}
bool FakeWindow::focused() const {
  std::lock_guard lock(mutex_);
  return focused_;
}
Rect FakeWindow::current_frame() const {
  std::lock_guard lock(mutex_);
  return frame_;
}
double FakeWindow::current_scale() const {
  std::lock_guard lock(mutex_);
  return scale_;
}
bool FakeWindow::always_on_top() const {
  std::lock_guard lock(mutex_);
  return on_top_;
}
bool FakeWindow::on_every_workspace() const {
  std::lock_guard lock(mutex_);
  return on_every_workspace_;
}
int FakeWindow::set_frame_calls() const {
  std::lock_guard lock(mutex_);
  return set_frame_calls_;
}
int FakeWindow::raise_calls() const {
  std::lock_guard lock(mutex_);
  return raise_calls_;
}
int FakeWindow::drag_calls() const {
  std::lock_guard lock(mutex_);
  return drag_calls_;
}
std::vector<ResizeDirection> FakeWindow::resize_drags() const {
  std::lock_guard lock(mutex_);
  return resize_drags_;
}

// Puts the frame in place without a moved or resized event and without counting a set_frame call.
void FakeWindow::place(Rect frame) {
  std::lock_guard lock(mutex_);
  frame_ = frame;
}
// Changes the scale silently; fire_scale_factor_changed() also tells the handler. The frame keeps
// its points, so the physical position and size read afterwards change.
void FakeWindow::set_scale(double scale) {
  std::lock_guard lock(mutex_);
  scale_ = scale;
}
void FakeWindow::set_minimized(bool minimized) {
  bool changed = false;
  {
    std::lock_guard lock(mutex_);
    // Worked out before minimized_ is overwritten. A hidden or destroyed window, or one already in
    // the asked state, leads to no crossing.
    changed = exists_ && visible_ && minimized_ != minimized;
    minimized_ = minimized;
  }
  // As on a display: a window going from under the pointer hears it leave, one coming
  // back under it hears it come in.
  auto pointer = shell_.pointer_position();
  // The lock is already released, since current_frame() and fire_pointer_crossed() both take it.
  // Minimizing sends inside as false, restoring sends true, and an unreadable pointer position
  // sends nothing.
  if (changed && pointer && rect_contains(current_frame(), *pointer)) fire_pointer_crossed(!minimized);
}
void FakeWindow::set_title_bar_height(double points) {
  std::lock_guard lock(mutex_);
  // Adds only the difference, which keeps the content height: a 600-point frame without a bar
  // becomes 628 with a 28-point bar, then 640 with a 40-point one.
  frame_.height += points - title_bar_;
  title_bar_ = points;
}
void FakeWindow::set_space_state(WindowSpaceState state) {
  std::lock_guard lock(mutex_);
  space_ = state;
}
// Passing nothing removes the override, and screen_frame_impl() goes back to choosing from the
// shell's monitors.
void FakeWindow::set_screen_frame_override(std::optional<std::optional<Rect>> screen) {
  std::lock_guard lock(mutex_);
  screen_override_ = std::move(screen);
}

// Stores the new place before calling the handler, so a handler that asks the window for its
// position reads the same value it was given.
void FakeWindow::fire_moved(PhysicalPosition position) {
  {
    std::lock_guard lock(mutex_);
    frame_.x = position.x / scale_;
    frame_.y = position.y / scale_;
  }
  if (auto slot = events_copy().moved) slot(position);
}

void FakeWindow::fire_resized(PhysicalSize size) {
  {
    std::lock_guard lock(mutex_);
    frame_.width = size.width / scale_;
    frame_.height = size.height / scale_ + title_bar_;
  }
  if (auto slot = events_copy().resized) slot(size);
}

void FakeWindow::fire_scale_factor_changed(double scale, PhysicalSize size) {
  {
    std::lock_guard lock(mutex_);
    // The new scale must be stored before the divisions, because the size is in pixels of the new
    // scale: 1600 pixels at scale 2 are 800 points.
    scale_ = scale;
    frame_.width = size.width / scale_;
    frame_.height = size.height / scale_ + title_bar_;
  }
  if (auto slot = events_copy().scale_factor_changed) slot(scale, size);
}

void FakeWindow::fire_focus_changed(bool focused) {
  {
    std::lock_guard lock(mutex_);
    focused_ = focused;
  }
  if (auto slot = events_copy().focus_changed) slot(focused);
}

// Tells whether a handler was there to take the action, not what it did with it.
bool FakeWindow::fire_key_action(WindowKeyAction action) {
  auto slot = events_copy().key_action;
  if (!slot) return false;
  slot(action);
  return true;
}

// Without a handler the close is allowed. A cancelled close leaves the window and its views
// untouched.
CloseDecision FakeWindow::fire_close_requested() {
  CloseDecision decision = CloseDecision::allow;
  if (auto slot = events_copy().close_requested) decision = slot();
  // The handler may already have destroyed the window itself. The exists() check then keeps the
  // destroyed event from going out a second time.
  if (decision == CloseDecision::allow && exists()) {
    mark_destroyed();
    shell_.window_destroyed(label());
    if (auto destroyed = events_copy().destroyed) destroyed();
  }
  return decision;
}


// ----- FakeWebView ---------------------------------------------------------------------

FakeWebView::FakeWebView(FakeShell& shell, std::string window_label, WebViewOptions options)
    : WebView(shell, options.label, std::move(window_label), options.kind),
      shell_(shell),
      options_(options),
      frame_(options.frame),
      url_(options.url),
      user_agent_(options.user_agent),
      events_(std::move(options.events)) {
  // As in the window's constructor, the handlers are held by events_ alone, so replacing them
  // releases the old ones.
  options_.events = {};
  // The first URL becomes the first history entry, but is not listed in loads(), which holds later
  // load calls only.
  if (!url_.empty()) {
    history_.push_back(url_);
    history_index_ = 0;
  }
}

bool FakeWebView::exists() const {
  std::lock_guard lock(mutex_);
  return exists_;
}

// Same rule as for windows: an injected failure skips the work, so the call leaves no trace in
// scripts, loads or counters.
Status FakeWebView::dispatch_call(std::string_view operation, CallAccess, CallWork work) {
  if (auto text = failures_.find(operation)) return fail(std::move(*text));
  return work();
}

WebViewEvents FakeWebView::events_copy() const {
  std::lock_guard lock(mutex_);
  return events_;
}

Result<Rect> FakeWebView::frame_impl() {
  std::lock_guard lock(mutex_);
  return frame_;
}

Status FakeWebView::set_frame_impl(Rect frame) {
  std::lock_guard lock(mutex_);
  frame_ = frame;
  return {};
}

Status FakeWebView::set_position_impl(Point position) {
  std::lock_guard lock(mutex_);
  frame_.x = position.x;
  frame_.y = position.y;
  return {};
}

Status FakeWebView::set_size_impl(Size size) {
  std::lock_guard lock(mutex_);
  frame_.width = size.width;
  frame_.height = size.height;
  return {};
}

// Takes the URL as the current one at once and fires no load event; a test plays the page's
// progress with fire_load().
Status FakeWebView::load_url_impl(std::string url) {
  std::lock_guard lock(mutex_);
  loads_.push_back(url);
  // A new load after going back drops the entries ahead: with a, b, c and the place at a, loading
  // d leaves a, d and the index at 1.
  if (history_index_ + 1 < static_cast<int>(history_.size())) history_.resize(history_index_ + 1);
  history_.push_back(url);
  history_index_ = static_cast<int>(history_.size()) - 1;
  url_ = std::move(url);
  return {};
}

Status FakeWebView::reload_impl() {
  std::lock_guard lock(mutex_);
  ++reload_calls_;
  return {};
}

Result<std::string> FakeWebView::url_impl() {
  std::lock_guard lock(mutex_);
  return url_;
}

// The script is recorded in order and not run. evaluate_isolated_script_impl() keeps its own list,
// so a test can tell which of the two calls a script came through.
Status FakeWebView::evaluate_script_impl(std::string script) {
  std::lock_guard lock(mutex_);
  scripts_.push_back(std::move(script));
  return {};
}

// Reports the failure through done before returning success, so a caller must be ready for its
// callback to run inside the call. The script text is not recorded, and done must be callable.
Status FakeWebView::run_async_script_impl(std::string, std::function<void(Result<std::string>)> done) {
  // No page runs here.
  done(fail("测试后端不运行网页脚本"));
  return {};
}

Status FakeWebView::evaluate_isolated_script_impl(std::string script) {
  std::lock_guard lock(mutex_);
  isolated_scripts_.push_back(std::move(script));
  return {};
}

Status FakeWebView::set_zoom_impl(double zoom) {
  std::lock_guard lock(mutex_);
  zoom_ = zoom;
  return {};
}

Result<double> FakeWebView::zoom_impl() {
  std::lock_guard lock(mutex_);
  return zoom_;
}

Status FakeWebView::set_alpha_impl(double alpha) {
  std::lock_guard lock(mutex_);
  alpha_ = alpha;
  return {};
}

// Kept exactly as given, so input_region() can tell no region from an empty list of rectangles.
Status FakeWebView::set_input_region_impl(std::optional<std::vector<Rect>> region) {
  std::lock_guard lock(mutex_);
  input_region_ = std::move(region);
  return {};
}

std::optional<std::vector<Rect>> FakeWebView::input_region() const {
  std::lock_guard lock(mutex_);
  return input_region_;
}

Result<double> FakeWebView::alpha_impl() {
  std::lock_guard lock(mutex_);
  return alpha_;
}

Result<bool> FakeWebView::can_go_back_impl() {
  std::lock_guard lock(mutex_);
  return history_index_ > 0;
}

Result<bool> FakeWebView::can_go_forward_impl() {
  std::lock_guard lock(mutex_);
  return history_index_ + 1 < static_cast<int>(history_.size());
}

Status FakeWebView::go_back_impl() {
  std::lock_guard lock(mutex_);
  // The index moves first, then the entry is read: at index 2 of a, b, c the URL becomes b. Later
  // entries stay for going forward, and at the first entry the call succeeds without a change.
  if (history_index_ > 0) url_ = history_[--history_index_];
  return {};
}

Status FakeWebView::go_forward_impl() {
  std::lock_guard lock(mutex_);
  // The mirror of going back, with the last entry as the limit. Neither move is added to loads().
  if (history_index_ + 1 < static_cast<int>(history_.size())) url_ = history_[++history_index_];
  return {};
}

Status FakeWebView::pause_all_media_impl() {
  std::lock_guard lock(mutex_);
  ++pause_media_calls_;
  return {};
}

Status FakeWebView::set_user_agent_impl(std::string user_agent) {
  std::lock_guard lock(mutex_);
  user_agent_ = std::move(user_agent);
  return {};
}

// The time span is ignored; the answer is whatever set_key_pressed_recently() stored last.
Result<bool> FakeWebView::key_pressed_within_impl(std::chrono::milliseconds) {
  std::lock_guard lock(mutex_);
  return key_pressed_recently_;
}

std::string FakeWebView::user_agent() const {
  std::lock_guard lock(mutex_);
  return user_agent_;
}

void FakeWebView::set_key_pressed_recently(bool pressed) {
  std::lock_guard lock(mutex_);
  key_pressed_recently_ = pressed;
}

Status FakeWebView::set_muted_impl(bool muted) {
  std::lock_guard lock(mutex_);
  muted_ = muted;
  return {};
}

// Takes no lock here because muted() takes it.
Result<bool> FakeWebView::is_muted_impl() { return muted(); }

Result<bool> FakeWebView::is_playing_audio_impl() {
  std::lock_guard lock(mutex_);
  return playing_audio_;
}

bool FakeWebView::muted() const {
  std::lock_guard lock(mutex_);
  return muted_;
}

Status FakeWebView::focus_impl() {
  std::lock_guard lock(mutex_);
  ++focus_calls_;
  return {};
}

// Counts matches in the text given to set_page_text() and lets find_position_ work out which one
// is current. The result reaches done before the method returns.
Status FakeWebView::find_text_impl(std::string text, bool backwards, std::function<void(Result<FindMatches>)> done) {
  FindMatches matches;
  {
    std::lock_guard lock(mutex_);
    auto folded = [](std::string value) {
      // Folds byte by byte; the cast is needed because tolower is undefined for negative char
      // values, which bytes above 127 can be. Multi-byte characters are not folded as characters.
      for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return value;
    };
    const std::string page = folded(page_text_);
    const std::string wanted = folded(text);
    uint32_t total = 0;
    // Searching on from the next byte counts overlapping matches: "aa" occurs twice in "aaa". An
    // empty search text counts as no match; find() would otherwise match it at each position.
    for (size_t at = page.find(wanted); !wanted.empty() && at != std::string::npos; at = page.find(wanted, at + 1)) {
      ++total;
    }
    // Planned from the text as typed, not the folded one, and also when nothing was found, so the
    // position tracker sees each search.
    FindStep step = find_position_.plan(text, backwards);
    matches = total == 0 ? find_position_.not_found() : find_position_.found(step, total);
    // Set even when there is no match; only stop_finding_impl() clears it.
    highlighting_ = true;
  }
  // Called after the inner block has released the lock, so it may start another search. It may be
  // empty.
  if (done) done(matches);
  return {};
}

Status FakeWebView::stop_finding_impl() {
  std::lock_guard lock(mutex_);
  find_position_.lose_place();
  highlighting_ = false;
  return {};
}

int FakeWebView::focus_calls() const {
  std::lock_guard lock(mutex_);
  return focus_calls_;
}

void FakeWebView::set_page_text(std::string text) {
  std::lock_guard lock(mutex_);
  page_text_ = std::move(text);
}

bool FakeWebView::highlighting() const {
  std::lock_guard lock(mutex_);
  return highlighting_;
}

// Success here means only that the removal was queued. Its callback waits, oldest first, until a
// test calls complete_remove_data().
Status FakeWebView::remove_all_website_data_impl(std::function<void(Status)> done) {
  std::lock_guard lock(mutex_);
  ++remove_data_calls_;
  pending_removals_.push_back(std::move(done));
  return {};
}

void FakeWebView::mark_destroyed() {
  std::lock_guard lock(mutex_);
  exists_ = false;
}

// Marks the view as gone before the shell drops it, so a caller still holding a reference sees
// exists() turn false. No event is fired.
Status FakeWebView::close_impl() {
  mark_destroyed();
  shell_.web_view_closed(label());
  return {};
}

void FakeWebView::set_events(WebViewEvents events) {
  std::lock_guard lock(mutex_);
  events_ = std::move(events);
}

Rect FakeWebView::current_frame() const {
  std::lock_guard lock(mutex_);
  return frame_;
}
double FakeWebView::current_zoom() const {
  std::lock_guard lock(mutex_);
  return zoom_;
}
double FakeWebView::current_alpha() const {
  std::lock_guard lock(mutex_);
  return alpha_;
}
std::vector<std::string> FakeWebView::scripts() const {
  std::lock_guard lock(mutex_);
  return scripts_;
}
std::vector<std::string> FakeWebView::isolated_scripts() const {
  std::lock_guard lock(mutex_);
  return isolated_scripts_;
}
std::vector<std::string> FakeWebView::loads() const {
  std::lock_guard lock(mutex_);
  return loads_;
}
int FakeWebView::reload_calls() const {
  std::lock_guard lock(mutex_);
  return reload_calls_;
}
int FakeWebView::pause_media_calls() const {
  std::lock_guard lock(mutex_);
  return pause_media_calls_;
}
int FakeWebView::remove_data_calls() const {
  std::lock_guard lock(mutex_);
  return remove_data_calls_;
}
int FakeWebView::history_index() const {
  std::lock_guard lock(mutex_);
  return history_index_;
}
std::vector<std::string> FakeWebView::history() const {
  std::lock_guard lock(mutex_);
  return history_;
}

// Leaves the history alone, so the URL may differ from the entry at the current index.
void FakeWebView::set_current_url(std::string url) {
  std::lock_guard lock(mutex_);
  url_ = std::move(url);
}

// The index must lie inside the entries, or be -1 for an empty list, since go_back_impl() indexes
// with it. One outside the list leaves the URL as it was.
void FakeWebView::set_history(std::vector<std::string> entries, int index) {
  std::lock_guard lock(mutex_);
  history_ = std::move(entries);
  history_index_ = index;
  if (index >= 0 && index < static_cast<int>(history_.size())) url_ = history_[index];
}

// Finishes the oldest pending removal with the given outcome. Returns false when none is waiting;
// an entry with an empty callback still counts as finished.
bool FakeWebView::complete_remove_data(Status outcome) {
  std::function<void(Status)> done;
  {
    std::lock_guard lock(mutex_);
    if (pending_removals_.empty()) return false;
    // Taken off the queue before it is called, so a callback that starts another removal adds to a
    // queue it is no longer in.
    done = std::move(pending_removals_.front());
    pending_removals_.pop_front();
  }
  if (done) done(std::move(outcome));
  return true;
}

size_t FakeWebView::pending_remove_data() const {
  std::lock_guard lock(mutex_);
  return pending_removals_.size();
}

// Only asks for the decision: an allowed navigation changes neither the URL nor the history.
// Without a handler it is allowed. For the embedded origin in a content view the handler is not
// called at all.
NavigationDecision FakeWebView::fire_navigation(const std::string& url, uint64_t user_action) {
  // As the real shell: a content view never navigates to the embedded origin, whatever
  // its handler says.
  if (kind() == WebViewKind::content && url.rfind("nimbra:", 0) == 0) return NavigationDecision::cancel;
  auto slot = events_copy().navigation;
  return slot ? slot(NavigationRequest{url, user_action}) : NavigationDecision::allow;
}

void FakeWebView::fire_new_window(const std::string& url, uint64_t user_action) {
  if (auto slot = events_copy().new_window) slot(NavigationRequest{url, user_action});
}

void FakeWebView::fire_download(const DownloadReport& report) {
  {
    std::lock_guard lock(mutex_);
    // Erasing first keeps an id from being listed twice: started and then progress for download 7
    // leave one 7. A report of another kind only erases it, which ends the download. This happens
    // before the handler runs, so the handler can already cancel a download that has just started.
    std::erase(running_downloads_, report.id);
    if (report.kind == DownloadReportKind::started || report.kind == DownloadReportKind::progress) {
      running_downloads_.push_back(report.id);
    }
  }
  if (auto slot = events_copy().download) slot(report);
}

std::vector<uint64_t> FakeWebView::cancelled_downloads() const {
  std::lock_guard lock(mutex_);
  return cancelled_downloads_;
}

// Accepts only an id that fire_download() last reported as started or in progress. Cancelling
// records the id but leaves it running until a further report ends it.
Status FakeWebView::cancel_download_impl(uint64_t download_id) {
  std::lock_guard lock(mutex_);
  if (std::find(running_downloads_.begin(), running_downloads_.end(), download_id) == running_downloads_.end()) {
    return fail(kDownloadNotRunningMessage);
  }
  cancelled_downloads_.push_back(download_id);
  return {};
}

void FakeWebView::fire_notice(PageNoticeKind kind, const std::string& detail) {
  if (auto slot = events_copy().notice) slot(PageNotice{kind, detail});
}

void FakeWebView::fire_load(LoadEventKind kind, const std::string& url, const std::string& error) {
  // Only these two kinds change the address, and they do so before the handler runs, so reading
  // the URL from it gives the new one. The history is not touched.
  if (kind == LoadEventKind::committed || kind == LoadEventKind::redirected) set_current_url(url);
  if (auto slot = events_copy().load) slot(LoadEvent{kind, url, error});
}

void FakeWebView::fire_load_failed(const std::string& url, LoadFailure failure, LoadFailureCause cause) {
  // The error text is fixed, so a test checks what is made of the failure and its cause. The
  // view's URL stays what it was before the load.
  if (auto slot = events_copy().load) slot(LoadEvent{LoadEventKind::failed, url, "engine text", failure, cause});
}

void FakeWebView::fire_title_changed(const std::string& title) {
  if (auto slot = events_copy().title_changed) slot(title);
}

void FakeWebView::fire_playing_audio(bool playing) {
  {
    std::lock_guard lock(mutex_);
    playing_audio_ = playing;
  }
  if (auto slot = events_copy().playing_audio) slot(playing);
}


// ----- FakeCallOutcome -----------------------------------------------------------------

bool FakeCallOutcome::answered() const {
  std::lock_guard lock(mutex_);
  return answered_;
}

// Means something only once answered() is true; before that it is just the field's starting value.
Result<Json> FakeCallOutcome::answer() const {
  std::lock_guard lock(mutex_);
  return answer_;
}

bool FakeCallOutcome::wait_for_answer(std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  // The condition is checked before waiting, so an answer that came earlier returns at once, and a
  // wake-up without an answer waits on. False means the limit passed first.
  return changed_.wait_for(lock, limit, [&] { return answered_; });
}

int FakeCallOutcome::url_reads() const {
  std::lock_guard lock(mutex_);
  return url_reads_;
}

// ----- FakeShell -----------------------------------------------------------------------

FakeShell::FakeShell() : main_thread_(std::this_thread::get_id()) {}

FakeShell::~FakeShell() {
  // Posts may hold reply channels; drop them before the windows go.
  std::deque<std::function<void()>> posts;
  {
    std::lock_guard lock(mutex_);
    // Swapped into a local so that the tasks are destroyed at the end of this body, after the lock
    // is released. Destroying a task can run code that calls the shell again.
    posts.swap(posts_);
  }
}

bool FakeShell::is_main_thread() const {
  std::lock_guard lock(mutex_);
  return std::this_thread::get_id() == main_thread_;
}

// Never runs the task itself, even on the main thread. The count includes refused and dropped
// posts.
Status FakeShell::post_to_main_thread(std::function<void()> task) {
  std::unique_lock lock(mutex_);
  ++post_count_;
  switch (post_mode_) {
    case PostMode::refuse: {
      std::string text = refusal_text_;
      // The text was copied under the lock. The task is destroyed only after unlocking, because
      // what it captured may call back into the shell as it goes.
      lock.unlock();
      task = nullptr;
      return fail(std::move(text));
    }
    case PostMode::drop:
      lock.unlock();
      task = nullptr;
      // Reports success though the task is gone, which lets a test see what a caller does when an
      // accepted post never runs.
      return {};
    case PostMode::run:
    case PostMode::stall:
      // Both modes queue the task; they differ in run_posted(), which takes nothing while the mode
      // is stall.
      posts_.push_back(std::move(task));
      return {};
  }
  return {};
}

// Checks the thread and that the label is free before building anything. add_window() makes
// neither check.
Result<std::shared_ptr<Window>> FakeShell::create_window(WindowOptions options) {
  if (!is_main_thread()) return fail(kShellMainThreadOnlyMessage);
  if (fake_window(options.label)) return fail(window_label_taken_message(options.label));
  return std::shared_ptr<Window>(add_window(std::move(options)));
}

std::shared_ptr<FakeWindow> FakeShell::add_window(WindowOptions options) {
  // Built before the lock is taken, because the constructor may ask this shell for its monitors
  // and pointer, which take the same lock. The window keeps a reference to the shell, so the shell
  // must outlive it.
  auto created = std::make_shared<FakeWindow>(*this, std::move(options));
  std::lock_guard lock(mutex_);
  windows_.push_back(created);
  return created;
}

// The window must be known and the view's label unused among views. Window labels are kept in a
// separate list, so a view may share its window's label.
Result<std::shared_ptr<WebView>> FakeShell::attach_web_view(const std::string& window_label,
                                                            WebViewOptions options) {
  if (!fake_window(window_label)) return fail(window_not_found_message(window_label));
  if (fake_web_view(options.label)) return fail(web_view_label_taken_message(options.label));
  return std::shared_ptr<WebView>(add_web_view(window_label, std::move(options)));
}

std::shared_ptr<FakeWebView> FakeShell::add_web_view(const std::string& window_label,
                                                     WebViewOptions options) {
  auto created = std::make_shared<FakeWebView>(*this, window_label, std::move(options));
  std::lock_guard lock(mutex_);
  web_views_.push_back(created);
  return created;
}

// Returns a shared reference, so the window object stays usable for the caller even if it leaves
// the list right after.
std::shared_ptr<FakeWindow> FakeShell::fake_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  for (const auto& window : windows_) {
    if (window->label() == label) return window;
  }
  return nullptr;
}

std::shared_ptr<FakeWebView> FakeShell::fake_web_view(std::string_view label) {
  std::lock_guard lock(mutex_);
  for (const auto& view : web_views_) {
    if (view->label() == label) return view;
  }
  return nullptr;
}

std::shared_ptr<Window> FakeShell::window(std::string_view label) { return fake_window(label); }

std::shared_ptr<WebView> FakeShell::web_view(std::string_view label) { return fake_web_view(label); }

std::vector<std::shared_ptr<Window>> FakeShell::windows() {
  std::lock_guard lock(mutex_);
  return {windows_.begin(), windows_.end()};
}

std::vector<std::shared_ptr<WebView>> FakeShell::web_views() {
  std::lock_guard lock(mutex_);
  return {web_views_.begin(), web_views_.end()};
}

// Removes the window and its views from the lists in one locked step, so no lookup finds a view
// whose window is already gone.
void FakeShell::window_destroyed(const std::string& label) {
  std::vector<std::shared_ptr<FakeWebView>> children;
  {
    std::lock_guard lock(mutex_);
    std::erase_if(windows_, [&](const auto& w) { return w->label() == label; });
    for (const auto& view : web_views_) {
      // Gathered before the erase below, which may drop the last other reference to a view.
      if (view->window_label() == label) children.push_back(view);
    }
    std::erase_if(web_views_, [&](const auto& v) { return v->window_label() == label; });
  }
  // Done after the shell's lock is released, since each call takes the view's own lock. The views
  // get no event.
  for (const auto& view : children) view->mark_destroyed();
}

void FakeShell::web_view_closed(const std::string& label) {
  std::lock_guard lock(mutex_);
  std::erase_if(web_views_, [&](const auto& v) { return v->label() == label; });
}

std::vector<Monitor> FakeShell::monitors() {
  std::lock_guard lock(mutex_);
  return monitors_;
}

// Nothing when no monitor is marked as primary; with several marked, the first in the list wins.
std::optional<Monitor> FakeShell::primary_monitor() {
  std::lock_guard lock(mutex_);
  for (const auto& monitor : monitors_) {
    if (monitor.primary) return monitor;
  }
  return std::nullopt;
}

Result<Point> FakeShell::pointer_position() {
  std::lock_guard lock(mutex_);
  return pointer_;
}

Result<HeldInput> FakeShell::held_input() {
  std::lock_guard lock(mutex_);
  return held_input_;
}

void FakeShell::set_command_handler(CommandHandler handler) {
  std::lock_guard lock(mutex_);
  command_handler_ = std::move(handler);
}

void FakeShell::set_run_events(RunEvents events) {
  std::lock_guard lock(mutex_);
  run_events_ = std::move(events);
}

// Returns when the queue is empty instead of waiting for an exit. The ready handler goes first so
// that what it posts still runs: if it calls request_exit(3), the exit step runs in run_posted()
// and the result is 3.
int FakeShell::run() {
  fire_ready();
  run_posted();
  std::lock_guard lock(mutex_);
  return exit_requests_.empty() ? 0 : exit_requests_.back();
}

void FakeShell::request_exit(int code) {
  {
    std::lock_guard lock(mutex_);
    // Recorded at once, so exit_requests() shows the request even when the post below is refused
    // or dropped. The block ends before posting, which takes the same lock.
    exit_requests_.push_back(code);
  }
  // As the real shell: the exit steps run on the main loop.
  (void)post_to_main_thread([this, code] { fire_exit_requested(code); });
}

void FakeShell::request_restart() {
  {
    std::lock_guard lock(mutex_);
    ++restart_requests_;
    // A restart also counts as an exit request, so run() returns the restart code if no later
    // request follows.
    exit_requests_.push_back(kRestartExitCode);
  }
  (void)post_to_main_thread([this] { fire_exit_requested(kRestartExitCode); });
}

Result<std::filesystem::path> FakeShell::data_directory() {
  std::lock_guard lock(mutex_);
  return data_directory_;
}

void FakeShell::set_color_scheme(ColorScheme scheme) {
  std::lock_guard lock(mutex_);
  color_scheme_ = scheme;
}

std::optional<ColorScheme> FakeShell::color_scheme() const {
  std::lock_guard lock(mutex_);
  return color_scheme_;
}

// Decides which thread is_main_thread() accepts. Pointing it at another thread makes
// create_window() refuse calls from this one.
void FakeShell::set_main_thread(std::thread::id id) {
  std::lock_guard lock(mutex_);
  main_thread_ = id;
}

std::thread::id FakeShell::main_thread() const {
  std::lock_guard lock(mutex_);
  return main_thread_;
}

void FakeShell::set_post_mode(PostMode mode, std::string refusal_text) {
  std::lock_guard lock(mutex_);
  post_mode_ = mode;
  refusal_text_ = std::move(refusal_text);
}

// Runs tasks in the order they were posted and returns how many it took off the queue, or 0 when
// stalled.
size_t FakeShell::run_posted() {
  size_t ran = 0;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      // Checked anew for each task, so a task that switches the mode to stall stops the rest.
      // Tasks posted by a running task are taken in the same call.
      if (post_mode_ == PostMode::stall || posts_.empty()) return ran;
      task = std::move(posts_.front());
      posts_.pop_front();
    }
    // Called without the lock, since a task may post again or use the shell.
    if (task) task();
    ++ran;
  }
}

size_t FakeShell::pending_posts() const {
  std::lock_guard lock(mutex_);
  return posts_.size();
}

int FakeShell::post_count() const {
  std::lock_guard lock(mutex_);
  return post_count_;
}

void FakeShell::set_pointer(Point point) {
  std::optional<Point> before;
  std::vector<std::shared_ptr<FakeWindow>> windows;
  {
    std::lock_guard lock(mutex_);
    // After a pointer error there is no earlier place, so windows under the new point hear it
    // enter but none hears it leave.
    if (pointer_) before = *pointer_;
    pointer_ = point;
    // A copy of the list, so a handler may create or destroy windows while the loop runs.
    windows = windows_;
  }
  // As on a display: each shown window the pointer comes into or goes out of hears it.
  for (const auto& window : windows) {
    // Asked just before each window's turn, because the handler of an earlier one may have hidden
    // or destroyed it.
    if (!window->exists() || !window->visible() || window->minimized()) continue;
    const Rect frame = window->current_frame();
    const bool was_inside = before && rect_contains(frame, *before);
    const bool inside = rect_contains(frame, point);
    // Each window is judged by its own frame, with no regard to overlap. For a frame from 0, 0 to
    // 40, 40, moving from 10, 10 to 20, 20 sends nothing, and moving on to 50, 10 sends one leave.
    if (was_inside != inside) window->fire_pointer_crossed(inside);
  }
}

// Makes pointer_position() fail with this text until set_pointer() is called. No window hears a
// crossing.
void FakeShell::set_pointer_error(std::string text) {
  std::lock_guard lock(mutex_);
  pointer_ = fail(std::move(text));
}

void FakeShell::set_held_input(Result<HeldInput> held) {
  std::lock_guard lock(mutex_);
  held_input_ = std::move(held);
}

void FakeShell::set_monitors(std::vector<Monitor> monitors) {
  std::lock_guard lock(mutex_);
  monitors_ = std::move(monitors);
}

// Builds a monitor at scale 1, so its physical rectangles are the same numbers rounded: a width of
// 1439.6 gives 1440.
Monitor FakeShell::monitor(std::string name, Rect frame, Rect work_area, bool primary) {
  auto physical = [](const Rect& r) {
    return PhysicalRect{static_cast<int32_t>(std::lround(r.x)), static_cast<int32_t>(std::lround(r.y)),
                        static_cast<uint32_t>(std::lround(r.width)),
                        static_cast<uint32_t>(std::lround(r.height))};
  };
  return Monitor{std::move(name), 1.0, frame, work_area, physical(frame), physical(work_area), primary};
}

void FakeShell::fire_ready() {
  std::function<void()> slot;
  {
    std::lock_guard lock(mutex_);
    slot = run_events_.ready;
  }
  if (slot) slot();
}

// The handler is called in either case, so it can do its exit work, but its answer counts only
// without a code. A code of 0 is still a code.
ExitDecision FakeShell::fire_exit_requested(std::optional<int> code) {
  std::function<ExitDecision(std::optional<int>)> slot;
  {
    std::lock_guard lock(mutex_);
    slot = run_events_.exit_requested;
  }
  ExitDecision decision = slot ? slot(code) : ExitDecision::allow;
  // A request with a code cannot be prevented.
  return code ? ExitDecision::allow : decision;
}

void FakeShell::fire_reopen() {
  std::function<void()> slot;
  {
    std::lock_guard lock(mutex_);
    slot = run_events_.reopen;
  }
  if (slot) slot();
}

std::vector<int> FakeShell::exit_requests() const {
  std::lock_guard lock(mutex_);
  return exit_requests_;
}

int FakeShell::restart_requests() const {
  std::lock_guard lock(mutex_);
  return restart_requests_;
}

// Sends a command as if the named view had called it and returns at once with the outcome object.
// The reply and the URL reader share that object, so an answer given after this method returns
// still arrives.
std::shared_ptr<FakeCallOutcome> FakeShell::call(const std::string& caller_label, const std::string& command,
                                                 Json args) {
  auto outcome = std::make_shared<FakeCallOutcome>();
  CommandHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = command_handler_;
  }
  CallReply reply([outcome](Result<Json> answer) {
    {
      std::lock_guard lock(outcome->mutex_);
      outcome->answered_ = true;
      outcome->answer_ = std::move(answer);
    }
    // Notified after the answer is stored and the lock released, so a waiting thread finds
    // answered_ set when it wakes.
    outcome->changed_.notify_all();
  });
  if (!handler) {
    reply.reject("命令处理程序未安装");
    return outcome;
  }
  // The view is looked up when the handler reads the URL, not when the call is made, so a view
  // closed in between gives an error. That read is counted too. The reader keeps a pointer to the
  // shell, which must still exist then.
  CallerView caller{caller_label, [this, caller_label, outcome]() -> Result<std::string> {
                      {
                        std::lock_guard lock(outcome->mutex_);
                        ++outcome->url_reads_;
                      }
                      auto view = fake_web_view(caller_label);
                      if (!view) return fail(web_view_not_found_message(caller_label));
                      return view->url();
                    }};
  // Runs the handler on the calling thread, without the shell's lock, so it may use the shell
  // freely.
  handler(IncomingCall{command, std::move(args), std::move(caller), std::move(reply)});
  return outcome;
}

// Takes a result, so a test can also make data_directory() fail.
void FakeShell::set_data_directory(Result<std::filesystem::path> directory) {
  std::lock_guard lock(mutex_);
  data_directory_ = std::move(directory);
}

}  // namespace nimbra::testing
