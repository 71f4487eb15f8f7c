#pragma once
// Keeps each browser window's overlay options (click-through, when translucency applies,
// video fill, mobile mode, auto-refresh) in "overlay-options.json", beside the window state and apart from it, so
// "window-state.json" keeps its own format. Every change is written at once with the
// same atomic writer and rolled back when the write fails; a window's options go with
// the window. A missing or malformed file only means no window has options: it never
// stops a window from coming back.
//
// Locks: the write lock (orders whole file writes) before the state lock, as in the
// window state.
#include <filesystem>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "window/labels.h"
#include "support/guarded.h"
#include "support/result.h"
#include "window/overlay_options.h"

namespace nimbra {

inline constexpr std::string_view kOverlayOptionsUnavailableMessage = "窗口选项不可用";
inline constexpr std::string_view kOverlayWriteLockUnavailableMessage = "选项写入锁不可用";
inline constexpr std::string_view kOverlayFileDirectoryInvalidMessage = "选项文件目录无效";

class OverlayOptionsStore {
 public:
  // Reads "overlay-options.json" in `data_directory`, keeping only the windows listed in
  // `windows` (those of the window state): options left behind by a window whose close
  // was cut short never reach a new window. Whatever is wrong with the file, no window
  // has options. The file is not rewritten.
  static std::unique_ptr<OverlayOptionsStore> load(const std::filesystem::path& data_directory,
                                                   const std::vector<BrowserId>& windows);

  OverlayOptionsStore(const OverlayOptionsStore&) = delete;
  OverlayOptionsStore& operator=(const OverlayOptionsStore&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // The window's options; all off for a window that has none.
  Result<OverlayOptions> get(BrowserId id) const;

  // Applies the given options and writes at once; when the write fails the window's
  // options are put back as they were. Answers the options now in force.
  Result<OverlayOptions> update(BrowserId id, const OverlayOptionsChange& change);

  // The window is closed for good: its options are dropped and the file written (nothing
  // to write when it had none). When the write fails they are put back.
  Status forget(BrowserId id);

  // Tests break the locks to see the broken paths.
  void break_state_lock_for_test() { state_.break_for_test(); }

 private:
  using Table = std::map<BrowserId, OverlayOptions>;

  OverlayOptionsStore(std::filesystem::path path, Table table);
  Status write_table(const Table& table) const;

  const std::filesystem::path path_;
  Guarded<NoData> write_lock_;
  Guarded<Table> state_;
};

}  // namespace nimbra
