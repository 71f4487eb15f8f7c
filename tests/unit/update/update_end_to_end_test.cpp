// The whole path over real HTTPS: libcurl against a loopback server whose certificate
// authority exists only for this test run.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "loopback_https_server.h"
#include "minisign_test_signer.h"
#include "temp_dir.h"
#include "update/curl_http_client.h"
#include "update/update_commands.h"
#include "test_files.h"

namespace nimbra {
namespace {

using testing::LoopbackHttpsServer;
using testing::TestSigningKey;

const std::string kOldProgram = std::string("\x7F" "ELF", 4) + "nimbra 0.1.7";
const std::string kNewProgram = std::string("\x7F" "ELF", 4) + std::string(300000, 'z') + "nimbra 0.2.0";

using testing::read_file;
using testing::write_file;

class UpdateEndToEndTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A proxy from the environment must not stand between the test and its server.
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    server_ = new LoopbackHttpsServer();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  UpdateEndToEndTest() {
    program_ = program_dir_.path() / "nimbra";
    write_file(program_, kOldProgram);
    std::filesystem::permissions(program_, std::filesystem::perms(0755));

    // Each test serves from its own folder; the endpoint names the target like a real one.
    const std::string test_name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    folder_ = server_->root() / test_name;
    context_.settings = {server_->base_url() + "/" + test_name + "/{{target}}/{{arch}}/{{current_version}}.json",
                         key_.public_key_line()};
    context_.updater.current_version = "0.1.7";
    context_.updater.target = running_update_target();
    context_.updater.http = std::make_shared<CurlHttpClient>(
        CurlHttpClientOptions{"Nimbra/0.1.7 (test)", server_->certificate_authority()});
    context_.updater.program_path = [this]() -> Result<std::filesystem::path> { return program_; };
    context_.restart = [this] { ++restarts_; };
  }

  std::string package_url(const std::string& name) const {
    return server_->base_url() + "/" + folder_.filename().string() + "/" + name;
  }

  // Publishes `package` as version `version`, signed with `signature`.
  void publish(const std::string& version, const std::string& package, const std::string& signature,
               const std::string& url = "") {
    const auto target = running_update_target();
    std::filesystem::create_directories(folder_ / target.os / target.arch);
    write_file(folder_ / "nimbra-package", package);
    Json manifest = Json::object();
    manifest["version"] = version;
    manifest["notes"] = "Signed release";
    manifest["pub_date"] = "2026-02-01T09:30:00Z";
    manifest["platforms"][target.platform_key()]["url"] = url.empty() ? package_url("nimbra-package") : url;
    manifest["platforms"][target.platform_key()]["signature"] = signature;
    write_file(folder_ / target.os / target.arch / "0.1.7.json", manifest.dump());
  }

  size_t files_beside_program() const {
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(program_dir_.path())) ++files;
    return files;
  }

  static LoopbackHttpsServer* server_;
  testing::TempDir program_dir_;
  std::filesystem::path program_;
  std::filesystem::path folder_;
  TestSigningKey key_;
  UpdateCommandContext context_;
  int restarts_ = 0;
};

LoopbackHttpsServer* UpdateEndToEndTest::server_ = nullptr;

TEST_F(UpdateEndToEndTest, TheSameVersionIsTheLatest) {
  publish("0.1.7", kNewProgram, key_.sign(kNewProgram));
  auto check = check_for_updates(context_);
  ASSERT_TRUE(check) << check.error();
  EXPECT_EQ((*check)["available"], false);
  EXPECT_EQ((*check)["message"], "当前已是最新版本");
  EXPECT_EQ(install_update(context_).error(), "当前已是最新版本");
  EXPECT_EQ(read_file(program_), kOldProgram);
}

