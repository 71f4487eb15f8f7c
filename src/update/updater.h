#pragma once
// The updater: asks one endpoint for a manifest, decides whether it offers a newer
// version, and downloads, verifies and installs the package. Nothing is installed unless
// its minisign signature verifies with the build's public key.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.h"
#include "update/http_client.h"
#include "update/minisign.h"
#include "update/update_target.h"

namespace nimbra {

// What an updater works with besides its endpoint and key.
struct UpdaterEnvironment {
  std::string current_version;  // the running version, "0.1.7"
  UpdateTarget target;
  std::shared_ptr<HttpClient> http;
  // The program file a package replaces, looked up when a package is installed.
  std::function<Result<std::filesystem::path>()> program_path;
  // Whether this process may write a path; empty for the real check (process_can_write).
  std::function<bool(const std::filesystem::path&)> can_write;
};

// A newer version the source offers, with what it takes to fetch and check it.
struct OfferedUpdate {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string package_url;
  std::string signature;
};

// Limits of what the source may send.
inline constexpr uint64_t kMaxManifestBytes = 1 << 20;
inline constexpr uint64_t kMaxPackageBytes = uint64_t{512} << 20;

// The endpoint an updater may use: a valid https URL (placeholders allowed).
Status check_update_endpoint(std::string_view endpoint);

class Updater {
 public:
  // Fails when the endpoint is unusable, the public key is not a minisign key or the
  // environment lacks a part.
  static Result<Updater> create(std::string endpoint, std::string_view public_key, UpdaterEnvironment environment);

  // Nothing when the source has no newer version (its manifest's version is not above
  // the running one, or it answers 204 No Content).
  Result<std::optional<OfferedUpdate>> check() const;

  // Downloads the package beside the program, verifies its signature over the bytes as
  // stored, and only then renames it over the program. A program this user may not
  // replace fails before the download. Any failure leaves the program as it was.
  Status download_and_install(const OfferedUpdate& update) const;

 private:
  Updater(std::string endpoint, MinisignPublicKey key, UpdaterEnvironment environment);

  std::string endpoint_;
  MinisignPublicKey key_;
  UpdaterEnvironment environment_;
};

}  // namespace nimbra
