/*
 * Fills one context struct with the compiled-in settings, an HTTP client and details of the
 * running program.
 */
#include "update/default_update_context.h"

#include "update/curl_http_client.h"
#include "update/running_program.h"

namespace nimbra {

UpdateCommandContext default_update_context(std::string current_version, std::function<void()> restart) {
  UpdateCommandContext context;
  context.settings = built_in_update_settings();
  context.updater.target = running_update_target();
  // The client's text needs both the target set above and current_version, so this must stay
  // before the move two statements below.
  context.updater.http = std::make_shared<CurlHttpClient>(CurlHttpClientOptions{
      "Nimbra/" + current_version + " (" + context.updater.target.platform_key() + ")", std::nullopt});
  context.updater.current_version = std::move(current_version);
  context.updater.program_path = running_program_path;
  context.restart = std::move(restart);
  return context;
}

}  // namespace nimbra
