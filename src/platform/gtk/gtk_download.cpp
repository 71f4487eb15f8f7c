/*
 * Follows one WebKit download from its signals and turns them into reports. Choosing the
 * destination leads to the started report, arriving data to progress reports or a stop for lack of
 * disk space, and the failed or finished signal to the final report through end(). A stop is not
 * reported at once: stop() records the reason and cancels, and the failed signal that follows
 * turns it into a stopped report. The flags started_, stop_ and ended_ keep these steps in order.
 */
#include "platform/gtk/gtk_download.h"

#include <sys/stat.h>

#include <system_error>
#include <utility>

#include "platform/download_names.h"

namespace nimbra::gtk {

namespace {
constexpr const char* kEngineWorkSuffix = ".wkdownload";
}  // namespace

GtkDownload::GtkDownload(uint64_t id, WebKitDownload* download, std::string view_label, ReportSlot report,
                         DiskSpaceReader disk_space, std::function<void()> ended, mode_t file_mask)
    : id_(id),
      download_(GObjectPtr<WebKitDownload>::retain(download)),
      view_label_(std::move(view_label)),
      report_(std::move(report)),
      disk_space_(std::move(disk_space)),
      ended_slot_(std::move(ended)),
      file_mask_(file_mask) {
  connections_.emplace_back(download, "decide-destination", G_CALLBACK(&GtkDownload::on_decide_destination), this);
  connections_.emplace_back(download, "received-data", G_CALLBACK(&GtkDownload::on_received_data), this);
  connections_.emplace_back(download, "failed", G_CALLBACK(&GtkDownload::on_failed), this);
  connections_.emplace_back(download, "finished", G_CALLBACK(&GtkDownload::on_finished), this);
}

// Returning TRUE tells WebKit that the destination is handled here and keeps later handlers of the
// signal from running.
gboolean GtkDownload::on_decide_destination(WebKitDownload*, gchar* suggested, gpointer self) {
  guarded_callback("download_destination", [&] { static_cast<GtkDownload*>(self)->choose_destination(suggested); });
  return TRUE;
}

void GtkDownload::on_received_data(WebKitDownload*, guint64, gpointer self) {
  guarded_callback("download_data", [&] { static_cast<GtkDownload*>(self)->received(); });
}

void GtkDownload::on_failed(WebKitDownload*, GError* error, gpointer self_ptr) {
  auto* self = static_cast<GtkDownload*>(self_ptr);
  guarded_callback("download_failed", [&] {
    if (self->ended_) return;
    // Cancelling makes WebKit emit "failed" as well, so stop_ is what tells a deliberate stop from
    // a real error. The files are removed again here in case WebKit wrote something after stop()
    // deleted them.
    if (self->stop_) {
      DownloadReport report = self->report_of(DownloadReportKind::stopped);
      report.stop = *self->stop_;
      report.space_kept_bytes = self->space_kept_;
      self->remove_unfinished_file();
      self->end(std::move(report));
      return;
    }
    DownloadReport report = self->report_of(DownloadReportKind::failed);
    report.error = error ? error->message : "未知错误";
    self->end(std::move(report));
  });
}

void GtkDownload::on_finished(WebKitDownload*, gpointer self_ptr) {
  auto* self = static_cast<GtkDownload*>(self_ptr);
  // "finished" follows "failed" too: only a download that did not fail is complete.
  guarded_callback("download_finished", [&] {
    if (self->ended_) return;
    // A downloaded file is the user's to share like any other they make.
    if (!self->path_.empty()) (void)::chmod(self->path_.c_str(), 0666 & ~self->file_mask_);
    self->end(self->report_of(DownloadReportKind::finished));
  });
}

void GtkDownload::choose_destination(const char* suggested) {
  const char* desktop_dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  std::optional<std::filesystem::path> desktop;
  if (desktop_dir) desktop = std::filesystem::path(desktop_dir);
  const std::filesystem::path directory = download_directory(desktop, g_get_home_dir());
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  auto path = unused_download_path(directory, safe_download_name(suggested ? suggested : ""));
  if (error || !path) {
    DownloadReport report = report_of(DownloadReportKind::failed);
    report.error = error ? "无法创建下载目录：" + directory.string() : path.error();
    end(std::move(report));
    webkit_download_cancel(download_.get());
    return;
  }
  path_ = path->string();
  margin_.emplace(disk_space_, directory);
  // Never over a file that appeared in the meantime.
  webkit_download_set_allow_overwrite(download_.get(), FALSE);
  if (gchar* uri = g_filename_to_uri(path_.c_str(), nullptr, nullptr)) {
    webkit_download_set_destination(download_.get(), uri);
    g_free(uri);
  }
  // received() ignores data until this is set, so no progress report comes before the started one.
  started_ = true;
  if (report_) report_(report_of(DownloadReportKind::started));
}

void GtkDownload::received() {
  if (ended_ || stop_ || !started_) return;
  if (margin_) {
    const uint64_t received = webkit_download_get_received_data_length(download_.get());
    // Disk space is checked ahead of the throttle, so progress reports being held back does not
    // delay a stop. The amount to keep free is stored for the stopped report that on_failed builds
    // later.
    if (std::optional<uint64_t> keep = margin_->check(received, total_bytes())) {
      space_kept_ = *keep;
      stop(DownloadStop::low_disk_space);
      return;
    }
  }
  if (throttle_.pass(monotonic_now()) && report_) report_(report_of(DownloadReportKind::progress));
}

void GtkDownload::stop(DownloadStop why) {
  if (ended_ || stop_) return;
  // Must be set before the cancel below, because on_failed reads it. The first reason stays: a
  // second stop() returns early.
  stop_ = why;
  remove_unfinished_file();
  webkit_download_cancel(download_.get());
}

void GtkDownload::end(DownloadReport report) {
  ended_ = true;
  // Disconnects the signals before reporting, so a "finished" that follows "failed" no longer
  // reaches this object.
  connections_.clear();
  if (report_) report_(report);
  // Last: the shell may let this object go.
  if (ended_slot_) ended_slot_();
}

DownloadReport GtkDownload::report_of(DownloadReportKind kind) const {
  DownloadReport report;
  report.id = id_;
  report.kind = kind;
  report.path = path_;
  report.received_bytes = webkit_download_get_received_data_length(download_.get());
  report.total_bytes = total_bytes();
  return report;
}

std::optional<uint64_t> GtkDownload::total_bytes() const {
  WebKitURIResponse* response = webkit_download_get_response(download_.get());
  const guint64 length = response ? webkit_uri_response_get_content_length(response) : 0;
  // WebKit gives 0 when the length is unknown, so an empty file also has no total here. The same
  // holds before a response has arrived.
  if (length == 0) return std::nullopt;
  return length;
}

void GtkDownload::remove_unfinished_file() const {
  // The name was free when it was chosen and is never written over: the file is this
  // download's own. WebKit holds the name with an empty file and writes beside it
  // ("<name>.wkdownload") until the end; at the exit nobody else removes that one.
  if (path_.empty()) return;
  // Errors are dropped on purpose, as this can run twice and either file may already be gone. For
  // "a.zip" it removes "a.zip" and "a.zip.wkdownload".
  std::error_code error;
  std::filesystem::remove(path_, error);
  std::filesystem::remove(path_ + kEngineWorkSuffix, error);
}

}  // namespace nimbra::gtk
