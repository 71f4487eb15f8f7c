#pragma once
// Native operations on a web view: content opacity, history steps, media pause and
// website-data removal, plus the clear_site_data command. Each runs its native part on
// the main thread: at once when called there, otherwise posted through the shell.
#include <chrono>
#include <functional>
#include <memory>

#include "platform/shell.h"
#include "support/result.h"

namespace nimbra {

class AsyncRuntime;

inline constexpr const char* kAlphaCellBrokenMessage = "读取透明度结果失败";
inline constexpr const char* kAlphaNoResultMessage = "WKWebView 未返回透明度结果";
inline constexpr const char* kHistoryCellBrokenMessage = "读取 WKWebView 历史状态失败";
inline constexpr const char* kHistoryNoResultMessage = "WKWebView 未返回历史状态";
inline constexpr const char* kRemoveDataOffMainThreadMessage = "WKWebView 数据只能在主线程清除";
inline constexpr const char* kNoWebViewDataStoreMessage = "没有可用的 WebView 数据存储";
inline constexpr const char* kClearSiteDataTimeoutMessage = "等待系统清除站点数据超时";
inline constexpr const char* kClearSiteDataTaskFailedPrefix = "等待系统清除任务失败：";

inline constexpr std::chrono::seconds kClearSiteDataLimit{30};

// Sets the view's opacity to `opacity` kept within [0.1, 1.0]; answers the value read
// back. Callers on the main thread get the answer at once; elsewhere the request is
// posted and the read-back is not there yet ("WKWebView 未返回透明度结果").
Result<double> set_content_alpha(Shell& shell, std::shared_ptr<WebView> web_view, double opacity);

// Goes one step back (or forward) when there is a page to go to; answers whether it
// moved. Same threading as set_content_alpha.
Result<bool> step_history(Shell& shell, std::shared_ptr<WebView> web_view, bool back);

// Pauses every media element; succeeds once the request is accepted.
Status pause_media(Shell& shell, std::shared_ptr<WebView> web_view);

// Removes all website data of the view's data store; `done` gets the outcome (from the
// main thread). The request's refusal is the returned error, and then `done` is not
// called.
Status remove_website_data(Shell& shell, std::shared_ptr<WebView> web_view,
                           std::function<void(Status)> done);

// The clear_site_data command: removes all website data of `target`'s data store (none:
// kNoWebViewDataStoreMessage) and waits up to `limit` for WebKit on a blocking thread.
// `run_blocking` puts a task on the blocking pool; `reply` gets the outcome exactly once.
// `limit` is a test seam.
void clear_site_data(Shell& shell, std::shared_ptr<WebView> target,
                     std::function<void(std::function<void()>)> run_blocking, std::function<void(Status)> reply,
                     std::chrono::milliseconds limit = kClearSiteDataLimit);
// The same on the async runtime's blocking pool.
void clear_site_data(Shell& shell, std::shared_ptr<WebView> target, AsyncRuntime& runtime,
                     std::function<void(Status)> reply);

}  // namespace nimbra
