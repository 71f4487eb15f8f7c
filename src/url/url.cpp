/*
 * Turns a parsed record back into text, whole or by component, and supplies the scheme tables that
 * the parser also uses. The stored parts are already encoded, so the functions here only join them
 * with delimiters. Both the full serialisation and the origin build on the same host and port
 * text.
 */
#include "url/url.h"

namespace nimbra::url {

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

std::optional<uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool Url::is_special() const { return is_special_scheme(scheme); }

bool Url::has_opaque_path() const { return std::holds_alternative<std::string>(path); }

bool Url::has_credentials() const { return !username.empty() || !password.empty(); }

// An absent query differs from an empty one: a present but empty query still writes "?", and a
// fragment likewise "#", while search() and hash() return "" for both.
std::string Url::serialize(bool exclude_fragment) const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (has_credentials()) {
      out += username;
      // The colon appears only with a password, so a lone username gives "u@" and a lone password
      // ":p@".
      if (!password.empty()) out += ":" + password;
      out += "@";
    }
    out += host_and_port();
  } else if (!has_opaque_path()) {
    // "web+demo:/.//not-a-host/": without the "/." the path would read as a host.
    const auto& segments = std::get<std::vector<std::string>>(path);
    if (segments.size() > 1 && segments.front().empty()) out += "/.";
  }
  out += pathname();
  if (query) out += "?" + *query;
  if (fragment && !exclude_fragment) out += "#" + *fragment;
  return out;
}

std::string Url::protocol() const { return scheme + ":"; }

std::string Url::host_and_port() const {
  if (!host) return "";
  if (!port) return host->text;
  return host->text + ":" + std::to_string(*port);
}

std::string Url::hostname() const { return host ? host->text : ""; }

std::string Url::port_text() const { return port ? std::to_string(*port) : ""; }

std::string Url::pathname() const {
  if (has_opaque_path()) return std::get<std::string>(path);
  std::string out;
  for (const std::string& segment : std::get<std::vector<std::string>>(path)) {
    out += "/" + segment;
  }
  return out;
}

std::string Url::search() const { return query && !query->empty() ? "?" + *query : ""; }

std::string Url::hash() const { return fragment && !fragment->empty() ? "#" + *fragment : ""; }

std::string Url::origin() const {
  if (scheme == "blob") {
    auto inner = parse(pathname());
    if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
    return "null";
  }
  if (is_special() && scheme != "file") return scheme + "://" + host_and_port();
  // file URLs and every other scheme have an opaque origin.
  return "null";
}

}  // namespace nimbra::url
