#pragma once
// One download of a content page in flight: the file it goes to, its progress a few
// times a second, the disk's margin, and its end, told through the download slot of the
// view that started it. The shell owns it (GtkShell::downloads_) until it ends.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/disk_margin.h"
#include "platform/download_report.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_toolkit.h"
#include "platform/progress_throttle.h"

namespace nimbra::gtk {

class GtkDownload {
 public:
  using ReportSlot = std::function<void(const DownloadReport&)>;

  // `report` is called on the main thread while the shell still delivers events;
  // `ended` once the engine is done with it (the shell then lets it go).
  // `file_mask`: the file mask the user started the program with; the finished file gets
  // the bits it allows (the program itself makes only private files).
  GtkDownload(uint64_t id, WebKitDownload* download, std::string view_label, ReportSlot report,
              DiskSpaceReader disk_space, std::function<void()> ended, mode_t file_mask);
  GtkDownload(const GtkDownload&) = delete;
  GtkDownload& operator=(const GtkDownload&) = delete;

  uint64_t id() const { return id_; }
  const std::string& view_label() const { return view_label_; }
  bool has_ended() const { return ended_; }

  // Stops it; the unfinished file is removed at once (the engine may still hold it
  // open: the name goes now, the bytes with the engine's last handle). The report says
  // `why` once the engine confirms.
  void stop(DownloadStop why);

 private:
  static gboolean on_decide_destination(WebKitDownload*, gchar* suggested, gpointer self);
  static void on_received_data(WebKitDownload*, guint64 length, gpointer self);
  static void on_failed(WebKitDownload*, GError* error, gpointer self);
  static void on_finished(WebKitDownload*, gpointer self);

  void choose_destination(const char* suggested);
  void received();
  void end(DownloadReport report);
  DownloadReport report_of(DownloadReportKind kind) const;
  std::optional<uint64_t> total_bytes() const;
  void remove_unfinished_file() const;

  const uint64_t id_;
  GObjectPtr<WebKitDownload> download_;
  const std::string view_label_;
  ReportSlot report_;
  DiskSpaceReader disk_space_;
  std::function<void()> ended_slot_;
  std::vector<SignalConnection> connections_;
  std::string path_;
  mode_t file_mask_ = 022;
  std::optional<DiskMarginWatch> margin_;
  ProgressThrottle throttle_;
  std::optional<DownloadStop> stop_;
  uint64_t space_kept_ = 0;
  bool started_ = false;
  bool ended_ = false;
};

}  // namespace nimbra::gtk
