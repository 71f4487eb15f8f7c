#include "platform/find_position.h"

#include <gtest/gtest.h>

#include <vector>

namespace nimbra {
namespace {

// One search: the text asked for and its direction, how many matches the engine then
// reported (0: none), and what the toolbar is told.
struct Search {
  std::string_view text;
  bool backwards;
  uint32_t total;
  FindMatches told;
  bool from_start;
};

struct Walk {
  const char* what;
  std::vector<Search> searches;
  // Before the search of that index the user pressed in the page (or another page came).
  int place_lost_before = -1;
};

TEST(FindPositionTest, StepsThroughTheMatchesAndRoundAtEitherEnd) {
  const Walk walks[] = {
      {"forwards past the last",
       {{"tide", false, 3, {1, 3}, true}, {"tide", false, 3, {2, 3}, false}, {"tide", false, 3, {3, 3}, false},
        {"tide", false, 3, {1, 3}, false}}},
      {"backwards past the first",
       {{"tide", false, 3, {1, 3}, true}, {"tide", true, 3, {3, 3}, false}, {"tide", true, 3, {2, 3}, false}}},
      {"a new text going backwards starts from the bottom", {{"tide", true, 4, {4, 4}, true}}},
      {"a longer text is a new search",
       {{"ti", false, 5, {1, 5}, true}, {"ti", false, 5, {2, 5}, false}, {"tid", false, 2, {1, 2}, true}}},
      {"one match stays the first either way",
       {{"harbour", false, 1, {1, 1}, true}, {"harbour", false, 1, {1, 1}, false},
        {"harbour", true, 1, {1, 1}, false}}},
      {"nothing matches, then a text that does",
       {{"zz", false, 0, {0, 0}, true}, {"zz", false, 0, {0, 0}, true}, {"z", false, 2, {1, 2}, true}}},
      {"the page lost matches meanwhile",
       {{"tide", false, 5, {1, 5}, true}, {"tide", true, 5, {5, 5}, false}, {"tide", false, 3, {1, 3}, false}}},
      {"the page lost matches, going backwards",
       {{"tide", true, 5, {5, 5}, true}, {"tide", true, 2, {2, 2}, false}}},
      {"a press in the page: the next search starts afresh",
       {{"tide", false, 3, {1, 3}, true}, {"tide", false, 3, {2, 3}, false}, {"tide", false, 3, {1, 3}, true}},
       2},
  };
  for (const Walk& walk : walks) {
    FindPosition position;
    for (size_t i = 0; i < walk.searches.size(); ++i) {
      const Search& search = walk.searches[i];
      if (static_cast<int>(i) == walk.place_lost_before) position.lose_place();
      FindStep step = position.plan(search.text, search.backwards);
      EXPECT_EQ(step.from_start, search.from_start) << walk.what << ", search " << i;
      EXPECT_EQ(step.backwards, search.backwards) << walk.what << ", search " << i;
      FindMatches told = search.total == 0 ? position.not_found() : position.found(step, search.total);
      EXPECT_EQ(told, search.told) << walk.what << ", search " << i << ": " << told.current << "/" << told.total;
    }
  }
}

TEST(FindPositionTest, SearchesAskedBeforeTheFirstAnswerGoOnFromIt) {
  // Typing fast: the next step is asked for while the engine still looks for the first.
  FindPosition position;
  FindStep first = position.plan("tide", false);
  FindStep second = position.plan("tide", false);
  EXPECT_TRUE(first.from_start);
  EXPECT_FALSE(second.from_start);
  EXPECT_EQ(position.found(first, 4), (FindMatches{1, 4}));
  EXPECT_EQ(position.found(second, 4), (FindMatches{2, 4}));
}

}  // namespace
}  // namespace nimbra
