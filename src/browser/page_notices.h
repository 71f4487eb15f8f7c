#pragma once
// What the shell or the link rules did on their own about a page (a download, a refused
// print or mail link), told to the window's toolbar so the user sees it on the status
// line.
#include <string>
#include <string_view>

#include "window/labels.h"
#include "browser/services.h"
#include "platform/shell.h"

namespace nimbra {

inline constexpr std::string_view kPageNoticeEvent = "nimbra:page-notice";

inline constexpr const char* kDownloadRefusedText = "已阻止网页自动下载文件";
inline constexpr const char* kPrintRefusedText = "已阻止网页自动打印";
inline constexpr const char* kExternalRefusedText = "已阻止网页自动打开外部程序";
inline constexpr const char* kPageCrashedText = "网页反复崩溃，已停止自动重新加载。可以重试，或改用系统浏览器。";
inline constexpr const char* kPageOutOfMemoryText = "网页占用的内存过多，已被停止。可以重试，或改用系统浏览器。";
inline constexpr const char* kMediaUnplayableText =
    "无法播放网页中的视频或音频：格式不受支持或缺少解码器（可安装 gstreamer1.0-libav、gstreamer1.0-plugins-bad）";

struct PageNoticeText {
  std::string text;
  bool is_error = false;
  bool needs_action = false;  // shown with the retry panel, not just on the status line
};

// "已下载到 /home/a/Downloads/report (1).pdf" and the like.
PageNoticeText page_notice_text(const PageNotice& notice);

// {"browserId","text","error","panel"} dispatched as kPageNoticeEvent in the browser's toolbar;
// nothing happens when the toolbar is gone.
void send_page_notice(BrowserServices& services, BrowserId id, const PageNoticeText& notice);

}  // namespace nimbra
