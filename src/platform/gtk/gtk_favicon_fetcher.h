#pragma once
// The icons the launcher shows, asked for at nimbra://localhost/favicon?url=<icon URL>:
// answered from the icon cache while it is fresh, otherwise fetched once with libsoup
// (every request for the same icon waits on that one fetch) and kept. Main thread only.
#include <libsoup/soup.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/favicon_cache.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_toolkit.h"

namespace nimbra::gtk {

// Milliseconds since the epoch.
using WallMillis = std::function<uint64_t()>;

// The headers an icon is answered with: an icon opened as a document (an SVG) runs nothing.
inline constexpr std::string_view kFaviconSecurityPolicy = "default-src 'none'; sandbox";

class GtkFaviconFetcher {
 public:
  // Without a cache no icon is fetched: fetching at every start is what it is there to
  // stop, and the letter tiles stand in.
  GtkFaviconFetcher(std::optional<FaviconCache> cache, WallMillis now);
  // Requests still waiting are answered with an error; fetches under way are cancelled.
  ~GtkFaviconFetcher();
  GtkFaviconFetcher(const GtkFaviconFetcher&) = delete;
  GtkFaviconFetcher& operator=(const GtkFaviconFetcher&) = delete;

  // Answers `request` (an application view's; `query` is its URL's query, still
  // percent-encoded) now, or when the fetch of its icon ends. An icon answers 200 with
  // its type; no icon, or a request that names none, answers 404.
  void serve(WebKitURISchemeRequest* request, std::string_view query);

 private:
  struct Fetch;

  void start_fetch(Fetch& fetch);
  SoupSession* session();
  // Keeps the outcome and answers every request waiting on `fetch`, then frees it.
  void finish(Fetch* fetch, std::optional<std::string> content_type, std::string bytes);

  static void sent_cb(GObject* source, GAsyncResult* result, gpointer fetch);
  static void read_cb(GObject* source, GAsyncResult* result, gpointer fetch);
  static gboolean deadline_cb(gpointer fetch);

  std::optional<FaviconCache> cache_;
  WallMillis now_;
  GObjectPtr<SoupSession> session_;  // made at the first fetch
  // Fetches under way by icon URL. Each is owned by its pending libsoup call, which frees
  // it when it ends (also after this object is gone).
  std::map<std::string, Fetch*, std::less<>> fetches_;
  bool reported_cache_failure_ = false;
};

}  // namespace nimbra::gtk
