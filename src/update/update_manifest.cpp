/*
 * Parses a manifest strictly and stops at the first defect, whose message goes back to the caller.
 * The version, notes and date come from the root object. The package address and signature come
 * from the root too, unless it has "platforms", in which case the target's entry supplies them.
 * The signature only has to be present here, while the address must parse as https.
 */
#include "update/update_manifest.h"


#include "support/json.h"
#include "url/url.h"

namespace nimbra {
namespace {

constexpr std::string_view kInvalid = "更新信息格式无效：";

std::unexpected<std::string> invalid(std::string_view reason) {
  return fail(std::string(kInvalid) + std::string(reason));
}

// A missing key and an explicit null both give an empty optional; a value of another type, such as
// a number, is an error.
Result<std::optional<std::string>> optional_text(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::optional<std::string>();
  if (!found->is_string()) return invalid(std::string("“") + key + "”不是文本");
  return std::optional<std::string>(found->get<std::string>());
}

// `where` names the object the text belongs in ("" for the manifest itself).
Result<std::string> required_text(const Json& object, const char* key, std::string_view where) {
  const auto found = object.find(key);
  // The type test must come before get_ref, which needs a string. An empty string counts as
  // missing.
  if (found == object.end() || !found->is_string() || found->get_ref<const std::string&>().empty()) {
    return invalid(std::string(where) + "缺少“" + key + "”");
  }
  return found->get<std::string>();
}

bool digits_at(std::string_view text, size_t at, size_t count) {
  if (at + count > text.size()) return false;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// RFC 3339 date and time, as "2025-01-31T12:00:00Z" or with fractions and an offset.
bool is_rfc3339(std::string_view text) {
  // The first digits_at is safe on short text, and the size test after it guards the direct
  // indexing. 20 is the shortest form: 19 characters up to the seconds, plus "Z".
  if (!digits_at(text, 0, 4) || text.size() < 20 || text[4] != '-' || !digits_at(text, 5, 2) || text[7] != '-' ||
      !digits_at(text, 8, 2) || (text[10] != 'T' && text[10] != 't' && text[10] != ' ') || !digits_at(text, 11, 2) ||
      text[13] != ':' || !digits_at(text, 14, 2) || text[16] != ':' || !digits_at(text, 17, 2)) {
    return false;
  }
  size_t at = 19;
  if (text[at] == '.') {
    const size_t start = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    // A point needs at least one digit after it: "12:00:00.Z" fails.
    if (at == start) return false;
  }
  const std::string_view zone = text.substr(at);
  if (zone == "Z" || zone == "z") return true;
  return zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && digits_at(zone, 1, 2) && zone[3] == ':' &&
         digits_at(zone, 4, 2);
}

}  // namespace

Result<UpdateManifest> parse_update_manifest(std::string_view text, const UpdateTarget& target) {
  auto document = parse_json_strict(text);
  if (!document) return invalid("不是有效的 JSON");
  if (!document->is_object()) return invalid("不是 JSON 对象");
  const Json& root = *document;

  UpdateManifest manifest;
  manifest.version_text = NIMBRA_TRY(required_text(root, "version", ""));
  auto version = parse_semantic_version(manifest.version_text);
  if (!version) return invalid("版本号“" + manifest.version_text + "”不是语义化版本号");
  manifest.version = std::move(*version);
  manifest.notes = NIMBRA_TRY(optional_text(root, "notes"));
  manifest.pub_date = NIMBRA_TRY(optional_text(root, "pub_date"));
  if (manifest.pub_date && !is_rfc3339(*manifest.pub_date)) {
    return invalid("“pub_date”不是 RFC 3339 日期时间");
  }

  const Json* package = &root;
  std::string where;
  // Once "platforms" is present it alone decides: package fields at the root are no longer read.
  if (const auto platforms = root.find("platforms"); platforms != root.end()) {
    if (!platforms->is_object()) return invalid("“platforms”不是对象");
    const std::string key = target.platform_key();
    const auto entry = platforms->find(key);
    // No "invalid format" prefix here: the document's shape is accepted, it just offers nothing
    // for this target.
    if (entry == platforms->end()) return fail("更新服务器没有提供适用于 " + key + " 的更新包");
    if (!entry->is_object()) return invalid(key + " 的条目不是对象");
    package = &*entry;
    where = key + " 的条目";
  }
  manifest.package_url = NIMBRA_TRY(required_text(*package, "url", where));
  manifest.signature = NIMBRA_TRY(required_text(*package, "signature", where));

  const auto url = url::parse(manifest.package_url);
  if (!url) return invalid("更新包地址无效");
  if (url->scheme != "https") return fail("更新包地址必须使用 HTTPS");
  // Keeps the serialised form of the address that was checked, not the manifest's spelling.
  manifest.package_url = url->href();
  return manifest;
}

}  // namespace nimbra
