#pragma once
// The registry of this run's browser windows: hands out identifiers, holds the
// identifiers of windows being built, keeps one record per built window and tells which
// browser window a calling toolbar or resize border belongs to. Nothing here is saved.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "window/labels.h"
#include "registry/recent_starts.h"
#include "registry/visit_share.h"
#include "platform/load_failure_cause.h"
#include "support/guarded.h"
#include "support/result.h"

namespace nimbra {

inline constexpr std::string_view kRegistryUnavailableMessage = "浏览窗口注册表不可用";
inline constexpr std::string_view kBrowserIdsExhaustedMessage = "浏览窗口 ID 已用尽";
inline constexpr std::string_view kBrowserIdInvalidMessage = "浏览窗口 ID 无效";
inline constexpr std::string_view kBrowserIdTakenMessage = "浏览窗口 ID 已被占用";
inline constexpr std::string_view kReservationMissingMessage = "浏览窗口预留记录不存在";
inline constexpr std::string_view kBrowserClosedOrUnregisteredMessage = "浏览窗口已关闭或未注册";
inline constexpr std::string_view kBrowserClosedMessage = "浏览窗口已关闭";
inline constexpr std::string_view kNotFromToolbarMessage = "命令只能由浏览器工具栏调用";
inline constexpr std::string_view kToolbarMismatchMessage = "工具栏与浏览窗口注册信息不匹配";
inline constexpr std::string_view kNotFromResizeBorderMessage = "命令只能由窗口缩放边框调用";
inline constexpr std::string_view kResizeBorderMismatchMessage = "缩放边框与浏览窗口注册信息不匹配";

// At most this many browser windows exist or are being built at a time.
inline constexpr size_t kMaxBrowserWindows = 5;

// "最多只能同时打开 5 个浏览窗口".
std::string window_limit_message(size_t limit = kMaxBrowserWindows);

// One built, registered browser window. The load fields belong to the page-load
// tracking; `toolbar_expanded` to the toolbar commands.
// How the last load that is no longer pending ended, so a toolbar page that loads later
// is told the same.
enum class LoadEnding { finished, failed, timed_out };

struct BrowserRecord {
  std::optional<uint64_t> pending_load;
  BrowserLabels labels;
  RecentStarts recent_starts;
  std::string url;
  std::string title;
  // The title of the page shown when the pending load started: a load that becomes a
  // download leaves that page in place, and its title with it.
  std::string shown_title;
  uint64_t load_generation = 0;
  bool loading = false;
  LoadEnding load_ending = LoadEnding::finished;
  LoadFailureCause failure_cause = LoadFailureCause::other;  // while load_ending is failed
  bool toolbar_expanded = false;
  // How this window's loads enter the history (registry/visit_share.h).
  VisitShare visits;
};

// What `snapshot` lists per window.
struct BrowserSummary {
  BrowserLabels labels;
  std::string url;
  std::string title;

  bool operator==(const BrowserSummary&) const = default;
};

class BrowserManager {
 public:
  BrowserManager() = default;
  BrowserManager(const BrowserManager&) = delete;
  BrowserManager& operator=(const BrowserManager&) = delete;

  // The next unused identifier; "浏览窗口 ID 已用尽" once past 2^53 - 1. Takes no lock
  // and ignores the window limit: an identifier once handed out is never reused.
  Result<BrowserId> allocate_id();

  // Makes later identifiers larger than `id` (restored windows keep their saved ones).
  void raise_next_id(BrowserId id);

  // Holds `id` for a window being built, within the limit of 5 windows.
  Result<BrowserLabels> reserve(BrowserId id);

  // Turns a reservation into a record with the normalised URL the window opened with.
  // (`register` itself is a C++ keyword.)
  Status register_browser(const BrowserLabels& labels, std::string url);

  // Forgets `id`, reserved or registered. Never fails; a broken registry is left alone.
  void unregister(BrowserId id);

  // Called, outside the registry lock, after a window is registered or forgotten. Set
  // once, before any window is built.
  void set_change_listener(std::function<void()> listener) { change_listener_ = std::move(listener); }

  Result<BrowserLabels> labels_of(BrowserId id) const;
  Result<std::pair<std::string, std::string>> url_and_title(BrowserId id) const;
  Result<bool> toolbar_expanded(BrowserId id) const;
  Status set_toolbar_expanded(BrowserId id, bool expanded);

  // Every record, ascending by identifier.
  Result<std::vector<BrowserSummary>> snapshot() const;

  // Runs fn(BrowserRecord*) under the registry lock; the pointer is null when `id` has no
  // record, and is valid only during the call. Returns fn's result, or the registry's
  // message when the lock is broken. fn must not call into the shell or another store.
  template <class F>
  auto with_record(BrowserId id, F&& fn) {
    return registry_.with([&](Registry& registry) {
      auto found = registry.records.find(id);
      return std::forward<F>(fn)(found == registry.records.end() ? nullptr : &found->second);
    });
  }

  // The browser whose toolbar web view is `caller_label`.
  Result<BrowserLabels> resolve_toolbar_label(std::string_view caller_label) const;
  // The browser one of whose resize borders is `caller_label`.
  Result<BrowserLabels> resolve_resize_label(std::string_view caller_label) const;

  // Commands a toolbar or a border may send: the toolbar rule first, then the border
  // rule, whose message is the one reported when both fail.
  Result<BrowserLabels> resolve_toolbar_or_resize_label(std::string_view caller_label) const;

  // Tests break the registry lock to see the broken paths.
  void break_for_test() { registry_.break_for_test(); }

 private:
  struct Registry {
    std::unordered_map<BrowserId, BrowserRecord> records;
    std::unordered_set<BrowserId> reservations;
  };

  Guarded<Registry> registry_{std::string(kRegistryUnavailableMessage)};
  std::atomic<uint64_t> next_id_{1};
  std::function<void()> change_listener_;
};

}  // namespace nimbra
