#include "update/update_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "minisign_test_signer.h"
#include "scripted_http_client.h"
#include "temp_dir.h"
#include "update/update_source_query.h"

namespace nimbra {
namespace {

using testing::ScriptedHttpClient;
using testing::TestSigningKey;

constexpr const char* kEndpoint = "https://updates.example.com/{{target}}-{{arch}}/{{current_version}}";
constexpr const char* kManifestUrl = "https://updates.example.com/linux-x86_64/0.1.7";
constexpr const char* kPackageUrl = "https://dl.example.com/nimbra-0.2.0";

const std::string kOldProgram = std::string("\x7F" "ELF", 4) + "old program";
const std::string kNewProgram = std::string("\x7F" "ELF", 4) + std::string(5000, 'x') + "new program";

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::string manifest(const std::string& version, const std::string& signature,
                     const std::string& package_url = kPackageUrl) {
  Json document = Json::object();
  document["version"] = version;
  document["notes"] = "Smoother dragging";
  document["pub_date"] = "2026-02-01T09:30:00+08:00";
  document["platforms"]["linux-x86_64"]["url"] = package_url;
  document["platforms"]["linux-x86_64"]["signature"] = signature;
  return document.dump();
}

class UpdateCommandsTest : public ::testing::Test {
 protected:
  UpdateCommandsTest() {
    program_ = dir_.path() / "nimbra";
    std::ofstream(program_, std::ios::binary) << kOldProgram;
    std::filesystem::permissions(program_, std::filesystem::perms(0755));

    context_.settings = {kEndpoint, key_.public_key_line()};
    context_.updater.current_version = "0.1.7";
    context_.updater.target = {"linux", "x86_64", "executable"};
    context_.updater.http = http_;
    context_.updater.program_path = [this]() -> Result<std::filesystem::path> { return program_; };
    context_.restart = [this] { ++restarts_; };
  }

  void offer(const std::string& version, const std::string& package, const std::string& signature) {
    http_->answer(kManifestUrl, {200, manifest(version, signature), ""});
    http_->answer(kPackageUrl, {200, package, ""});
  }

  // The program directory holds the program and nothing else (no staged leftovers).
  void expect_program(const std::string& contents) {
    EXPECT_EQ(read_file(program_), contents);
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_.path())) ++files;
    EXPECT_EQ(files, 1u);
  }

  testing::TempDir dir_;
  std::filesystem::path program_;
  TestSigningKey key_;
  std::shared_ptr<ScriptedHttpClient> http_ = std::make_shared<ScriptedHttpClient>();
  UpdateCommandContext context_;
  int restarts_ = 0;
};

TEST_F(UpdateCommandsTest, ADevelopmentBuildNeverAsksTheNetwork) {
  context_.settings = {"", ""};
  auto check = check_for_updates(context_);
  ASSERT_TRUE(check) << check.error();
  EXPECT_EQ(check->dump(),
            R"({"configured":false,"available":false,"currentVersion":"0.1.7","version":null,"notes":null,)"
            R"("message":"当前开发版本尚未配置正式更新源"})");
  auto install = install_update(context_);
  ASSERT_FALSE(install);
  EXPECT_EQ(install.error(), "当前版本尚未配置正式更新源");
  EXPECT_TRUE(http_->requested().empty());
}

TEST_F(UpdateCommandsTest, ConfigurationErrorsEndBothCommandsBeforeAnyRequest) {
  const std::pair<UpdateBuildSettings, std::string> cases[] = {
      {{kEndpoint, ""}, "更新配置不完整：必须同时提供更新地址和签名公钥"},
      {{"", key_.public_key_line()}, "更新配置不完整：必须同时提供更新地址和签名公钥"},
      {{"http://updates.example.com/latest.json", key_.public_key_line()}, "正式更新地址必须使用 HTTPS"},
      {{"updates.example.com", key_.public_key_line()}, "更新地址格式无效"},
  };
  for (const auto& [settings, message] : cases) {
    SCOPED_TRACE(settings.endpoint);
    context_.settings = settings;
    EXPECT_EQ(check_for_updates(context_).error(), message);
    EXPECT_EQ(install_update(context_).error(), message);
  }
  EXPECT_TRUE(http_->requested().empty());
}

