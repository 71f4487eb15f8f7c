/*
 * Fires download reports at the fake content views and follows them through the download list into
 * the events that the toolbars and the launcher are sent as scripts. Cancel requests run the other
 * way, from a command to the content view that owns the download. A cancel leaves the list as it
 * is; the download goes from it only with the shell's report of the end, which the tests fire
 * themselves.
 */
#include "browser/download_commands.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "browser/download_list.h"
#include "browser/page_notices.h"
#include "browser_window_fixture.h"

namespace nimbra {
namespace {

using testing::BrowserWindowTest;

// No total means the server gave no size. The path is made from the id, so the expected names and
// texts below follow from it.
DownloadReport report(uint64_t id, DownloadReportKind kind, uint64_t received = 0,
                      std::optional<uint64_t> total = std::nullopt) {
  DownloadReport news;
  news.id = id;
  news.kind = kind;
  news.path = "/home/a/Downloads/stream-" + std::to_string(id) + ".bin";
  news.received_bytes = received;
  news.total_bytes = total;
  return news;
}

// Two windows and the launcher; the content views' download slots are the application's.
struct DownloadCommandsTest : BrowserWindowTest {
  DownloadList downloads;
  std::shared_ptr<testing::FakeWebView> launcher;
  BrowserLabels first;
  BrowserLabels second;

  void SetUp() override {
    services.downloads = &downloads;
    shell.add_window({.label = "main"});
    launcher = shell.add_web_view("main", {.label = "main"});
    first = open("https://files.test/");
    second = open("https://other.test/");
  }

