#include "update/update_configuration.h"

#include <gtest/gtest.h>

#include "update/endpoint_placeholders.h"

namespace nimbra {
namespace {

constexpr const char* kKey = "RWQf6LRCGA9i59SLOFxz6NxvASXDJeRtuZykwQepbDEGt87ig1BNpWaE";

struct ConfigurationCase {
  const char* endpoint;
  const char* key;
  const char* error;  // nullptr: no error
  bool configured;
};

TEST(UpdateConfiguration, FollowsTheTableOfEndpointAndKey) {
  const ConfigurationCase cases[] = {
      {"", "", nullptr, false},
      {"  \t\n", " \n", nullptr, false},
      {"", kKey, "更新配置不完整：必须同时提供更新地址和签名公钥", false},
      {"https://updates.example.com/latest.json", "", "更新配置不完整：必须同时提供更新地址和签名公钥", false},
      {"https://updates.example.com/latest.json", "   ", "更新配置不完整：必须同时提供更新地址和签名公钥", false},
      {"updates.example.com/latest.json", kKey, "更新地址格式无效", false},
      {"https://exa mple.com/", kKey, "更新地址格式无效", false},
      {"http://updates.example.com/latest.json", kKey, "正式更新地址必须使用 HTTPS", false},
      {"ftp://updates.example.com/latest.json", kKey, "正式更新地址必须使用 HTTPS", false},
      {"https://updates.example.com/{{target}}/{{arch}}/{{current_version}}", kKey, nullptr, true},
      {"HTTPS://updates.example.com/latest.json", kKey, nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("endpoint=") + c.endpoint + " key=" + c.key);
    auto result = update_configuration({c.endpoint, c.key});
    if (c.error) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), c.error);
    } else {
      ASSERT_TRUE(result) << result.error();
      EXPECT_EQ(result->has_value(), c.configured);
    }
  }
}

TEST(UpdateConfiguration, TrimsBothValues) {
  auto result = update_configuration({"  https://updates.example.com/latest.json\n", std::string("\t") + kKey + "\n"});
  ASSERT_TRUE(result && *result);
  EXPECT_EQ((*result)->endpoint, "https://updates.example.com/latest.json");
  EXPECT_EQ((*result)->public_key, kKey);
}

TEST(UpdateConfiguration, TheBuiltInValuesAreTheBuildsOwn) {
  // A development build (the default) has neither; a release build passes both.
  EXPECT_EQ(built_in_update_settings().endpoint, NIMBRA_UPDATE_ENDPOINT);
  EXPECT_EQ(built_in_update_settings().public_key, NIMBRA_UPDATE_PUBKEY);
  // Only the Debian package's build says it is packaged (NIMBRA_PACKAGED=ON).
  EXPECT_EQ(built_in_update_settings().packaged, NIMBRA_PACKAGED != 0);
  EXPECT_TRUE(update_configuration(built_in_update_settings()));
}

TEST(EndpointPlaceholders, FillsBracedAndPercentEncodedForms) {
  const UpdateTarget target{"linux", "x86_64", "executable"};
  EXPECT_EQ(fill_endpoint_placeholders(
                "https://u.example/{{target}}/{{arch}}/{{bundle_type}}?v={{current_version}}&again={{target}}",
                "0.1.7", target),
            "https://u.example/linux/x86_64/executable?v=0.1.7&again=linux");
  EXPECT_EQ(fill_endpoint_placeholders("https://u.example/%7B%7Btarget%7D%7D-%7b%7barch%7d%7d/"
                                       "%7B%7Bcurrent_version%7D%7D/%7B%7Bbundle_type%7D%7D",
                                       "0.1.7", target),
            "https://u.example/linux-x86_64/0.1.7/executable");
  // Unknown names and half-written placeholders stay as they are.
  EXPECT_EQ(fill_endpoint_placeholders("https://u.example/{{channel}}/{{target}", "0.1.7", target),
            "https://u.example/{{channel}}/{{target}");
}

}  // namespace
}  // namespace nimbra
