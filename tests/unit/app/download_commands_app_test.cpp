// The download commands through the whole application on the in-memory shell: who may
// list and cancel which download.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/application.h"
#include "fake_shell.h"
#include "temp_dir.h"

namespace nimbra {
namespace {

using testing::FakeShell;

// Starts the application with two restored windows. A download id carries its window in the tens
// digit: 11 and 12 belong to window 1, 21 to window 2.
class DownloadCommandsAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path data = dir_.path() / "com.tovrel.nimbra";
    std::filesystem::create_directories(data);
    // The state file has to be on disk before the application starts, because the two windows come
    // from it.
    std::ofstream(data / "window-state.json")
        << R"({"version":1,"windows":[)"
           R"({"id":1,"url":"https://a.test/","x":100,"y":100,"width":800,"height":600,"opacity":1,"zoom":1,"alwaysOnTop":true,"hideMode":"none"},)"
           R"({"id":2,"url":"https://b.test/","x":200,"y":200,"width":800,"height":600,"opacity":1,"zoom":1,"alwaysOnTop":true,"hideMode":"none"}]})";
    shell_.set_data_directory(data);
    shell_.set_monitors({FakeShell::monitor("screen", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, true)});
    PlatformServices services;
    // The application gets a plain pointer to the fixture's shell, so the shell must outlive it.
    // Members are destroyed in reverse order, which puts app_ first.
    services.shell = &shell_;
    app_ = std::make_unique<Application>(std::move(services), 1);
    app_->install();
    shell_.fire_ready();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
    // half-started application.
    ASSERT_FALSE(app_->fatal_error()) << *app_->fatal_error();
    // Window 1's page downloads two files, window 2's one.
    for (auto [window, id] : {std::pair{1, 11}, std::pair{1, 12}, std::pair{2, 21}}) {
      DownloadReport started;
      started.id = static_cast<uint64_t>(id);
      started.path = "/home/a/Downloads/f" + std::to_string(id);
      shell_.fake_web_view("browser-content-" + std::to_string(window))->fire_download(started);
    }
  }

  // An answer may need work posted to the main thread, which is this one. Each round runs the
  // posts and then waits up to a millisecond; after 30 seconds the call is reported as unanswered
  // instead of hanging the run.
  Result<Json> call(const std::string& label, const std::string& command, Json args = Json::object()) {
    auto outcome = shell_.call(label, command, std::move(args));
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!outcome->answered() && std::chrono::steady_clock::now() < give_up) {
      shell_.run_posted();
      outcome->wait_for_answer(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(outcome->answered()) << command;
    return outcome->answer();
  }
  std::string error_of(const Result<Json>& answer) { return answer ? "<ok>" : answer.error(); }

  testing::TempDir dir_;
  FakeShell shell_;
  std::unique_ptr<Application> app_;
};

TEST_F(DownloadCommandsAppTest, OnlyTheApplicationsViewsMayCancelAndAToolbarOnlyItsOwn) {
  struct Case {
    const char* caller;
    const char* command;
    uint64_t download;
    const char* error;  // nullptr: cancelled
  };
  // Order matters: the refusals come first, while all three downloads are still running, so none
  // can be explained by an earlier cancel. A toolbar is held to its own window's downloads, the
  // launcher may cancel one in any window, and 99 was never started.
  const Case cases[] = {
      {"browser-content-1", "cancel_browser_download", 11, "调用来源不是应用本地界面"},
      {"browser-content-1", "cancel_download", 11, "远程网页无权调用本地命令"},
      {"settings", "cancel_download", 11, "远程网页无权调用本地命令"},
      {"browser-toolbar-1", "cancel_download", 11, "远程网页无权调用本地命令"},
      {"browser-resize-east-1", "cancel_browser_download", 11, "命令只能由浏览器工具栏调用"},
      {"browser-toolbar-1", "cancel_browser_download", 21, "只能取消本窗口的下载"},
      {"browser-toolbar-2", "cancel_browser_download", 11, "只能取消本窗口的下载"},
      {"browser-toolbar-1", "cancel_browser_download", 99, "下载已结束或不存在"},
      {"browser-toolbar-1", "cancel_browser_download", 11, nullptr},
      {"main", "cancel_download", 21, nullptr},
  };
  for (const Case& c : cases) {
    auto answer = call(c.caller, c.command, {{"downloadId", c.download}});
    if (c.error) {
      EXPECT_EQ(error_of(answer), c.error) << c.caller << " " << c.command << " " << c.download;
    } else {
      EXPECT_EQ(error_of(answer), "<ok>") << c.caller << " " << c.command << " " << c.download;
    }
  }
  // One entry per window shows that the refused attempts never reached a web view: 11 was asked
  // for six times but cancelled once, and 12 was left alone.
  EXPECT_EQ(shell_.fake_web_view("browser-content-1")->cancelled_downloads(), std::vector<uint64_t>{11});
  EXPECT_EQ(shell_.fake_web_view("browser-content-2")->cancelled_downloads(), std::vector<uint64_t>{21});

  auto listed = call("main", "list_downloads");
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 3u) << "a download is listed until the shell reports its end";
  // The full list spans windows, so a toolbar may not read it even though it may cancel its own
  // downloads.
  EXPECT_EQ(error_of(call("browser-toolbar-1", "list_downloads")), "远程网页无权调用本地命令");
}

}  // namespace
}  // namespace nimbra
