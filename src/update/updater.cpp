/*
 * Implements an update in two separate steps over one validated set of endpoint, key and
 * environment. create refuses unusable settings, so the other methods can rely on an HTTP client
 * and a program lookup being there. check fetches the manifest into memory and turns a higher
 * version into an OfferedUpdate. download_and_install takes that offer, streams the package into a
 * staged file, verifies the file as stored and replaces the program as its last act. Both
 * transfers enforce their size limit while data arrives.
 */
#include "update/updater.h"

#include "update/endpoint_placeholders.h"
#include "update/running_program.h"
#include "update/semantic_version.h"
#include "update/staged_package.h"
#include "update/update_manifest.h"
#include "url/url.h"

namespace nimbra {
namespace {

constexpr std::chrono::seconds kManifestTimeout{30};
// The literal is split because "E" is a hex digit and would otherwise be read as part of the \x
// escape.
constexpr std::string_view kElfMagic = "\x7F" "ELF";

// The servers as the user is told about them: the one that answers the manifest and the
// one the package comes from (often another host).
constexpr std::string_view kUpdateServer = "更新服务器";
constexpr std::string_view kDownloadServer = "下载服务器";

// The user-facing texts for one kind of address, so that https_url can serve both the endpoint and
// the package.
struct AddressTexts {
  std::string_view invalid;
  std::string_view not_https;
};
constexpr AddressTexts kEndpointTexts{"更新地址格式无效", "正式更新地址必须使用 HTTPS"};
constexpr AddressTexts kPackageTexts{"更新包地址无效", "更新包地址必须使用 HTTPS"};

Result<std::string> https_url(std::string_view text, const AddressTexts& texts) {
  const auto url = url::parse(text);
  if (!url) return fail(std::string(texts.invalid));
  if (url->scheme != "https") return fail(std::string(texts.not_https));
  // Callers get the parser's serialisation, so the address requested is the one that was checked.
  return url->href();
}

// What the user is told when `server` gave no complete answer.
std::string network_failure_text(const HttpError& error, std::string_view server_name) {
  const std::string server(server_name);
  switch (error.kind) {
    case HttpFailure::CannotConnect:
      return "无法连接" + server;
    case HttpFailure::ConnectTimedOut:
      return "无法连接" + server + "（连接超时）";
    case HttpFailure::TimedOut:
      return server + "响应超时";
    case HttpFailure::UntrustedServer:
      return server + "的安全证书无法验证";
    case HttpFailure::SecureChannel:
      return "无法与" + server + "建立安全连接";
    case HttpFailure::Interrupted:
      return "与" + server + "的连接中断";
    case HttpFailure::InsecureRedirect:
      return server + "转向了不是 HTTPS 的地址";
    case HttpFailure::TooManyRedirects:
      return server + "的重定向次数过多";
    case HttpFailure::TooLarge:
      return server + "发送的内容过大";
    case HttpFailure::Stopped:
      return "与" + server + "的传输已中止";
    case HttpFailure::Other:
      // Leaves the switch for the general text below, the only one that carries the error's own
      // detail.
      break;
  }
  return "与" + server + "通信失败（" + error.detail + "）";
}

// What the user is told when `server` answered `status` instead of `document`.
std::string http_status_text(int status, std::string_view server_name, std::string_view document) {
  const std::string server(server_name);
  const std::string code = "（HTTP " + std::to_string(status) + "）";
  if (status == 404 || status == 410) return server + "上找不到" + std::string(document) + code;
  if (status == 401 || status == 403) return server + "拒绝了访问" + code;
  if (status >= 500 && status <= 599) return server + "暂时无法提供服务" + code;
  return server + "返回了意外的应答" + code;
}

}  // namespace

Status check_update_endpoint(std::string_view endpoint) {
  // Only success or failure matters here; the serialised URL is dropped because the endpoint may
  // still hold placeholders.
  NIMBRA_TRY(https_url(endpoint, kEndpointTexts));
  return {};
}

Result<Updater> Updater::create(std::string endpoint, std::string_view public_key, UpdaterEnvironment environment) {
  NIMBRA_TRY_STATUS(check_update_endpoint(endpoint));
  auto key = parse_minisign_public_key(public_key);
  if (!key) return fail("签名公钥无效");
  if (!environment.http) return fail("缺少网络连接组件");
  if (!environment.program_path) return fail("缺少程序位置");
  // Refuses a version that could not be compared with a manifest's, before any request is made.
  if (!parse_semantic_version(environment.current_version)) {
    return fail("当前版本号“" + environment.current_version + "”无效");
  }
  return Updater(std::move(endpoint), *key, std::move(environment));
}

Updater::Updater(std::string endpoint, MinisignPublicKey key, UpdaterEnvironment environment)
    : endpoint_(std::move(endpoint)), key_(key), environment_(std::move(environment)) {}

Result<std::optional<OfferedUpdate>> Updater::check() const {
  const UpdaterEnvironment& env = environment_;
  // The endpoint is checked again after filling, since the inserted values change the text that
  // create accepted.
  const std::string url = NIMBRA_TRY(
      https_url(fill_endpoint_placeholders(endpoint_, env.current_version, env.target), kEndpointTexts));

  std::string body;
  bool too_large = false;
  HttpRequest request{url, "application/json", kManifestTimeout, kMaxManifestBytes};
  auto status = env.http->get(request, [&](std::string_view piece) {
    // Tested before appending, so body never exceeds the limit; exactly 1 MiB still passes. The
    // flag records why the transfer was stopped, whatever error get reports for it.
    if (body.size() + piece.size() > kMaxManifestBytes) {
      too_large = true;
      return false;
    }
    body.append(piece);
    return true;
  });
  // Comes before the general failure text, which would otherwise describe a stopped transfer
  // instead of the size.
  if (too_large || (!status && status.error().kind == HttpFailure::TooLarge)) {
    return fail("更新信息过大（超过 1 MiB）");
  }
  if (!status) return fail(network_failure_text(status.error(), kUpdateServer));
  // 204 means there is no update, so it must be handled before other non-200 answers become
  // errors.
  if (*status == 204) return std::optional<OfferedUpdate>();
  if (*status != 200) return fail(http_status_text(*status, kUpdateServer, "更新信息"));

  auto manifest = NIMBRA_TRY(parse_update_manifest(body, env.target));
  const auto current = parse_semantic_version(env.current_version);
  if (!current) return fail("当前版本号“" + env.current_version + "”无效");
  // Equal and lower versions both count as no update: a running 0.1.7 ignores an offered 0.1.7 or
  // 0.1.6, so a manifest cannot cause a downgrade.
  if (!(manifest.version > *current)) return std::optional<OfferedUpdate>();
  return std::optional<OfferedUpdate>(OfferedUpdate{std::move(manifest.version_text), std::move(manifest.notes),
                                                    std::move(manifest.pub_date), std::move(manifest.package_url),
                                                    std::move(manifest.signature)});
}

Status Updater::download_and_install(const OfferedUpdate& update) const {
  const UpdaterEnvironment& env = environment_;
  // A signature from another key fails here, before anything is downloaded.
  const auto signature = parse_minisign_signature(update.signature);
  if (!signature) return fail("更新包签名无效（签名格式错误）");
  auto verifier = MinisignVerifier::create(key_, *signature);
  if (!verifier) return fail("更新包签名无效（签名所用的密钥不受信任）");
  // The offer is a plain struct that a caller could fill in, so its address is checked here as
  // well as in the manifest parser.
  const std::string url = NIMBRA_TRY(https_url(update.package_url, kPackageTexts));
  const auto program = NIMBRA_TRY(env.program_path());
  // A program this user may not replace (a system package) fails before the download.
  NIMBRA_TRY_STATUS(check_program_replaceable(program, env.can_write ? env.can_write : process_can_write));

  // Staging beside the program keeps both files in one directory, as a rename cannot cross file
  // systems.
  auto staged = NIMBRA_TRY(StagedPackage::create_beside(program));
  std::optional<std::string> write_error;
  bool too_large = false;
  HttpRequest request{url, "application/octet-stream", std::chrono::seconds{0}, kMaxPackageBytes};
  auto status = env.http->get(request, [&](std::string_view piece) {
    if (staged.size() + piece.size() > kMaxPackageBytes) {
      too_large = true;
      return false;
    }
    // Returning false only stops the transfer, so the disk error's message is kept for use after
    // get returns.
    if (auto written = staged.append(piece); !written) {
      write_error = written.error();
      return false;
    }
    return true;
  });
  // The write error goes first: it is the cause, and the aborted transfer merely its result.
  if (write_error) return fail(*write_error);
  if (too_large || (!status && status.error().kind == HttpFailure::TooLarge)) {
    return fail("更新包过大（超过 512 MiB）");
  }
  if (!status) return fail(network_failure_text(status.error(), kDownloadServer));
  if (*status != 200) return fail(http_status_text(*status, kDownloadServer, "更新包"));

  // Verify what is on disk: exactly these bytes are renamed into place.
  std::string head;
  NIMBRA_TRY_STATUS(staged.read_back([&](std::string_view piece) {
    // Collects the first four bytes even when they are spread over pieces: after a piece of 1
    // byte, the next one adds at most 3.
    if (head.size() < kElfMagic.size()) head.append(piece.substr(0, kElfMagic.size() - head.size()));
    verifier->update(piece);
  }));
  if (!verifier->finish()) return fail("更新包签名无效");
  // Runs after the signature has verified, so the message can call the package signed. A file
  // shorter than four bytes fails too.
  if (env.target.bundle_type == kLinuxExecutableBundle && head != kElfMagic) {
    return fail("已签名的更新包不是 Linux 程序");
  }
  return staged.replace_target();
}

}  // namespace nimbra
