/*
 * Runs the find bar's searches on a window's page and turns the match counts into JSON. Both entry
 * points resolve the page view first, so a view that is gone fails before any search call.
 */
#include "browser/find_commands.h"

#include <memory>
#include <utility>

#include "browser/navigation.h"

namespace nimbra {
namespace {

Json matches_json(const FindMatches& matches) {
  Json answer = Json::object();
  answer["current"] = matches.current;
  answer["total"] = matches.total;
  return answer;
}

Result<std::shared_ptr<WebView>> page_of(BrowserServices& services, const BrowserLabels& target) {
  auto view = services.shell.web_view(target.content_label);
  if (!view || !view->exists()) return fail(kContentWebViewGoneMessage);
  return view;
}

}  // namespace

void find_in_browser_page(BrowserServices& services, const BrowserLabels& target, std::string text,
                          bool backwards, std::function<void(Result<Json>)> answer) {
  auto page = page_of(services, target);
  if (!page) return answer(fail(std::move(page).error()));
  if (text.empty()) {
    if (Status stopped = (*page)->stop_finding(); !stopped) return answer(fail(stopped.error()));
    return answer(matches_json({}));
  }
  // Shared because two paths need it: the callback handed to the engine and the failed start
  // below. Moving it into the callback alone would leave nothing to report that failure with.
  auto shared_answer = std::make_shared<std::function<void(Result<Json>)>>(std::move(answer));
  Status started = (*page)->find_text(std::move(text), backwards, [shared_answer](Result<FindMatches> found) {
    if (!found) return (*shared_answer)(fail(std::move(found).error()));
    (*shared_answer)(matches_json(*found));
  });
  if (!started) (*shared_answer)(fail(started.error()));
}

Result<Json> stop_finding_in_browser_page(BrowserServices& services, const BrowserLabels& target) {
  auto page = NIMBRA_TRY(page_of(services, target));
  // Focus moves only after the search has ended; if ending it fails, that error is returned and
  // focus is not touched.
  NIMBRA_TRY_STATUS(page->stop_finding());
  NIMBRA_TRY_STATUS(page->focus());
  return Json(nullptr);
}

}  // namespace nimbra
