#pragma once
// Where a search in a page stands: which match of how many is shown, as the user steps
// through them. The engine counts the matches and goes round at either end but does not
// say which one it shows; that follows from where each search started. A new text
// starts from the top (from the bottom going backwards); so does the first search after
// the user pressed or typed in the page or another page came, since the engine would go
// on from there.
#include <cstdint>
#include <string>
#include <string_view>

namespace nimbra {

struct FindMatches {
  uint32_t current = 0;  // 1-based; 0 when nothing matches
  uint32_t total = 0;

  friend bool operator==(const FindMatches&, const FindMatches&) = default;
};

// What the engine is asked for one search.
struct FindStep {
  bool from_start = false;  // a new search from the top (bottom, going backwards)
  bool backwards = false;
};

class FindPosition {
 public:
  // The step for a search of `text`; the answers come back in the order they were asked.
  FindStep plan(std::string_view text, bool backwards);
  // The engine showed the step's match; the page has `total` matches.
  FindMatches found(const FindStep& step, uint32_t total);
  // Nothing matches.
  FindMatches not_found();
  // The user pressed or typed in the page, another page came, or the search ended.
  void lose_place() { placed_ = false; }

 private:
  std::string text_;
  bool placed_ = false;
  uint32_t current_ = 0;
};

}  // namespace nimbra
