/*
 * Runs a handle call's work in place or, for main_thread access, on the main thread while the
 * caller waits.
 */
#include "platform/shell_call.h"

#include "platform/main_thread.h"

namespace nimbra {

Status run_call_on_its_thread(Shell& shell, CallAccess access, std::shared_ptr<const void> keep_alive,
                              CallWork work) {
  // main_thread_only work runs here with no thread check; WebView::call has already refused other
  // threads.
  if (access != CallAccess::main_thread) return work();
  return run_on_main_thread_and_wait<void>(
      shell, [keep_alive = std::move(keep_alive), work = std::move(work)] { return work(); }, kShellCallTexts);
}

}  // namespace nimbra
