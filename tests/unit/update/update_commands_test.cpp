/*
 * Runs the check and install commands from start to finish against a scripted server, with real
 * minisign signatures and a real file as the installed program. A test alters the settings, a hook
 * or the scripted answers, then looks at the returned JSON or error, the request log, the restart
 * counter and the program directory. The log shows how far a command got: nothing when
 * configuration stops it, the manifest alone when it is refused before the download, manifest then
 * package for a full install. User messages are compared literally, so a change of wording has to
 * be made here as well.
 */
#include "update/update_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "minisign_test_signer.h"
#include "scripted_http_client.h"
#include "temp_dir.h"
#include "update/update_source_query.h"
#include "test_files.h"

namespace nimbra {
namespace {

using testing::ScriptedHttpClient;
using testing::TestSigningKey;

// With target linux, arch x86_64 and version 0.1.7 the placeholders expand to kManifestUrl. The
// two must change together, because the scripted client fails a request for an unknown URL.
constexpr const char* kEndpoint = "https://updates.example.com/{{target}}-{{arch}}/{{current_version}}";
constexpr const char* kManifestUrl = "https://updates.example.com/linux-x86_64/0.1.7";
constexpr const char* kPackageUrl = "https://dl.example.com/nimbra-0.2.0";

// The first four bytes are the ELF magic, which lets the contents pass as a Linux program, unlike
// the shell script that a later test offers. The old and new texts differ, so reading the file
// shows which one is in place.
const std::string kOldProgram = std::string("\x7F" "ELF", 4) + "old program";
const std::string kNewProgram = std::string("\x7F" "ELF", 4) + std::string(5000, 'x') + "new program";

using testing::read_file;

// Writes the form with one entry per platform; some tests write the flat form with url and
// signature at the top level instead. The signature is taken as given, valid or not.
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
    // The mode is set explicitly so that it does not depend on the umask, and the install test can
    // compare the new file's mode with it.
    std::filesystem::permissions(program_, std::filesystem::perms(0755));

    // The third field is left at its default here; the packaged-build test sets it to true.
    context_.settings = {kEndpoint, key_.public_key_line()};
    context_.updater.current_version = "0.1.7";
    context_.updater.target = {"linux", "x86_64", "executable"};
    context_.updater.http = http_;
    // Reads program_ when called, not when set. Capturing this works because the context is a
    // member of the same fixture.
    context_.updater.program_path = [this]() -> Result<std::filesystem::path> { return program_; };
    // Counts instead of restarting, so a test can tell one restart from none or several.
    context_.restart = [this] { ++restarts_; };
  }

  // Package and signature are separate arguments so that a test can pair a package with a
  // signature made for other bytes or by another key. Earlier answers for both URLs are replaced,
  // but the request log is kept.
  void offer(const std::string& version, const std::string& package, const std::string& signature) {
    http_->answer(kManifestUrl, {200, manifest(version, signature), {}});
    http_->answer(kPackageUrl, {200, package, {}});
  }

  // The program directory holds the program and nothing else (no staged leftovers).
  void expect_program(const std::string& contents) {
    EXPECT_EQ(read_file(program_), contents);
    size_t files = 0;
    // The walk is not recursive, so a leftover folder would count as one more entry just like a
    // leftover file.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_.path())) ++files;
    EXPECT_EQ(files, 1u);
  }

  testing::TempDir dir_;
  std::filesystem::path program_;
  TestSigningKey key_;
  // The context shares this client, so answers scripted after the constructor still reach the
  // commands.
  std::shared_ptr<ScriptedHttpClient> http_ = std::make_shared<ScriptedHttpClient>();
  UpdateCommandContext context_;
  int restarts_ = 0;
};

