/*
 * Keeps yes/no answers per site and permission in one table, and mirrors the ones marked as kept
 * to a JSON file. Loading fills the table with kept answers; lookups then read memory alone.
 * Changes edit the table first and rewrite the whole file from it only when the kept part may be
 * affected. The public operations take the same mutex for their full length, file write included,
 * so `write` relies on its caller holding it.
 */
#include "storage/site_permissions.h"

#include <algorithm>

#include "support/atomic_file.h"
#include "support/json.h"
#include "support/regular_file.h"

namespace nimbra {
namespace {

constexpr uint64_t kVersion = 1;
using KeptTable = std::map<std::pair<std::string, std::string>, bool>;

// {"version":1,"sites":[{"site":"https://a.example","permission":"camera","allow":true}]}
Result<std::string> serialize_site_permissions(const KeptTable& kept) {
  Json sites = Json::array();
  for (const auto& [key, allow] : kept) {
    Json entry = Json::object();
    entry["site"] = key.first;
    entry["permission"] = key.second;
    entry["allow"] = allow;
    sites.push_back(std::move(entry));
  }
  Json document = Json::object();
  document["version"] = kVersion;
  document["sites"] = std::move(sites);
  return to_compact_json(document);
}

// All or nothing: one bad entry fails the whole parse, so `load` starts with an empty table rather
// than part of the file.
Result<KeptTable> parse_site_permissions(std::string_view text) {
  const Json document = NIMBRA_TRY(parse_json_strict(text));
  if (!document.is_object()) return fail("not an object");
  auto version = document.find("version");
  if (version == document.end() || json_u64(*version) != kVersion) return fail("unknown version");
  auto sites = document.find("sites");
  if (sites == document.end() || !sites->is_array()) return fail("sites is not an array");
  KeptTable kept;
  for (const Json& entry : *sites) {
    if (!entry.is_object()) return fail("an entry is not an object");
    auto site = entry.find("site");
    auto permission = entry.find("permission");
    auto allow = entry.find("allow");
    if (site == entry.end() || !site->is_string() || permission == entry.end() || !permission->is_string() ||
        allow == entry.end() || !allow->is_boolean()) {
      return fail("an entry lacks site, permission or allow");
    }
    // Assignment through the key means that when a site and permission pair appears twice, the
    // later entry wins.
    kept[{site->get<std::string>(), permission->get<std::string>()}] = allow->get<bool>();
  }
  return kept;
}

}  // namespace

std::unique_ptr<SitePermissions> SitePermissions::load(const std::filesystem::path& data_directory) {
  std::filesystem::path path = data_directory / kSitePermissionsFileName;
  Table table;
  if (auto text = read_regular_file(path)) {
    if (auto kept = parse_site_permissions(*text)) {
      for (const auto& [key, allow] : *kept) table[key] = Answer{allow, true};
    }
  }
  // The constructor is private, so `std::make_unique` could not call it.
  return std::unique_ptr<SitePermissions>(new SitePermissions(std::move(path), std::move(table)));
}

SitePermissions::SitePermissions(std::filesystem::path path, Table table)
    : path_(std::move(path)), table_(std::move(table)) {}

std::optional<bool> SitePermissions::answer_for(std::string_view site, std::string_view permission) const {
  std::lock_guard lock(mutex_);
  auto it = table_.find(Key{std::string(site), std::string(permission)});
  if (it == table_.end()) return std::nullopt;
  return it->second.allow;
}

Status SitePermissions::remember(const std::string& site, const std::string& permission, bool allow, bool keep) {
  std::lock_guard lock(mutex_);
  // A pair not seen before is created here with `kept` false, so `was_kept` is false for it.
  Answer& answer = table_[Key{site, permission}];
  const bool was_kept = answer.kept;
  answer = Answer{allow, keep};
  // A run-only answer skips the disk unless it replaces a kept one; then the file must be
  // rewritten, because it still lists the earlier answer.
  if (!keep && !was_kept) return {};
  Status written = write(table_);
  // A kept answer that could not be written holds for this run only.
  if (!written) table_[Key{site, permission}].kept = false;
  return written;
}

Status SitePermissions::forget_all() {
  std::lock_guard lock(mutex_);
  // Must be read before `clear`, which drops the flags.
  const bool any_kept = std::any_of(table_.begin(), table_.end(), [](const auto& item) { return item.second.kept; });
  table_.clear();
  // An existing file is rewritten even when no kept answer was loaded, so a malformed one is
  // replaced by an empty list too.
  if (!any_kept && !std::filesystem::exists(path_)) return {};
  return write(table_);
}

Status SitePermissions::write(const Table& table) const {
  KeptTable kept;
  for (const auto& [key, answer] : table) {
    if (answer.kept) kept[key] = answer.allow;
  }
  std::string bytes = NIMBRA_TRY(serialize_site_permissions(kept));
  return write_file_atomically(path_, bytes, kSitePermissionsDirectoryInvalidMessage);
}

}  // namespace nimbra
