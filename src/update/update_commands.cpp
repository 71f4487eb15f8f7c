/*
 * Implements the check and install commands over the same steps: refuse packaged builds, read the
 * configuration, then query the source. Checking reports a missing source or no newer version as
 * an ordinary result, while installing treats both as errors. Failures in the configuration or the
 * query reach the caller in both.
 */
#include "update/update_commands.h"

#include "update/update_source_query.h"

namespace nimbra {
namespace {

// A packaged program is updated with the rest of the system; it never contacts an update
// server of its own, whatever the build configured.
constexpr std::string_view kPackagedCheck = "当前版本由系统软件包安装，新版本会随系统更新提供";
constexpr std::string_view kPackagedInstall = "当前版本由系统软件包安装，请通过系统的软件包管理器更新";

// offer may be null, meaning no update; version and notes are then JSON null. Notes are also null
// when an offer carries none, so every key is present in each answer.
Json check_result(bool configured, const std::string& current_version, const OfferedUpdate* offer,
                  std::string_view message) {
  Json result = Json::object();
  result["configured"] = configured;
  result["available"] = offer != nullptr;
  result["currentVersion"] = current_version;
  result["version"] = offer ? Json(offer->version) : Json(nullptr);
  result["notes"] = offer && offer->notes ? Json(*offer->notes) : Json(nullptr);
  result["message"] = message;
  return result;
}

}  // namespace

Result<Json> check_for_updates(const UpdateCommandContext& context) {
  const std::string& current_version = context.updater.current_version;
  if (context.settings.packaged) return check_result(false, current_version, nullptr, kPackagedCheck);
  const auto source = NIMBRA_TRY(update_configuration(context.settings));
  if (!source) return check_result(false, current_version, nullptr, "当前开发版本尚未配置正式更新源");
  const auto pending = NIMBRA_TRY(query_update_source(*source, context.updater));
  if (!pending) return check_result(true, current_version, nullptr, "当前已是最新版本");
  return check_result(true, current_version, &pending->offer, "发现新版本；下载前会再次向你确认");
}

Result<Json> install_update(const UpdateCommandContext& context) {
  if (context.settings.packaged) return fail(std::string(kPackagedInstall));
  const auto source = NIMBRA_TRY(update_configuration(context.settings));
  if (!source) return fail("当前版本尚未配置正式更新源");
  const auto pending = NIMBRA_TRY(query_update_source(*source, context.updater));
  if (!pending) return fail("当前已是最新版本");
  // The offer goes back to the updater that came with it in the same query result. A failure
  // returns here, so restart is reached only after a successful install.
  if (auto installed = pending->updater.download_and_install(pending->offer); !installed) {
    return fail("签名更新下载或安装失败：" + installed.error());
  }
  // Calling an empty std::function throws, so a context without a restart skips this step.
  if (context.restart) context.restart();
  return Json(nullptr);
}

}  // namespace nimbra
