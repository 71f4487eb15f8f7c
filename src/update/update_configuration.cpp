/*
 * Supplies the compiled-in update settings and turns them into a checked update source. There are
 * three outcomes: no source when both values are blank, an error when they are incomplete or
 * unusable, or a source.
 */
#include "update/update_configuration.h"

#include "url/url.h"

#ifndef NIMBRA_UPDATE_ENDPOINT
#define NIMBRA_UPDATE_ENDPOINT ""
#endif
#ifndef NIMBRA_UPDATE_PUBKEY
#define NIMBRA_UPDATE_PUBKEY ""
#endif
#ifndef NIMBRA_PACKAGED
#define NIMBRA_PACKAGED 0
#endif

namespace nimbra {
namespace {

constexpr std::string_view kIncomplete = "更新配置不完整：必须同时提供更新地址和签名公钥";
constexpr std::string_view kInvalidEndpoint = "更新地址格式无效";
constexpr std::string_view kEndpointNotHttps = "正式更新地址必须使用 HTTPS";

std::string_view trim_white_space(std::string_view text) {
  constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
  const auto first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kWhiteSpace);
  return text.substr(first, last - first + 1);
}

}  // namespace

UpdateBuildSettings built_in_update_settings() {
  return {NIMBRA_UPDATE_ENDPOINT, NIMBRA_UPDATE_PUBKEY, NIMBRA_PACKAGED != 0};
}

Result<std::optional<UpdateSource>> update_configuration(const UpdateBuildSettings& settings) {
  const std::string_view endpoint = trim_white_space(settings.endpoint);
  const std::string_view key = trim_white_space(settings.public_key);
  // Both blank is a valid state, not an error, so it must be tested before the next line, which
  // would otherwise report it as incomplete.
  if (endpoint.empty() && key.empty()) return std::optional<UpdateSource>();
  if (endpoint.empty() || key.empty()) return fail(std::string(kIncomplete));
  const auto url = url::parse(endpoint);
  if (!url) return fail(std::string(kInvalidEndpoint));
  if (url->scheme != "https") return fail(std::string(kEndpointNotHttps));
  // The parsed URL serves only for the checks. The source keeps the trimmed original text, with
  // any placeholders as they were written.
  return std::optional<UpdateSource>(UpdateSource{std::string(endpoint), std::string(key)});
}

}  // namespace nimbra
