/*
 * Serves launcher icons from a disk cache, going to the network only when the cached record does
 * not settle the request. A request enters through serve(), which answers at once, joins a fetch
 * under way for the same icon, or starts one. A fetch then runs through start_fetch(), sent_cb()
 * and read_cb(), and every outcome, good or bad, ends in finish(), which writes the record,
 * answers the waiting requests and frees the fetch. If the fetcher is destroyed first, the pending
 * callback finds no owner and only frees the fetch.
 */
#include "platform/gtk/gtk_favicon_fetcher.h"

#include <utility>
#include <vector>

#include "platform/favicon_rules.h"
#include "platform/gtk/gtk_scheme_response.h"
#include "support/diagnostics.h"

namespace nimbra::gtk {

namespace {

constexpr const char* kFetcherGoneMessage = "应用正在退出";
// The launcher's first start asks for some twenty icons of as many sites at once.
constexpr int kMostConnections = 24;

// `record` may be null: nothing is known of the icon.
void answer_record(WebKitURISchemeRequest* request, const FaviconRecord* record) {
  if (!record || !record->has_icon()) {
    answer_scheme_not_found(request, kFaviconSecurityPolicy);
    return;
  }
  // g_bytes_new copies, so the body does not depend on the record, which is a local of the caller.
  GBytes* body = g_bytes_new(record->bytes.data(), record->bytes.size());
  answer_scheme_request(request, 200, record->content_type, body, kFaviconSecurityPolicy);
  g_bytes_unref(body);
}

}  // namespace

// The state of one fetch, passed as a raw pointer through the C callbacks. It is deleted in one of
// two ways: by finish() while the owner lives, or by the pending callback once the owner is null.
struct GtkFaviconFetcher::Fetch {
  GtkFaviconFetcher* owner = nullptr;  // null once the fetcher is gone
  std::string icon_url;
  std::optional<FaviconRecord> kept;  // its icon still serves when this attempt fails
  std::vector<GObjectPtr<WebKitURISchemeRequest>> waiting;
  GObjectPtr<GCancellable> cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  GObjectPtr<SoupMessage> message;
  GObjectPtr<GInputStream> body;
  std::vector<char> buffer;
  std::string declared_type;
  guint deadline = 0;
};

GtkFaviconFetcher::GtkFaviconFetcher(std::optional<FaviconCache> cache, WallMillis now)
    : cache_(std::move(cache)), now_(std::move(now)) {}

GtkFaviconFetcher::~GtkFaviconFetcher() {
  for (auto& [url, fetch] : fetches_) {
    fetch->owner = nullptr;
    // The timer holds a raw pointer to the fetch, and the callback that frees an ownerless fetch
    // does not remove it, so it has to go here.
    if (fetch->deadline != 0) g_source_remove(std::exchange(fetch->deadline, 0));
    g_cancellable_cancel(fetch->cancellable.get());
    for (auto& request : fetch->waiting) {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, kFetcherGoneMessage);
      webkit_uri_scheme_request_finish_error(request.get(), error);
      g_error_free(error);
    }
    // The fetch outlives this loop until its callback runs; the request references are dropped
    // now.
    fetch->waiting.clear();
  }
}

