#include "update/update_manifest.h"

#include <gtest/gtest.h>

namespace nimbra {
namespace {

const UpdateTarget kTarget{"linux", "x86_64", "executable"};

TEST(UpdateManifest, ReadsTheDirectForm) {
  auto manifest = parse_update_manifest(R"({"version": "v0.2.0", "notes": "Faster windows",
      "pub_date": "2026-01-31T12:00:00Z", "url": "https://dl.example/nimbra", "signature": "sig"})",
                                        kTarget);
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(manifest->version_text, "v0.2.0");
  EXPECT_EQ(manifest->version.to_string(), "0.2.0");
  EXPECT_EQ(manifest->notes, "Faster windows");
  EXPECT_EQ(manifest->pub_date, "2026-01-31T12:00:00Z");
  EXPECT_EQ(manifest->package_url, "https://dl.example/nimbra");
  EXPECT_EQ(manifest->signature, "sig");
}

TEST(UpdateManifest, PicksThisTargetFromPlatforms) {
  auto manifest = parse_update_manifest(R"({"version": "0.2.0", "notes": null, "platforms": {
      "darwin-aarch64": {"url": "https://dl.example/mac", "signature": "mac"},
      "linux-x86_64": {"url": "https://dl.example/linux x86", "signature": "linux"}}})",
                                        kTarget);
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_FALSE(manifest->notes);
  EXPECT_FALSE(manifest->pub_date);
  EXPECT_EQ(manifest->package_url, "https://dl.example/linux%20x86");
  EXPECT_EQ(manifest->signature, "linux");
}

TEST(UpdateManifest, AcceptsPublicationTimesWithFractionsAndOffsets) {
  for (const char* date : {"2026-02-01T09:30:00Z", "2026-02-01t09:30:00.123456z", "2026-02-01T09:30:00+08:00",
                           "2026-02-01 09:30:00.5-05:30"}) {
    SCOPED_TRACE(date);
    EXPECT_TRUE(parse_update_manifest(std::string(R"({"version":"0.2.0","url":"https://a/b","signature":"s",)") +
                                          R"("pub_date":")" + date + "\"}",
                                      kTarget));
  }
}

TEST(UpdateManifest, SaysWhatIsWrong) {
  struct Case {
    const char* text;
    std::string error;
  };
  const Case cases[] = {
      {"not json", "更新信息格式无效：不是有效的 JSON"},
      {R"({"version": "0.2.0", "version": "0.3.0", "url": "https://a/b", "signature": "s"})", "更新信息格式无效：不是有效的 JSON"},
      {R"(["0.2.0"])", "更新信息格式无效：不是 JSON 对象"},
      {R"({"url": "https://a/b", "signature": "s"})", "更新信息格式无效：缺少“version”"},
      {R"({"version": 2, "url": "https://a/b", "signature": "s"})", "更新信息格式无效：缺少“version”"},
      {R"({"version": "latest", "url": "https://a/b", "signature": "s"})", "更新信息格式无效：版本号“latest”不是语义化版本号"},
      {R"({"version": "0.2.0", "notes": 5, "url": "https://a/b", "signature": "s"})", "更新信息格式无效：“notes”不是文本"},
      {R"({"version": "0.2.0", "pub_date": "yesterday", "url": "https://a/b", "signature": "s"})",
       "更新信息格式无效：“pub_date”不是 RFC 3339 日期时间"},
      {R"({"version": "0.2.0", "pub_date": "2026-02-01T09:30:00", "url": "https://a/b", "signature": "s"})",
       "更新信息格式无效：“pub_date”不是 RFC 3339 日期时间"},
      {R"({"version": "0.2.0", "pub_date": "2026-02-01T09:30:00.Z", "url": "https://a/b", "signature": "s"})",
       "更新信息格式无效：“pub_date”不是 RFC 3339 日期时间"},
      {R"({"version": "0.2.0", "signature": "s"})", "更新信息格式无效：缺少“url”"},
      {R"({"version": "0.2.0", "url": "https://a/b", "signature": ""})", "更新信息格式无效：缺少“signature”"},
      {R"({"version": "0.2.0", "url": "http://a/b", "signature": "s"})", "更新包地址必须使用 HTTPS"},
      {R"({"version": "0.2.0", "url": "https://[bad/b", "signature": "s"})", "更新信息格式无效：更新包地址无效"},
      {R"({"version": "0.2.0", "platforms": []})", "更新信息格式无效：“platforms”不是对象"},
      {R"({"version": "0.2.0", "platforms": {"darwin-x86_64": {"url": "https://a/b", "signature": "s"}}})",
       "更新服务器没有提供适用于 linux-x86_64 的更新包"},
      {R"({"version": "0.2.0", "platforms": {"linux-x86_64": {"url": "https://a/b"}}})",
       "更新信息格式无效：linux-x86_64 的条目缺少“signature”"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto manifest = parse_update_manifest(c.text, kTarget);
    ASSERT_FALSE(manifest);
    EXPECT_EQ(manifest.error(), c.error);
  }
}

}  // namespace
}  // namespace nimbra
