#pragma once
// The last page-load starts of one browser window, oldest first, at most 32: enough to
// match late "finished" events to their start without growing with a busy page.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace nimbra {

struct LoadStart {
  std::string url;
  uint64_t generation = 0;

  bool operator==(const LoadStart&) const = default;
};

class RecentStarts {
 public:
  static constexpr size_t kCapacity = 32;
  using const_iterator = std::deque<LoadStart>::const_iterator;

  // Appends `start`; when that makes 33 entries the oldest is dropped.
  void push(LoadStart start) {
    entries_.push_back(std::move(start));
    if (entries_.size() > kCapacity) entries_.pop_front();
  }

  // Removes and returns the oldest entry whose URL is `url`.
  std::optional<LoadStart> take_first_with_url(std::string_view url) {
    auto found = std::find_if(entries_.begin(), entries_.end(),
                              [&](const LoadStart& start) { return start.url == url; });
    if (found == entries_.end()) return std::nullopt;
    LoadStart taken = std::move(*found);
    entries_.erase(found);
    return taken;
  }

  void clear() { entries_.clear(); }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

  bool operator==(const RecentStarts&) const = default;

 private:
  std::deque<LoadStart> entries_;
};

}  // namespace nimbra
