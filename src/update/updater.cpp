#include "update/updater.h"

#include "update/endpoint_placeholders.h"
#include "update/semantic_version.h"
#include "update/staged_package.h"
#include "update/update_manifest.h"
#include "url/url.h"

namespace nimbra {
namespace {

constexpr std::chrono::seconds kManifestTimeout{30};
constexpr std::string_view kElfMagic = "\x7F" "ELF";

Result<std::string> https_url(std::string_view text, std::string_view what) {
  const auto url = url::parse(text);
  if (!url) return fail(std::string(what) + " is not a valid URL");
  if (url->scheme != "https") return fail(std::string(what) + " must use https");
  return url->href();
}

std::string status_text(int status) { return "HTTP " + std::to_string(status); }

}  // namespace

Status check_update_endpoint(std::string_view endpoint) {
  NIMBRA_TRY(https_url(endpoint, "the endpoint"));
  return {};
}

Result<Updater> Updater::create(std::string endpoint, std::string_view public_key, UpdaterEnvironment environment) {
  NIMBRA_TRY_STATUS(check_update_endpoint(endpoint));
  auto key = NIMBRA_TRY(parse_minisign_public_key(public_key));
  if (!environment.http) return fail("no HTTP client");
  if (!environment.program_path) return fail("no program location");
  NIMBRA_TRY(parse_semantic_version(environment.current_version));
  return Updater(std::move(endpoint), key, std::move(environment));
}

Updater::Updater(std::string endpoint, MinisignPublicKey key, UpdaterEnvironment environment)
    : endpoint_(std::move(endpoint)), key_(key), environment_(std::move(environment)) {}

Result<std::optional<OfferedUpdate>> Updater::check() const {
  const UpdaterEnvironment& env = environment_;
  const std::string url = NIMBRA_TRY(
      https_url(fill_endpoint_placeholders(endpoint_, env.current_version, env.target), "the endpoint"));

  std::string body;
  bool too_large = false;
  HttpRequest request{url, "application/json", kManifestTimeout, kMaxManifestBytes};
  auto status = env.http->get(request, [&](std::string_view piece) {
    if (body.size() + piece.size() > kMaxManifestBytes) {
      too_large = true;
      return false;
    }
    body.append(piece);
    return true;
  });
  if (too_large) return fail("the manifest is larger than 1 MiB");
  if (!status) return fail(status.error());
  if (*status == 204) return std::optional<OfferedUpdate>();
  if (*status != 200) return fail("the update source answered " + status_text(*status));

  auto manifest = NIMBRA_TRY(parse_update_manifest(body, env.target));
  const auto current = NIMBRA_TRY(parse_semantic_version(env.current_version));
  if (!(manifest.version > current)) return std::optional<OfferedUpdate>();
  return std::optional<OfferedUpdate>(OfferedUpdate{std::move(manifest.version_text), std::move(manifest.notes),
                                                    std::move(manifest.pub_date), std::move(manifest.package_url),
                                                    std::move(manifest.signature)});
}

Status Updater::download_and_install(const OfferedUpdate& update) const {
  const UpdaterEnvironment& env = environment_;
  // A signature from another key fails here, before anything is downloaded.
  const auto signature = NIMBRA_TRY(parse_minisign_signature(update.signature));
  auto verifier = NIMBRA_TRY(MinisignVerifier::create(key_, signature));
  const std::string url = NIMBRA_TRY(https_url(update.package_url, "the package address"));
  const auto program = NIMBRA_TRY(env.program_path());

  auto staged = NIMBRA_TRY(StagedPackage::create_beside(program));
  std::optional<std::string> write_error;
  bool too_large = false;
  HttpRequest request{url, "application/octet-stream", std::chrono::seconds{0}, kMaxPackageBytes};
  auto status = env.http->get(request, [&](std::string_view piece) {
    if (staged.size() + piece.size() > kMaxPackageBytes) {
      too_large = true;
      return false;
    }
    if (auto written = staged.append(piece); !written) {
      write_error = written.error();
      return false;
    }
    return true;
  });
  if (write_error) return fail(*write_error);
  if (too_large) return fail("the package is larger than 512 MiB");
  if (!status) return fail(status.error());
  if (*status != 200) return fail("the package download answered " + status_text(*status));

  // Verify what is on disk: exactly these bytes are renamed into place.
  std::string head;
  NIMBRA_TRY_STATUS(staged.read_back([&](std::string_view piece) {
    if (head.size() < kElfMagic.size()) head.append(piece.substr(0, kElfMagic.size() - head.size()));
    verifier.update(piece);
  }));
  NIMBRA_TRY_STATUS(verifier.finish());
  if (env.target.bundle_type == kLinuxExecutableBundle && head != kElfMagic) {
    return fail("the signed package is not a Linux program");
  }
  return staged.replace_target();
}

}  // namespace nimbra
