#pragma once
// The toolbar's find bar: a search in the window's page, step by step, and its end.
#include <functional>
#include <string>

#include "browser/services.h"
#include "support/json.h"
#include "support/result.h"
#include "window/labels.h"

namespace nimbra {

// find_in_browser_page: {"current", "total"}, the match shown (1-based, 0 for none) and
// how many the page has, once its engine has searched (see WebView::find_text). An empty
// text ends the search and answers no match. Main thread; `answer` may run later.
void find_in_browser_page(BrowserServices& services, const BrowserLabels& target, std::string text,
                          bool backwards, std::function<void(Result<Json>)> answer);
// stop_finding_in_browser_page: the highlights go and the page has the keyboard back. Null.
Result<Json> stop_finding_in_browser_page(BrowserServices& services, const BrowserLabels& target);

}  // namespace nimbra