TEST_F(UpdateCommandsTest, AVersionThatIsNotNewerIsTheLatest) {
  for (const char* version : {"0.1.7", "0.1.6", "0.1.7-rc.1", "0.1.7+rebuild"}) {
    SCOPED_TRACE(version);
    offer(version, kNewProgram, key_.sign(kNewProgram));
    auto check = check_for_updates(context_);
    ASSERT_TRUE(check) << check.error();
    EXPECT_EQ(check->dump(),
              R"({"configured":true,"available":false,"currentVersion":"0.1.7","version":null,"notes":null,)"
              R"("message":"当前已是最新版本"})");
    EXPECT_EQ(install_update(context_).error(), "当前已是最新版本");
  }
  // A source may also answer 204 No Content.
  http_->answer(kManifestUrl, {204, "", ""});
  EXPECT_EQ((*check_for_updates(context_))["available"], false);
  EXPECT_EQ(install_update(context_).error(), "当前已是最新版本");
  EXPECT_EQ(restarts_, 0);
  expect_program(kOldProgram);
}

TEST_F(UpdateCommandsTest, ANewerVersionIsOfferedWithoutDownloadingIt) {
  offer("0.2.0", kNewProgram, key_.sign(kNewProgram));
  auto check = check_for_updates(context_);
  ASSERT_TRUE(check) << check.error();
  EXPECT_EQ(check->dump(),
            R"({"configured":true,"available":true,"currentVersion":"0.1.7","version":"0.2.0",)"
            R"("notes":"Smoother dragging","message":"发现新版本；下载前会再次向你确认"})");
  EXPECT_EQ(http_->requested(), std::vector<std::string>{kManifestUrl});

  // Notes are optional.
  http_->answer(kManifestUrl, {200, R"({"version":"0.2.0","url":")" + std::string(kPackageUrl) +
                                        R"(","signature":"s"})", ""});
  EXPECT_EQ((*check_for_updates(context_))["notes"], nullptr);
  expect_program(kOldProgram);
}

TEST_F(UpdateCommandsTest, InstallReplacesTheProgramThenRestarts) {
  offer("0.2.0", kNewProgram, key_.sign(kNewProgram));
  auto install = install_update(context_);
  ASSERT_TRUE(install) << install.error();
  EXPECT_EQ(*install, nullptr);
  EXPECT_EQ(restarts_, 1);
  expect_program(kNewProgram);
  EXPECT_EQ(std::filesystem::status(program_).permissions(), std::filesystem::perms(0755));
  // The install asked the source again before downloading.
  EXPECT_EQ(http_->requested(), (std::vector<std::string>{kManifestUrl, kPackageUrl}));
}

