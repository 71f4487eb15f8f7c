// Pop-ups. A floating window never opens another window: a pop-up's address loads in the
// window itself, replacing its page. That is the page's own choice when its main frame
// asks; a frame inside it asks with the rights of that frame. A sandboxed ad (scripts and
// pop-ups allowed, the top not) must not replace the page it sits in, so a request from
// a frame that may not navigate the top is dropped.
//
// WebKit does not say which frame asked. The frame the user just clicked in has the
// focus, and each document above it names the frame holding it as its active element:
// the chain is followed down from the top while the frames are readable, and any frame
// on it sandboxed without a right to navigate the top refuses the pop-up.
#include "platform/gtk/gtk_shell_impl.h"

namespace nimbra::gtk {

namespace {

constexpr const char* kPopupSourceScript = R"JS(
let doc = document;
for (;;) {
  const holder = doc.activeElement;
  if (!holder || (holder.tagName !== 'IFRAME' && holder.tagName !== 'FRAME')) return 'top';
  if (holder.hasAttribute('sandbox')) {
    const rights = holder.sandbox;
    if (!rights.contains('allow-top-navigation') && !rights.contains('allow-top-navigation-by-user-activation')) {
      return 'sandboxed';
    }
  }
  let inner = null;
  try { inner = holder.contentDocument; } catch (e) {}
  if (!inner) return 'frame';
  doc = inner;
}
)JS";

}  // namespace

void GtkShellWebView::deliver_popup_if_its_frame_may_navigate_the_top(NavigationRequest popup) {
  auto weak = weak_self();
  (void)run_isolated_async_script_impl(
      kPopupSourceScript, [weak, popup = std::move(popup)](Result<std::string> source) {
        auto self = weak.lock();
        if (!self || !self->exists() || !self->shell_.delivering_events()) return;
        // A page that cannot answer (it went away meanwhile) asks for nothing.
        if (!source || *source == "\"sandboxed\"") return;
        if (auto slot = self->events_copy().new_window) slot(popup);
      });
}

}  // namespace nimbra::gtk