TEST_F(UpdateEndToEndTest, ANewerSignedVersionInstallsAndRestarts) {
  publish("0.2.0", kNewProgram, key_.sign(kNewProgram));
  auto check = check_for_updates(context_);
  ASSERT_TRUE(check) << check.error();
  EXPECT_EQ(check->dump(),
            R"({"configured":true,"available":true,"currentVersion":"0.1.7","version":"0.2.0",)"
            R"("notes":"Signed release","message":"发现新版本；下载前会再次向你确认"})");
  EXPECT_EQ(restarts_, 0);

  auto install = install_update(context_);
  ASSERT_TRUE(install) << install.error();
  EXPECT_EQ(restarts_, 1);
  EXPECT_EQ(read_file(program_), kNewProgram);
  EXPECT_EQ(std::filesystem::status(program_).permissions(), std::filesystem::perms(0755));
  EXPECT_EQ(files_beside_program(), 1u);
}

TEST_F(UpdateEndToEndTest, ABadSignatureIsRefusedAndTheProgramKept) {
  std::string tampered = kNewProgram;
  tampered[150000] = 'Z';
  publish("0.2.0", tampered, key_.sign(kNewProgram));
  auto install = install_update(context_);
  ASSERT_FALSE(install);
  EXPECT_EQ(install.error(), "签名更新下载或安装失败：更新包签名无效");
  EXPECT_EQ(restarts_, 0);
  EXPECT_EQ(read_file(program_), kOldProgram);
  EXPECT_EQ(files_beside_program(), 1u);
}

TEST_F(UpdateEndToEndTest, PlainHttpIsRefusedEverywhere) {
  // An http endpoint is not even asked.
  const std::string https_endpoint = context_.settings.endpoint;
  context_.settings.endpoint = "http://127.0.0.1:9/latest.json";
  EXPECT_EQ(check_for_updates(context_).error(), "正式更新地址必须使用 HTTPS");
  EXPECT_EQ(install_update(context_).error(), "正式更新地址必须使用 HTTPS");

  // Nor is an http package address in the manifest accepted.
  context_.settings.endpoint = https_endpoint;
  publish("0.2.0", kNewProgram, key_.sign(kNewProgram), "http://127.0.0.1:9/nimbra-package");
  EXPECT_EQ(check_for_updates(context_).error(), "检查更新失败：更新包地址必须使用 HTTPS");

  // Nor a redirect from https to http.
  publish("0.2.0", kNewProgram, key_.sign(kNewProgram),
          server_->base_url() + "/redirect?to=http://127.0.0.1:9/nimbra-package");
  auto install = install_update(context_);
  EXPECT_EQ(install.error(), "签名更新下载或安装失败：下载服务器转向了不是 HTTPS 的地址");
  EXPECT_EQ(restarts_, 0);
  EXPECT_EQ(read_file(program_), kOldProgram);
}

TEST_F(UpdateEndToEndTest, AServerTheSystemDoesNotTrustIsRefused) {
  publish("0.2.0", kNewProgram, key_.sign(kNewProgram));
  context_.updater.http = std::make_shared<CurlHttpClient>(CurlHttpClientOptions{"Nimbra/0.1.7 (test)", std::nullopt});
  EXPECT_EQ(check_for_updates(context_).error(), "检查更新失败：更新服务器的安全证书无法验证");
}

TEST_F(UpdateEndToEndTest, AMissingManifestIsACheckFailure) {
  auto check = check_for_updates(context_);
  ASSERT_FALSE(check);
  EXPECT_EQ(check.error(), "检查更新失败：更新服务器上找不到更新信息（HTTP 404）");
}

TEST_F(UpdateEndToEndTest, ARefusedConnectionCannotReachTheServer) {
  // A bound socket that does not listen: connecting to its port is refused.
  const int socket_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(socket_fd, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::getsockname(socket_fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  context_.settings.endpoint = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/latest.json";
  EXPECT_EQ(check_for_updates(context_).error(), "检查更新失败：无法连接更新服务器");
  ::close(socket_fd);
}

}  // namespace
}  // namespace nimbra