void GtkFaviconFetcher::serve(WebKitURISchemeRequest* request, std::string_view query) {
  auto asked = parse_favicon_request(query);
  if (!asked || !cache_) {
    answer_scheme_not_found(request, kFaviconSecurityPolicy);
    return;
  }
  // Looked up before the cache: during a fetch the cache still holds the old record, which could
  // ask for a second fetch of the same icon.
  if (auto under_way = fetches_.find(asked->icon_url); under_way != fetches_.end()) {
    under_way->second->waiting.push_back(GObjectPtr<WebKitURISchemeRequest>::retain(request));
    return;
  }
  std::optional<FaviconRecord> kept = cache_->read(asked->icon_url);
  if (!favicon_needs_fetch(kept.has_value(), kept && kept->failed, kept ? kept->checked_at : 0, now_(), asked->ask)) {
    // A remembered failure without an icon also ends here, as a 404 without any network traffic.
    answer_record(request, kept ? &*kept : nullptr);
    return;
  }
  auto* fetch = new Fetch;
  fetch->owner = this;
  fetch->icon_url = asked->icon_url;
  fetch->kept = std::move(kept);
  fetch->waiting.push_back(GObjectPtr<WebKitURISchemeRequest>::retain(request));
  // In the map before the fetch starts, since finish() may run inside start_fetch() and erase the
  // entry; added afterwards, it would point to a freed fetch.
  fetches_.emplace(fetch->icon_url, fetch);
  // The fetch may already be freed when this returns, so nothing may use it from here on.
  start_fetch(*fetch);
}

SoupSession* GtkFaviconFetcher::session() {
  if (!session_) {
    // No cookie jar, no cache, no credentials: an icon fetch tells a site nothing about
    // the user. The deadline below bounds a whole fetch; this bounds each wait in it.
    session_ = GObjectPtr<SoupSession>::adopt(soup_session_new_with_options(
        "timeout", kFaviconFetchSeconds, "idle-timeout", kFaviconFetchSeconds, "max-conns", kMostConnections,
        "user-agent", "Nimbra", nullptr));
  }
  return session_.get();
}

void GtkFaviconFetcher::start_fetch(Fetch& fetch) {
  fetch.message = GObjectPtr<SoupMessage>::adopt(soup_message_new(SOUP_METHOD_GET, fetch.icon_url.c_str()));
  // libsoup gives null for an address it cannot parse. No timer or call is pending yet, so the
  // fetch ends at once as a failure.
  if (!fetch.message) {
    finish(&fetch, std::nullopt, {});
    return;
  }
  soup_message_headers_replace(soup_message_get_request_headers(fetch.message.get()), "Accept",
                               "image/avif,image/webp,image/png,image/svg+xml,image/*;q=0.8,*/*;q=0.5");
  // Set once and not renewed before the body is read, so sending and reading share one time limit
  // through the same cancellable.
  fetch.deadline = g_timeout_add_seconds(kFaviconFetchSeconds, &GtkFaviconFetcher::deadline_cb, &fetch);
  soup_session_send_async(session(), fetch.message.get(), G_PRIORITY_LOW, fetch.cancellable.get(),
                          &GtkFaviconFetcher::sent_cb, &fetch);
}

gboolean GtkFaviconFetcher::deadline_cb(gpointer fetch_ptr) {
  auto* fetch = static_cast<Fetch*>(fetch_ptr);
  // Returning G_SOURCE_REMOVE destroys the source; with the id cleared, finish() does not remove
  // it a second time.
  fetch->deadline = 0;
  // The pending call ends with an error and finishes the fetch.
  g_cancellable_cancel(fetch->cancellable.get());
  return G_SOURCE_REMOVE;
}

