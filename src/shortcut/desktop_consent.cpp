/*
 * Keeps the user's leave in step between the running shortcut service and a small JSON file. At
 * start-up it goes from the file to the service; a later change goes to the service first and to
 * the file second, so a failed write can be undone in the service. Both paths first ask the
 * service whether it takes leave at all.
 */
#include "shortcut/desktop_consent.h"

#include "support/atomic_file.h"
#include "support/diagnostics.h"
#include "support/regular_file.h"

namespace nimbra {
namespace {

constexpr std::string_view kNoDirectoryMessage = "无法保存快捷键授权：数据目录不可用";

}  // namespace

bool read_desktop_consent(const std::filesystem::path& directory) {
  std::optional<std::string> text = read_regular_file(directory / kDesktopConsentFileName);
  if (!text) return false;
  Result<Json> document = parse_json_strict(*text);
  // Exactly one member is accepted: {"allowed":true,"x":1} gives no leave.
  if (!document || !document->is_object() || document->size() != 1) return false;
  auto allowed = document->find("allowed");
  return allowed != document->end() && allowed->is_boolean() && allowed->get<bool>();
}

void apply_stored_desktop_consent(GlobalShortcutService& service, const std::filesystem::path& directory) {
  // A stored false is not passed on: the service keeps the state it has.
  if (!service.desktop_consent() || !read_desktop_consent(directory)) return;
  if (Status given = service.set_desktop_consent(true); !given) {
    report_diagnostic("DESKTOP_SHORTCUT_CONSENT_ERROR", given.error());
  }
}

Status set_desktop_consent(GlobalShortcutService& service, const std::filesystem::path& directory,
                           bool allowed) {
  // Read before the change, because this is the value to go back to when the write fails.
  const std::optional<bool> before = service.desktop_consent();
  if (!before) return fail(std::string(kDesktopConsentNotOfferedMessage));
  NIMBRA_TRY_STATUS(service.set_desktop_consent(allowed));
  Json document = Json::object();
  document["allowed"] = allowed;
  Status saved = write_file_atomically(directory / kDesktopConsentFileName, *to_compact_json(document),
                                       kNoDirectoryMessage);
  if (!saved) {
    // The caller gets the write's error; a failed step back only reaches the diagnostics.
    if (Status back = service.set_desktop_consent(*before); !back) {
      report_diagnostic("DESKTOP_SHORTCUT_CONSENT_ERROR", back.error());
    }
    return saved;
  }
  return {};
}

Json shortcut_mechanism_json(const GlobalShortcutService& service) {
  const ShortcutMechanism mechanism = service.mechanism();
  const std::optional<bool> consent = service.desktop_consent();
  Json answer = Json::object();
  answer["mechanism"] = mechanism.name;
  answer["note"] = mechanism.note.empty() ? Json(nullptr) : Json(mechanism.note);
  answer["desktopConsent"] = consent ? Json(*consent) : Json(nullptr);
  return answer;
}

}  // namespace nimbra