TEST_F(UpdateCommandsTest, ADevelopmentBuildNeverAsksTheNetwork) {
  context_.settings = {"", ""};
  auto check = check_for_updates(context_);
  ASSERT_TRUE(check) << check.error();
  // The JSON is compared as text, which fixes the order of its fields and requires explicit nulls
  // for a missing version and notes. A check succeeds and reports that no source is set, whereas
  // an install has nothing to do and fails.
  EXPECT_EQ(check->dump(),
            R"({"configured":false,"available":false,"currentVersion":"0.1.7","version":null,"notes":null,)"
            R"("message":"当前开发版本尚未配置正式更新源"})");
  auto install = install_update(context_);
  ASSERT_FALSE(install);
  EXPECT_EQ(install.error(), "当前版本尚未配置正式更新源");
  EXPECT_TRUE(http_->requested().empty());
}

TEST_F(UpdateCommandsTest, APackagedBuildLeavesUpdatesToThePackageManager) {
  // A newer version is on offer, yet a packaged program asks no server and replaces
  // nothing, whatever source its build configured.
  offer("0.2.0", kNewProgram, key_.sign(kNewProgram));
  // The packaged flag wins over the other settings. The last row has an endpoint but no key, which
  // would be a configuration error without the flag.
  const UpdateBuildSettings cases[] = {
      {kEndpoint, key_.public_key_line(), true},
      {"", "", true},
      {kEndpoint, "", true},
  };
  for (const auto& settings : cases) {
    SCOPED_TRACE(settings.endpoint + "|" + settings.public_key);
    context_.settings = settings;
    auto check = check_for_updates(context_);
    ASSERT_TRUE(check) << check.error();
    EXPECT_EQ(check->dump(),
              R"({"configured":false,"available":false,"currentVersion":"0.1.7","version":null,"notes":null,)"
              R"("message":"当前版本由系统软件包安装，新版本会随系统更新提供"})");
    EXPECT_EQ(install_update(context_).error(), "当前版本由系统软件包安装，请通过系统的软件包管理器更新");
  }
  EXPECT_TRUE(http_->requested().empty());
  EXPECT_EQ(restarts_, 0);
  expect_program(kOldProgram);
}

TEST_F(UpdateCommandsTest, ConfigurationErrorsEndBothCommandsBeforeAnyRequest) {
  // The rows cover a missing key, a missing endpoint, an endpoint without TLS and one without a
  // scheme. These messages come back bare, without the prefix that failures of the source get.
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
  // The same version, an older one, a pre-release of the running one, which ranks below it, and a
  // rebuild whose metadata does not count.
  for (const char* version : {"0.1.7", "0.1.6", "0.1.7-rc.1", "0.1.7+rebuild"}) {
    SCOPED_TRACE(version);
    // The package is properly signed, so the version is the one reason left for not installing it.
    offer(version, kNewProgram, key_.sign(kNewProgram));
    auto check = check_for_updates(context_);
    ASSERT_TRUE(check) << check.error();
    EXPECT_EQ(check->dump(),
              R"({"configured":true,"available":false,"currentVersion":"0.1.7","version":null,"notes":null,)"
              R"("message":"当前已是最新版本"})");
    // What the check reports as a successful answer is an error for the install, because there is
    // nothing to put in place.
    EXPECT_EQ(install_update(context_).error(), "当前已是最新版本");
  }
  // A source may also answer 204 No Content.
  http_->answer(kManifestUrl, {204, "", {}});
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
  // The manifest is the sole request, so an offer costs the user no download.
  EXPECT_EQ(http_->requested(), std::vector<std::string>{kManifestUrl});

  // Notes are optional.
  http_->answer(kManifestUrl, {200, R"({"version":"0.2.0","url":")" + std::string(kPackageUrl) +
                                        R"(","signature":"s"})", {}});
  // This manifest has the flat form, and its signature "s" is not minisign text. The check still
  // makes the offer, so a bad signature first matters at install time.
  EXPECT_EQ((*check_for_updates(context_))["notes"], nullptr);
  expect_program(kOldProgram);
}