void GtkFaviconFetcher::sent_cb(GObject* source, GAsyncResult* result, gpointer fetch_ptr) {
  auto* fetch = static_cast<Fetch*>(fetch_ptr);
  guarded_callback("favicon_sent", [&] {
    GError* error = nullptr;
    auto body = GObjectPtr<GInputStream>::adopt(soup_session_send_finish(SOUP_SESSION(source), result, &error));
    if (error) g_error_free(error);
    // Checked after the finish call has collected the result, and before anything that needs the
    // fetcher.
    if (!fetch->owner) {
      delete fetch;
      return;
    }
    const guint status = body ? soup_message_get_status(fetch->message.get()) : 0;
    SoupMessageHeaders* headers = soup_message_get_response_headers(fetch->message.get());
    // Only a Content-Length tells the size in advance; a chunked body passes here and is bounded
    // by the buffer instead.
    const bool declared_too_large = body &&
                                    soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
                                    soup_message_headers_get_content_length(headers) > goffset(kFaviconMaxBytes);
    if (!body || !SOUP_STATUS_IS_SUCCESSFUL(status) || declared_too_large) {
      if (body) g_input_stream_close_async(body.get(), G_PRIORITY_LOW, nullptr, nullptr, nullptr);
      fetch->owner->finish(fetch, std::nullopt, {});
      return;
    }
    if (const char* type = soup_message_headers_get_content_type(headers, nullptr)) fetch->declared_type = type;
    // One byte more than an icon may have tells a body that is too large.
    fetch->buffer.resize(kFaviconMaxBytes + 1);
    fetch->body = std::move(body);
    // Ends when the buffer is full or the stream ends, so no more than the limit plus one byte is
    // held in memory.
    g_input_stream_read_all_async(fetch->body.get(), fetch->buffer.data(), fetch->buffer.size(), G_PRIORITY_LOW,
                                  fetch->cancellable.get(), &GtkFaviconFetcher::read_cb, fetch);
  });
}

void GtkFaviconFetcher::read_cb(GObject* source, GAsyncResult* result, gpointer fetch_ptr) {
  auto* fetch = static_cast<Fetch*>(fetch_ptr);
  guarded_callback("favicon_read", [&] {
    GError* error = nullptr;
    gsize count = 0;
    const bool read = g_input_stream_read_all_finish(G_INPUT_STREAM(source), result, &count, &error);
    if (error) g_error_free(error);
    g_input_stream_close_async(G_INPUT_STREAM(source), G_PRIORITY_LOW, nullptr, nullptr, nullptr);
    if (!fetch->owner) {
      delete fetch;
      return;
    }
    // A body that broke off midway counts as a failure; the part received is dropped.
    if (!read) {
      fetch->owner->finish(fetch, std::nullopt, {});
      return;
    }
    // Only the bytes read are taken: a 1200-byte icon gives a string of 1200, not the whole
    // buffer.
    std::string bytes(fetch->buffer.data(), count);
    auto type = favicon_content_type(fetch->declared_type, bytes);
    if (!type) {
      fetch->owner->finish(fetch, std::nullopt, {});
      return;
    }
    fetch->owner->finish(fetch, std::move(*type), std::move(bytes));
  });
}

// No `content_type` means the attempt failed. The cache is present here, because serve() starts no
// fetch without one.
void GtkFaviconFetcher::finish(Fetch* fetch, std::optional<std::string> content_type, std::string bytes) {
  if (fetch->deadline != 0) g_source_remove(std::exchange(fetch->deadline, 0));
  FaviconRecord record;
  record.icon_url = fetch->icon_url;
  record.checked_at = now_();
  if (content_type) {
    record.content_type = std::move(*content_type);
    record.bytes = std::move(bytes);
  } else {
    // Remembered, so the site is not asked again before a day has passed.
    record.failed = true;
    // The old icon is carried into the failed record. If a site answers 500 for an icon already
    // kept, the record has `failed` set and the old bytes, and the waiting requests still get a
    // 200.
    if (fetch->kept && fetch->kept->has_icon()) {
      record.content_type = fetch->kept->content_type;
      record.bytes = fetch->kept->bytes;
    }
  }
  if (auto written = cache_->write(record); !written && !reported_cache_failure_) {
    // Once per run: without the cache every start asks again, which someone should hear.
    reported_cache_failure_ = true;
    report_diagnostic("FAVICON_CACHE_ERROR", "error=" + written.error());
  }
  // Out of the map before answering, so a request from now on goes to the cache instead of joining
  // a list that is about to be freed. The answers come from the record in memory and do not depend
  // on the write having worked.
  fetches_.erase(fetch->icon_url);
  for (auto& request : fetch->waiting) answer_record(request.get(), &record);
  delete fetch;
}

}  // namespace nimbra::gtk
