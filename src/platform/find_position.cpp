#include "platform/find_position.h"

namespace nimbra {

FindStep FindPosition::plan(std::string_view text, bool backwards) {
  FindStep step{!placed_ || text != text_, backwards};
  text_ = std::string(text);
  // Asked before the answer to the last one came: it goes on from that one.
  placed_ = true;
  return step;
}

FindMatches FindPosition::found(const FindStep& step, uint32_t total) {
  if (total == 0) return not_found();
  if (step.from_start) {
    current_ = step.backwards ? total : 1;
  } else if (step.backwards) {
    current_ = current_ <= 1 || current_ > total ? total : current_ - 1;
  } else {
    // Fewer matches than before (the page changed): round to the first.
    current_ = current_ >= total ? 1 : current_ + 1;
  }
  return {current_, total};
}

FindMatches FindPosition::not_found() {
  current_ = 0;
  placed_ = false;
  return {};
}

}  // namespace nimbra
