/*
 * Takes each browser window from reservation to record to removal and answers questions about it
 * by identifier or by label. Records and reservations sit behind one lock, so a check and the
 * change that follows it are a single step; identifiers come from an atomic counter outside that
 * lock. The expected order is allocate_id or a saved identifier, then reserve, register_browser
 * and finally unregister. Label lookups first parse the caller's label, then compare it with the
 * stored record.
 */
#include "registry/manager.h"

#include <algorithm>
#include <limits>

namespace nimbra {
namespace {

std::string message(std::string_view text) { return std::string(text); }

// The identifier a toolbar label names, when the label is exactly a toolbar label.
std::optional<BrowserId> toolbar_label_id(std::string_view label) {
  // The comparison includes equality, so a label that is only the prefix, with no number, is
  // refused.
  if (label.size() <= kBrowserToolbarLabelPrefix.size() ||
      !label.starts_with(kBrowserToolbarLabelPrefix)) {
    return std::nullopt;
  }
  auto id = parse_label_number(label.substr(kBrowserToolbarLabelPrefix.size()));
  // Rebuilds the label from the number and compares the whole text, so another spelling of the
  // same number does not pass.
  if (!id || !is_valid_browser_id(*id) || labels_for(*id).toolbar_label != label) {
    return std::nullopt;
  }
  return id;
}

bool is_resize_label_of(const BrowserLabels& labels, std::string_view label) {
  return label == labels.west_label || label == labels.east_label ||
         label == labels.south_label;
}

// The identifier a resize-border label names, when the label is exactly one of the
// three border labels.
std::optional<BrowserId> resize_label_id(std::string_view label) {
  if (!label.starts_with(kBrowserResizeLabelPrefix)) return std::nullopt;
  const size_t last_hyphen = label.rfind('-');
  // Without a hyphen, rfind gives npos and the sum wraps to 0, so the whole label is parsed and
  // substr stays in range.
  auto id = parse_label_number(label.substr(last_hyphen + 1));
  if (!id || !is_valid_browser_id(*id) || !is_resize_label_of(labels_for(*id), label)) {
    return std::nullopt;
  }
  return id;
}

}  // namespace

std::string window_limit_message(size_t limit) {
  return "最多只能同时打开 " + std::to_string(limit) + " 个浏览窗口";
}

Result<BrowserId> BrowserManager::allocate_id() {
  uint64_t current = next_id_.load();
  for (;;) {
    // Checked in each round, because a failed exchange reloads current. If two threads both read
    // 7, one takes 7 and stores 8; the other then sees 8 and takes that. An invalid value is not
    // advanced, so later calls fail too.
    if (!is_valid_browser_id(current)) return fail(message(kBrowserIdsExhaustedMessage));
    if (next_id_.compare_exchange_weak(current, current + 1)) return current;
  }
}

void BrowserManager::raise_next_id(BrowserId id) {
  // The largest value stays as it is, since adding one would wrap to 0 and start handing out old
  // identifiers again.
  const uint64_t wanted =
      id == std::numeric_limits<uint64_t>::max() ? id : id + 1;
  uint64_t current = next_id_.load();
  // The counter only moves up: for id 9, a counter at 4 becomes 10 and one at 12 stays.
  while (current <= id && !next_id_.compare_exchange_weak(current, wanted)) {
  }
}

Result<BrowserLabels> BrowserManager::reserve(BrowserId id) {
  if (!is_valid_browser_id(id)) return fail(message(kBrowserIdInvalidMessage));
  return registry_.with([&](Registry& registry) -> Result<BrowserLabels> {
    // Windows still being built count too: four records and one reservation fill the limit of 5.
    // Counting and inserting under one lock stops two callers from sharing the last place.
    if (registry.records.size() + registry.reservations.size() >= kMaxBrowserWindows) {
      return fail(window_limit_message());
    }
    if (registry.records.contains(id) || registry.reservations.contains(id)) {
      return fail(message(kBrowserIdTakenMessage));
    }
    registry.reservations.insert(id);
    return labels_for(id);
  });
}

Status BrowserManager::register_browser(const BrowserLabels& labels, std::string url) {
  Status registered = registry_.with([&](Registry& registry) -> Status {
    // Erasing nothing means the identifier was not reserved, or was unregistered while the window
    // was being built; no record is made then.
    if (registry.reservations.erase(labels.id) == 0) {
      return fail(message(kReservationMissingMessage));
    }
    BrowserRecord record;
    record.labels = labels;
    record.url = std::move(url);
    registry.records.insert_or_assign(labels.id, std::move(record));
    return {};
  });
  // Runs after the locked section, so a listener may query this manager again.
  if (registered && change_listener_) change_listener_();
  return registered;
}

void BrowserManager::unregister(BrowserId id) {
  // A broken registry stays as it is; there is nobody to tell.
  (void)registry_.with([&](Registry& registry) {
    registry.reservations.erase(id);
    registry.records.erase(id);
  });
  // Called even when the identifier was unknown, so a listener must accept a call without a real
  // change.
  if (change_listener_) change_listener_();
}

Result<BrowserLabels> BrowserManager::labels_of(BrowserId id) const {
  return registry_.with([&](const Registry& registry) -> Result<BrowserLabels> {
    auto found = registry.records.find(id);
    if (found == registry.records.end()) {
      return fail(message(kBrowserClosedOrUnregisteredMessage));
    }
    // Returned by value, because the record may change or vanish once the lock is released.
    return found->second.labels;
  });
}

Result<std::pair<std::string, std::string>> BrowserManager::url_and_title(BrowserId id) const {
  return registry_.with(
      [&](const Registry& registry) -> Result<std::pair<std::string, std::string>> {
        auto found = registry.records.find(id);
        if (found == registry.records.end()) return fail(message(kBrowserClosedMessage));
        // Both are copied under one lock, so the title and address belong to the same moment.
        return std::pair{found->second.url, found->second.title};
      });
}

Result<bool> BrowserManager::toolbar_expanded(BrowserId id) const {
  return registry_.with([&](const Registry& registry) -> Result<bool> {
    auto found = registry.records.find(id);
    if (found == registry.records.end()) return fail(message(kBrowserClosedMessage));
    return found->second.toolbar_expanded;
  });
}

Status BrowserManager::set_toolbar_expanded(BrowserId id, bool expanded) {
  return registry_.with([&](Registry& registry) -> Status {
    auto found = registry.records.find(id);
    if (found == registry.records.end()) return fail(message(kBrowserClosedMessage));
    found->second.toolbar_expanded = expanded;
    return {};
  });
}

Result<std::vector<BrowserSummary>> BrowserManager::snapshot() const {
  return registry_.with([](const Registry& registry) {
    std::vector<BrowserSummary> summaries;
    summaries.reserve(registry.records.size());
    for (const auto& [id, record] : registry.records) {
      summaries.push_back({record.labels, record.url, record.title});
    }
    // The map has no order of its own; sorting gives callers a stable list.
    std::sort(summaries.begin(), summaries.end(), [](const auto& a, const auto& b) {
      return a.labels.id < b.labels.id;
    });
    return summaries;
  });
}

Result<BrowserLabels> BrowserManager::resolve_toolbar_label(std::string_view caller_label) const {
  auto id = toolbar_label_id(caller_label);
  if (!id) return fail(message(kNotFromToolbarMessage));
  return registry_.with([&](const Registry& registry) -> Result<BrowserLabels> {
    // A well-formed label proves only its shape; this lookup shows that the window is still
    // registered.
    auto found = registry.records.find(*id);
    if (found == registry.records.end()) {
      return fail(message(kBrowserClosedOrUnregisteredMessage));
    }
    // register_browser stores the labels it is given, so they are compared with the caller's label
    // here as well.
    if (found->second.labels.toolbar_label != caller_label) {
      return fail(message(kToolbarMismatchMessage));
    }
    return found->second.labels;
  });
}

Result<BrowserLabels> BrowserManager::resolve_resize_label(std::string_view caller_label) const {
  auto id = resize_label_id(caller_label);
  if (!id) return fail(message(kNotFromResizeBorderMessage));
  return registry_.with([&](const Registry& registry) -> Result<BrowserLabels> {
    auto found = registry.records.find(*id);
    if (found == registry.records.end()) {
      return fail(message(kBrowserClosedOrUnregisteredMessage));
    }
    if (!is_resize_label_of(found->second.labels, caller_label)) {
      return fail(message(kResizeBorderMismatchMessage));
    }
    return found->second.labels;
  });
}

Result<BrowserLabels> BrowserManager::resolve_toolbar_or_resize_label(
    std::string_view caller_label) const {
  auto toolbar = resolve_toolbar_label(caller_label);
  // Any failure of the toolbar rule, a closed window included, is dropped in favour of the border
  // rule's answer.
  if (toolbar) return toolbar;
  return resolve_resize_label(caller_label);
}

}  // namespace nimbra
