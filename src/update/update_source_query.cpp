/*
 * Runs the updater's create and check in turn and prefixes each error with the stage that failed.
 */
#include "update/update_source_query.h"

namespace nimbra {

Result<std::optional<PendingUpdate>> query_update_source(const UpdateSource& source,
                                                         const UpdaterEnvironment& environment) {
  // Updater::create tests the endpoint too; testing it first gives an endpoint error its own
  // prefix.
  if (auto endpoint = check_update_endpoint(source.endpoint); !endpoint) {
    return fail("更新地址配置失败：" + endpoint.error());
  }
  auto updater = Updater::create(source.endpoint, source.public_key, environment);
  if (!updater) return fail("更新检查初始化失败：" + updater.error());
  auto offer = updater->check();
  if (!offer) return fail("检查更新失败：" + offer.error());
  if (!*offer) return std::optional<PendingUpdate>();
  return std::optional<PendingUpdate>(PendingUpdate{std::move(*updater), std::move(**offer)});
}

}  // namespace nimbra
