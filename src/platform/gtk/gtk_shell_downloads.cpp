// The downloads in flight, owned by the shell: a download outlives neither the view
// that started it nor the program, and never one of them unseen.
#include <utility>

#include "platform/gtk/gtk_shell_impl.h"

namespace nimbra::gtk {

void GtkShell::track_download(WebKitDownload* download, const std::string& view_label,
                              std::function<void(const DownloadReport&)> slot) {
  const uint64_t id = next_download_id_++;
  // Reports stop with the exit: the application is going away.
  auto report = [this, slot = std::move(slot)](const DownloadReport& news) {
    if (slot && delivering_events()) slot(news);
  };
  // An ended download is let go from the main loop, never inside its own signal.
  auto ended = [this, id] { (void)post_to_main_thread([this, id] { downloads_.erase(id); }); };
  downloads_.emplace(id, std::make_unique<GtkDownload>(id, download, view_label, std::move(report),
                                                       config_.disk_space ? config_.disk_space : system_disk_space(),
                                                       std::move(ended), user_file_mask_));
}

Status GtkShell::cancel_download(const std::string& view_label, uint64_t id) {
  auto found = downloads_.find(id);
  if (found == downloads_.end() || found->second->view_label() != view_label || found->second->has_ended()) {
    return fail(kDownloadNotRunningMessage);
  }
  found->second->stop(DownloadStop::cancelled);
  return {};
}

void GtkShell::stop_downloads_of(const std::string& view_label, DownloadStop why) {
  for (auto& [id, download] : downloads_) {
    if (download->view_label() == view_label) download->stop(why);
  }
}

void GtkShell::stop_all_downloads() {
  for (auto& [id, download] : downloads_) download->stop(DownloadStop::window_closed);
  downloads_.clear();
}

}  // namespace nimbra::gtk