TEST_F(UpdateCommandsTest, InstallReplacesTheProgramThenRestarts) {
  offer("0.2.0", kNewProgram, key_.sign(kNewProgram));
  auto install = install_update(context_);
  ASSERT_TRUE(install) << install.error();
  // Success carries JSON null; the visible result is the restart and the new file.
  EXPECT_EQ(*install, nullptr);
  EXPECT_EQ(restarts_, 1);
  expect_program(kNewProgram);
  // The replaced file must keep its execute bits, or the restart would have nothing to run.
  EXPECT_EQ(std::filesystem::status(program_).permissions(), std::filesystem::perms(0755));
  // The install asked the source again before downloading.
  EXPECT_EQ(http_->requested(), (std::vector<std::string>{kManifestUrl, kPackageUrl}));
}

TEST_F(UpdateCommandsTest, AFailedInstallLeavesTheProgramAndDoesNotRestart) {
  TestSigningKey other_key;
  std::string tampered = kNewProgram;
  // Offset 100 falls inside the run of 'x', so the tampered package has the same length as the
  // signed one and a size check could not catch it.
  tampered[100] = 'y';
  const std::string prefix = "签名更新下载或安装失败：";
  // package and signature fill the normal offer; package_answer replaces the download's answer
  // when it describes a failure. The error field holds the reason without the common prefix.
  struct Case {
    const char* name;
    std::string package;
    std::string signature;
    ScriptedHttpClient::Answer package_answer;
    std::string error;
  };
  // The last row is signed correctly by the trusted key, so it passes the signature check and is
  // refused for its contents. In the HTTP and network rows the signature is valid as well, which
  // leaves the download as the cause.
  const Case cases[] = {
      {"tampered package", tampered, key_.sign(kNewProgram), {}, "更新包签名无效"},
      {"other key", kNewProgram, other_key.sign(kNewProgram), {}, "更新包签名无效（签名所用的密钥不受信任）"},
      {"malformed signature", kNewProgram, "untrusted comment: x\nAAAA\n", {}, "更新包签名无效（签名格式错误）"},
      {"missing package", kNewProgram, key_.sign(kNewProgram), {404, "not found", {}},
       "下载服务器上找不到更新包（HTTP 404）"},
      {"server fault", kNewProgram, key_.sign(kNewProgram), {503, "", {}}, "下载服务器暂时无法提供服务（HTTP 503）"},
      {"network", kNewProgram, key_.sign(kNewProgram),
       {200, "", HttpError{HttpFailure::Interrupted, "Connection reset by peer"}}, "与下载服务器的连接中断"},
      {"unreachable", kNewProgram, key_.sign(kNewProgram),
       {200, "", HttpError{HttpFailure::CannotConnect, "Could not resolve host"}}, "无法连接下载服务器"},
      {"not a program", "#!/bin/sh\necho hi\n", key_.sign("#!/bin/sh\necho hi\n"), {},
       "已签名的更新包不是 Linux 程序"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    offer("0.2.0", c.package, c.signature);
    // A default answer has status 200 and no error, and here it means that the offer's own package
    // answer stays.
    if (c.package_answer.status != 200 || c.package_answer.error) http_->answer(kPackageUrl, c.package_answer);
    auto install = install_update(context_);
    ASSERT_FALSE(install);
    EXPECT_EQ(install.error(), prefix + c.error);
    // Checked after each case, since the next case relies on the old program still being in place
    // and on no leftovers.
    expect_program(kOldProgram);
  }
  EXPECT_EQ(restarts_, 0);
}

TEST_F(UpdateCommandsTest, ASignatureFromAnotherKeyIsRefusedBeforeDownloading) {
  TestSigningKey other_key;
  offer("0.2.0", kNewProgram, other_key.sign(kNewProgram));
  ASSERT_FALSE(install_update(context_));
  // The key id inside the manifest's signature is enough to refuse, so the package URL is never
  // asked for. The table of failed installs checks the message; this test checks the timing.
  EXPECT_EQ(http_->requested(), std::vector<std::string>{kManifestUrl});
}

TEST_F(UpdateCommandsTest, AProgramThatCannotBeFoundFailsTheInstall) {
  offer("0.2.0", kNewProgram, key_.sign(kNewProgram));
  // The hook's error text reaches the user unchanged behind the install prefix.
  context_.updater.program_path = []() -> Result<std::filesystem::path> { return fail("no /proc"); };
  EXPECT_EQ(install_update(context_).error(), "签名更新下载或安装失败：no /proc");
  EXPECT_EQ(restarts_, 0);
}

TEST_F(UpdateCommandsTest, SourceFailuresAreCheckFailuresInWordsAPersonUnderstands) {
  // The status of 0 is never seen, because the scripted client returns the error before it looks
  // at the body or the status.
  const auto failed = [](HttpFailure kind, std::string detail = "") {
    return ScriptedHttpClient::Answer{0, "", HttpError{kind, std::move(detail)}};
  };
  std::string no_linux_package = manifest("0.2.0", "s");
  // Both names are 12 characters long. The platform key is the one place where the old name
  // occurs, so the manifest stays valid JSON and merely lacks an entry for this system.
  no_linux_package.replace(no_linux_package.find("linux-x86_64"), 12, "darwin-arm64");
  struct Case {
    ScriptedHttpClient::Answer answer;
    std::string error;
  };
  // The rows go from transport failures through HTTP statuses to the manifest's contents. A detail
  // text is shown for CannotConnect in no form, but for Other it is quoted, since there is no
  // better wording. The body of kMaxManifestBytes + 1 spaces is one byte over the limit; the
  // scripted client sets no limit itself, so the updater's own check has to refuse it.
  const Case cases[] = {
      {failed(HttpFailure::CannotConnect, "Could not resolve host"), "无法连接更新服务器"},
      {failed(HttpFailure::ConnectTimedOut), "无法连接更新服务器（连接超时）"},
      {failed(HttpFailure::TimedOut), "更新服务器响应超时"},
      {failed(HttpFailure::UntrustedServer), "更新服务器的安全证书无法验证"},
      {failed(HttpFailure::SecureChannel), "无法与更新服务器建立安全连接"},
      {failed(HttpFailure::Interrupted), "与更新服务器的连接中断"},
      {failed(HttpFailure::InsecureRedirect), "更新服务器转向了不是 HTTPS 的地址"},
      {failed(HttpFailure::TooManyRedirects), "更新服务器的重定向次数过多"},
      {failed(HttpFailure::TooLarge), "更新信息过大（超过 1 MiB）"},
      {failed(HttpFailure::Other, "Unrecognized transfer encoding"), "与更新服务器通信失败（Unrecognized transfer encoding）"},
      {{404, "not found", {}}, "更新服务器上找不到更新信息（HTTP 404）"},
      {{403, "", {}}, "更新服务器拒绝了访问（HTTP 403）"},
      {{500, "oops", {}}, "更新服务器暂时无法提供服务（HTTP 500）"},
      {{302, "", {}}, "更新服务器返回了意外的应答（HTTP 302）"},
      {{200, std::string(kMaxManifestBytes + 1, ' '), {}}, "更新信息过大（超过 1 MiB）"},
      {{200, "<html>", {}}, "更新信息格式无效：不是有效的 JSON"},
      {{200, R"({"version":"soon","url":"https://dl.example.com/n","signature":"s"})", {}},
       "更新信息格式无效：版本号“soon”不是语义化版本号"},
      {{200, manifest("0.2.0", "s", "http://dl.example.com/nimbra"), {}}, "更新包地址必须使用 HTTPS"},
      {{200, no_linux_package, {}}, "更新服务器没有提供适用于 linux-x86_64 的更新包"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    http_->answer(kManifestUrl, c.answer);
    // One prefix, the query's; the detail is the reason alone.
    EXPECT_EQ(check_for_updates(context_).error(), "检查更新失败：" + c.error);
    // An install asks the source first, so it fails with the check's prefix and not with the one
    // for downloads.
    EXPECT_EQ(install_update(context_).error(), "检查更新失败：" + c.error);
  }
  EXPECT_EQ(restarts_, 0);
  expect_program(kOldProgram);
}

TEST_F(UpdateCommandsTest, AProgramThisUserMayNotReplaceIsRefusedBeforeDownloading) {
  // The hint follows both messages, as either refusal may mean that the system's package manager
  // owns the program.
  const std::string hint = "，无法安装更新；若 Nimbra 由系统软件包安装，请通过系统的软件包管理器更新";
  struct Case {
    const char* name;
    std::filesystem::path unwritable;
    std::string error;
  };
  const Case cases[] = {
      {"program file", program_, "当前用户无权修改程序文件 " + program_.string() + hint},
      {"program folder", dir_.path(), "当前用户无权写入程序所在的文件夹 " + dir_.path().string() + hint},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    offer("0.2.0", kNewProgram, key_.sign(kNewProgram));
    // Deciding by path makes the outcome independent of the user who runs the tests, even the
    // superuser. The lambda refers to the current case, so it must not be called after this round
    // of the loop.
    context_.updater.can_write = [&](const std::filesystem::path& path) { return path != c.unwritable; };
    // The log grows from case to case, so the test compares the difference and not the total.
    const size_t requests_before = http_->requested().size();
    EXPECT_EQ(install_update(context_).error(), "签名更新下载或安装失败：" + c.error);
    // Only the manifest was asked for; the package was never fetched.
    EXPECT_EQ(http_->requested().size(), requests_before + 1);
    expect_program(kOldProgram);
  }
  EXPECT_EQ(restarts_, 0);
}

TEST_F(UpdateCommandsTest, ReadOnlyPermissionsOnDiskRefuseTheInstall) {
  // The other permission test replaces the check with a hook; this one depends on the real mode
  // bits, which do not bind root.
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop the superuser";
  struct Case {
    const char* name;
    std::filesystem::path read_only;
    std::string error_start;
  };
  const Case cases[] = {
      {"program file", program_, "签名更新下载或安装失败：当前用户无权修改程序文件 "},
      {"program folder", dir_.path(), "签名更新下载或安装失败：当前用户无权写入程序所在的文件夹 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    offer("0.2.0", kNewProgram, key_.sign(kNewProgram));
    const auto writable = std::filesystem::status(c.read_only).permissions();
    // Mode 0555 takes away writing but keeps reading and searching, so the program can still be
    // found and the missing write permission is what stops the install.
    std::filesystem::permissions(c.read_only, std::filesystem::perms(0555));
    auto install = install_update(context_);
    // Restored before the assertion, because a failed ASSERT leaves the test at once and would
    // leave a read-only folder behind for the cleanup.
    std::filesystem::permissions(c.read_only, writable);
    ASSERT_FALSE(install);
    // Just the start is compared; the path and the hint that follow are covered by the test with
    // the hook.
    EXPECT_TRUE(install.error().starts_with(c.error_start)) << install.error();
    expect_program(kOldProgram);
  }
  EXPECT_EQ(restarts_, 0);
}

TEST_F(UpdateCommandsTest, AKeyThatIsNotAMinisignKeyFailsTheSetUp) {
  // Both settings are present and the endpoint is valid, so the completeness check passes and the
  // failure comes when the key is parsed, still before any request.
  context_.settings.public_key = "not-a-key";
  EXPECT_EQ(check_for_updates(context_).error(), "更新检查初始化失败：签名公钥无效");
  EXPECT_EQ(install_update(context_).error(), "更新检查初始化失败：签名公钥无效");
  EXPECT_TRUE(http_->requested().empty());
}

TEST_F(UpdateCommandsTest, AnEndpointTheUpdaterCannotUseFailsItsConfiguration) {
  // update_configuration refuses such an endpoint first; the query checks it on its own.
  auto query = query_update_source({"http://updates.example.com/latest.json", key_.public_key_line()},
                                   context_.updater);
  ASSERT_FALSE(query);
  // The reason is the same as in the configuration test, but here it stands behind the query's own
  // prefix, which shows which of the two checks refused.
  EXPECT_EQ(query.error(), "更新地址配置失败：正式更新地址必须使用 HTTPS");
}

}  // namespace
}  // namespace nimbra