  // The detail of the last event `name` the view was sent.
  static Json last_detail(const testing::FakeWebView& view, std::string_view name) {
    const std::string head = "window.dispatchEvent(new CustomEvent('" + std::string(name) + "',{detail:";
    const auto scripts = view.scripts();
    for (auto script = scripts.rbegin(); script != scripts.rend(); ++script) {
      if (script->rfind(head, 0) != 0) continue;
      // The JSON is followed by four characters, })); which close the options object, the two
      // calls and the statement.
      return Json::parse(script->substr(head.size(), script->size() - head.size() - 4));
    }
    return nullptr;
  }
  static std::vector<uint64_t> ids_in(const Json& detail) {
    std::vector<uint64_t> ids;
    // A missing event gives an empty vector, just as an empty list does.
    if (!detail.is_object()) return ids;
    for (const Json& item : detail["downloads"]) ids.push_back(item["downloadId"].get<uint64_t>());
    return ids;
  }
};

TEST_F(DownloadCommandsTest, ProgressReachesTheWindowsToolbarAndTheLauncher) {
  content_of(first)->fire_download(report(7, DownloadReportKind::started));
  content_of(second)->fire_download(report(8, DownloadReportKind::started));
  // 25 of 100 MiB, which is the 25 percent expected below.
  content_of(first)->fire_download(report(7, DownloadReportKind::progress, 25 << 20, 100 << 20));

  // Each toolbar sees its own window's downloads only; the launcher all of them.
  Json own = last_detail(*toolbar_of(first), kDownloadsEvent);
  ASSERT_TRUE(own.is_object());
  EXPECT_EQ(own["browserId"], first.id);
  ASSERT_EQ(ids_in(own), std::vector<uint64_t>{7});
  const Json& item = own["downloads"][0];
  EXPECT_EQ(item.dump(), Json({{"downloadId", 7},
                               {"browserId", first.id},
                               {"fileName", "stream-7.bin"},
                               {"path", "/home/a/Downloads/stream-7.bin"},
                               {"receivedBytes", 25 << 20},
                               {"totalBytes", 100 << 20},
                               {"percent", 25},
                               {"progressText", "25.0 MB / 100.0 MB（25%）"},
                               {"shortText", "25%"}})
                             .dump());
  EXPECT_EQ(ids_in(last_detail(*toolbar_of(second), kDownloadsEvent)), std::vector<uint64_t>{8});
  EXPECT_EQ(ids_in(last_detail(*launcher, kDownloadsEvent)), (std::vector<uint64_t>{7, 8}));
  // list_downloads gives the bare array, so it is wrapped in the shape ids_in reads.
  EXPECT_EQ(ids_in(Json{{"downloads", *list_downloads(services)}}), (std::vector<uint64_t>{7, 8}));

  // A size the server never said stays unknown.
  content_of(second)->fire_download(report(8, DownloadReportKind::progress, 3 << 20));
  const Json unknown = last_detail(*launcher, kDownloadsEvent)["downloads"][1];
  EXPECT_TRUE(unknown["totalBytes"].is_null());
  EXPECT_TRUE(unknown["percent"].is_null());
  // With no percentage to show, the short text falls back to the amount received: 3 << 20 bytes
  // are 3.0 MB.
  EXPECT_EQ(unknown["shortText"], "3.0 MB");
}

TEST_F(DownloadCommandsTest, AToolbarCancelsOnlyItsOwnWindowsDownloads) {
  content_of(first)->fire_download(report(7, DownloadReportKind::started));
  content_of(second)->fire_download(report(8, DownloadReportKind::started));

  // The last argument is the window asking. Download 8 exists but belongs to the second window,
  // which gets another answer than 99, an id no download has.
  EXPECT_EQ(cancel_download(services, 8, first.id).error(), kDownloadOfAnotherWindowMessage);
  EXPECT_EQ(cancel_download(services, 99, first.id).error(), "下载已结束或不存在");
  EXPECT_TRUE(content_of(second)->cancelled_downloads().empty());

  EXPECT_EQ(*cancel_download(services, 7, first.id), Json(nullptr));
  EXPECT_EQ(content_of(first)->cancelled_downloads(), std::vector<uint64_t>{7});
  // The launcher may stop any.
  EXPECT_EQ(*cancel_download(services, 8, std::nullopt), Json(nullptr));
  EXPECT_EQ(content_of(second)->cancelled_downloads(), std::vector<uint64_t>{8});

  // The list follows the shell's report of the end, not the request.
  EXPECT_EQ(ids_in(Json{{"downloads", *list_downloads(services)}}), (std::vector<uint64_t>{7, 8}));
  // stop keeps its default here, and the notice checked below is the one for a cancelled download.
  DownloadReport stopped = report(7, DownloadReportKind::stopped, 4096);
  content_of(first)->fire_download(stopped);
  EXPECT_EQ(ids_in(Json{{"downloads", *list_downloads(services)}}), std::vector<uint64_t>{8});
  EXPECT_EQ(last_detail(*toolbar_of(first), kPageNoticeEvent)["text"],
            "已取消下载并删除未完成的文件：/home/a/Downloads/stream-7.bin");
  // This toolbar had listed 7 before, so the empty result comes from a new event with an empty
  // list.
  EXPECT_EQ(ids_in(last_detail(*toolbar_of(first), kDownloadsEvent)), std::vector<uint64_t>{});
  EXPECT_EQ(cancel_download(services, 7, std::nullopt).error(), "下载已结束或不存在");
}

TEST_F(DownloadCommandsTest, EndsAreSaidWhereTheUserLooks) {
  // stop matters only in the rows of kind stopped; the finished and failed rows carry cancelled as
  // filler.
  struct Case {
    const char* name;
    DownloadReportKind kind;
    DownloadStop stop;
    bool close_window_first;
    bool on_toolbar;
    bool in_launcher;
  };
  const Case cases[] = {
      {"finished", DownloadReportKind::finished, DownloadStop::cancelled, false, true, false},
      {"cancelled", DownloadReportKind::stopped, DownloadStop::cancelled, false, true, false},
      {"no disk space: both", DownloadReportKind::stopped, DownloadStop::low_disk_space, false, true, true},
      {"window closed: the launcher", DownloadReportKind::stopped, DownloadStop::window_closed, true, false, true},
      {"failed after the window went", DownloadReportKind::failed, DownloadStop::cancelled, true, false, true},
  };
  // Counted up across the cases, so each download has an id of its own: 101 to 105.
  uint64_t id = 100;
  for (const Case& c : cases) {
    BrowserLabels labels = open("https://files.test/");
    // Held from before the close, as the end is still reported on this view and the toolbar's
    // scripts are still read when the window is gone.
    std::shared_ptr<testing::FakeWebView> content = content_of(labels);
    std::shared_ptr<testing::FakeWebView> toolbar = toolbar_of(labels);
    content->fire_download(report(++id, DownloadReportKind::started));
    const size_t launcher_before = launcher->scripts().size();
    const size_t toolbar_before = toolbar->scripts().size();
    if (c.close_window_first) {
      ASSERT_TRUE(close_browser_operation(services, labels.id)) << c.name;
    }
    DownloadReport end = report(id, c.kind, 1 << 20);
    end.stop = c.stop;
    end.space_kept_bytes = uint64_t{1} << 30;
    end.error = "连接已断开";
    content->fire_download(end);

    auto told = [](const std::vector<std::string>& scripts, size_t from, std::string_view event) {
      for (size_t i = from; i < scripts.size(); ++i) {
        if (scripts[i].find(event) != std::string::npos) return true;
      }
      return false;
    };
    EXPECT_EQ(told(toolbar->scripts(), toolbar_before, kPageNoticeEvent), c.on_toolbar) << c.name;
    EXPECT_EQ(told(launcher->scripts(), launcher_before, kDownloadNoticeEvent), c.in_launcher) << c.name;
    // However a download ends, it leaves the launcher's list, even when its window went first.
    EXPECT_EQ(ids_in(last_detail(*launcher, kDownloadsEvent)), std::vector<uint64_t>{}) << c.name;
    // Two windows stay open from SetUp and five is the limit, so each case has to close its own.
    if (!c.close_window_first) {
      ASSERT_TRUE(close_browser_operation(services, labels.id)) << c.name;
    }
  }
  // The last row failed after its window closed, so this is its notice, marked as an error and
  // without the path.
  EXPECT_EQ(last_detail(*launcher, kDownloadNoticeEvent).dump(),
            Json({{"text", "下载失败：连接已断开"}, {"error", true}}).dump());
}

}  // namespace
}  // namespace nimbra