TEST_F(UpdateCommandsTest, AFailedInstallLeavesTheProgramAndDoesNotRestart) {
  TestSigningKey other_key;
  std::string tampered = kNewProgram;
  tampered[100] = 'y';
  const std::string prefix = "签名更新下载或安装失败：";
  struct Case {
    const char* name;
    std::string package;
    std::string signature;
    ScriptedHttpClient::Answer package_answer;
    std::string error;
  };
  const Case cases[] = {
      {"tampered package", tampered, key_.sign(kNewProgram), {}, "the package's signature does not verify with the trusted key"},
      {"other key", kNewProgram, other_key.sign(kNewProgram), {},
       "the package was signed with key " + minisign_key_id_text(other_key.key_id()) + ", not with the trusted key " +
           minisign_key_id_text(key_.key_id())},
      {"malformed signature", kNewProgram, "untrusted comment: x\nAAAA\n", {}, "a minisign signature has four lines"},
      {"missing package", kNewProgram, key_.sign(kNewProgram), {404, "not found", ""},
       "the package download answered HTTP 404"},
      {"network", kNewProgram, key_.sign(kNewProgram), {200, "", "Connection reset by peer"}, "Connection reset by peer"},
      {"not a program", "#!/bin/sh\necho hi\n", key_.sign("#!/bin/sh\necho hi\n"), {},
       "the signed package is not a Linux program"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    offer("0.2.0", c.package, c.signature);
    if (c.package_answer.status != 200 || !c.package_answer.error.empty()) http_->answer(kPackageUrl, c.package_answer);
    auto install = install_update(context_);
    ASSERT_FALSE(install);
    EXPECT_EQ(install.error(), prefix + c.error);
    expect_program(kOldProgram);
  }
  EXPECT_EQ(restarts_, 0);
}

TEST_F(UpdateCommandsTest, ASignatureFromAnotherKeyIsRefusedBeforeDownloading) {
  TestSigningKey other_key;
  offer("0.2.0", kNewProgram, other_key.sign(kNewProgram));
  ASSERT_FALSE(install_update(context_));
  EXPECT_EQ(http_->requested(), std::vector<std::string>{kManifestUrl});
}

TEST_F(UpdateCommandsTest, AProgramThatCannotBeFoundFailsTheInstall) {
  offer("0.2.0", kNewProgram, key_.sign(kNewProgram));
  context_.updater.program_path = []() -> Result<std::filesystem::path> { return fail("no /proc"); };
  EXPECT_EQ(install_update(context_).error(), "签名更新下载或安装失败：no /proc");
  EXPECT_EQ(restarts_, 0);
}

TEST_F(UpdateCommandsTest, SourceFailuresAreCheckFailures) {
  struct Case {
    ScriptedHttpClient::Answer answer;
    std::string error;
  };
  const Case cases[] = {
      {{500, "oops", ""}, "检查更新失败：the update source answered HTTP 500"},
      {{0, "", "SSL certificate problem: unable to get local issuer certificate"},
       "检查更新失败：SSL certificate problem: unable to get local issuer certificate"},
      {{200, "<html>", ""}, "检查更新失败：the manifest is not valid JSON"},
      {{200, manifest("0.2.0", "s", "http://dl.example.com/nimbra"), ""},
       "检查更新失败：the package address must use https"},
      {{200, std::string(kMaxManifestBytes + 1, ' '), ""}, "检查更新失败：the manifest is larger than 1 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    http_->answer(kManifestUrl, c.answer);
    auto check = check_for_updates(context_);
    ASSERT_FALSE(check);
    EXPECT_TRUE(check.error().starts_with(c.error)) << check.error();
    auto install = install_update(context_);
    ASSERT_FALSE(install);
    EXPECT_TRUE(install.error().starts_with(c.error)) << install.error();
  }
  expect_program(kOldProgram);
}

TEST_F(UpdateCommandsTest, AKeyThatIsNotAMinisignKeyFailsTheSetUp) {
  context_.settings.public_key = "not-a-key";
  EXPECT_EQ(check_for_updates(context_).error(), "更新检查初始化失败：the public key is not a minisign public key");
  EXPECT_EQ(install_update(context_).error(), "更新检查初始化失败：the public key is not a minisign public key");
  EXPECT_TRUE(http_->requested().empty());
}

TEST_F(UpdateCommandsTest, AnEndpointTheUpdaterCannotUseFailsItsConfiguration) {
  // update_configuration refuses such an endpoint first; the query checks it on its own.
  auto query = query_update_source({"http://updates.example.com/latest.json", key_.public_key_line()},
                                   context_.updater);
  ASSERT_FALSE(query);
  EXPECT_EQ(query.error(), "更新地址配置失败：the endpoint must use https");
}

}  // namespace
}  // namespace nimbra
