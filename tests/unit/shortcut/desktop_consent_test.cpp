/*
 * Checks how a user's leave for a desktop shortcut mechanism is kept in a small JSON file and
 * handed to the service that needs it. A change goes to the service first and to the file second,
 * and is taken back from the service when the file cannot be written. Stored leave is read
 * strictly, and anything unexpected counts as no leave. A fake service logs what it receives, so
 * the tests can tell "nothing given" from "false given".
 */
#include "shortcut/desktop_consent.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "temp_dir.h"

namespace nimbra {
namespace {

// A service that asks for leave (or not), logs what it is given and fails where told.
class ConsentingShortcuts final : public GlobalShortcutService {
 public:
  explicit ConsentingShortcuts(bool asks) : asks_(asks) {}
  Status register_shortcut(std::string_view, std::function<void()>) override { return {}; }
  Status unregister_shortcut(std::string_view) override { return {}; }
  Status unregister_all() override { return {}; }
  ShortcutMechanism mechanism() const override {
    // The answer follows the consent, so the JSON checks can see the mechanism switch. The second
    // field is the note; left empty, it appears as null in the JSON.
    if (consent_) return {"gnome", {}};
    return {"x11", "只在有焦点时有效"};
  }
  std::optional<bool> desktop_consent() const override {
    if (!asks_) return std::nullopt;
    return consent_;
  }
  Status set_desktop_consent(bool allowed) override {
    if (!asks_) return fail(std::string(kDesktopConsentNotOfferedMessage));
    // Logged before the refusal below, so given lists attempts, including those that changed
    // nothing. A service that does not ask returns earlier and logs none.
    given.push_back(allowed);
    if (refuse) return fail("无法写入 GNOME 的键盘快捷键设置");
    consent_ = allowed;
    return {};
  }

  std::vector<bool> given;
  bool refuse = false;

 private:
  const bool asks_;
  bool consent_ = false;
};

void write(const std::filesystem::path& file, const std::string& text) { std::ofstream(file) << text; }

TEST(DesktopConsentTest, OnlyAFileThatSaysSoGivesLeave) {
  // Leave needs exactly one key with the boolean true. The string "true", the number 1, an extra
  // key or text after the object all read as no leave.
  const std::pair<const char*, bool> cases[] = {
      {R"({"allowed":true})", true},
      {"{\n  \"allowed\": true\n}\n", true},
      {R"({"allowed":false})", false},
      {R"({"allowed":"true"})", false},
      {R"({"allowed":1})", false},
      {R"({"allowed":true,"allowed":true})", false},  // duplicate keys refuse the file
      {R"({"allowed":true,"more":1})", false},
      {R"({"allowed":true} x)", false},
      {R"([true])", false},
      {"", false},
  };
  for (auto [text, allowed] : cases) {
    testing::TempDir dir;
    write(dir.path() / kDesktopConsentFileName, text);
    EXPECT_EQ(read_desktop_consent(dir.path()), allowed) << text;
  }
  testing::TempDir empty;
  // A missing file is the normal first start and means no leave.
  EXPECT_FALSE(read_desktop_consent(empty.path()));
}

TEST(DesktopConsentTest, StoredLeaveReachesOnlyAServiceThatAsksForIt) {
  testing::TempDir dir;
  write(dir.path() / kDesktopConsentFileName, R"({"allowed":true})");
  ConsentingShortcuts asking(true), not_asking(false);
  apply_stored_desktop_consent(asking, dir.path());
  apply_stored_desktop_consent(not_asking, dir.path());
  // Comparing the whole list also proves that the value was passed once and not repeated.
  EXPECT_EQ(asking.given, std::vector<bool>{true});
  EXPECT_EQ(not_asking.given, std::vector<bool>{});

  // No file: nothing is given, not even a refusal.
  testing::TempDir none;
  ConsentingShortcuts fresh(true);
  apply_stored_desktop_consent(fresh, none.path());
  EXPECT_EQ(fresh.given, std::vector<bool>{});
}

TEST(DesktopConsentTest, LeaveIsGivenToTheServiceThenKept) {
  testing::TempDir dir;
  ConsentingShortcuts service(true);
  ASSERT_TRUE(set_desktop_consent(service, dir.path(), true));
  EXPECT_TRUE(read_desktop_consent(dir.path()));
  // The dumped text fixes the key order as well as the values, so reordering the fields breaks
  // this check.
  EXPECT_EQ(shortcut_mechanism_json(service).dump(), R"({"mechanism":"gnome","note":null,"desktopConsent":true})");
  ASSERT_TRUE(set_desktop_consent(service, dir.path(), false));
  // The read gives the same false for a stored refusal and for no file, so this shows the leave is
  // gone, not how that was recorded.
  EXPECT_FALSE(read_desktop_consent(dir.path()));
  EXPECT_EQ(shortcut_mechanism_json(service).dump(),
            R"({"mechanism":"x11","note":"只在有焦点时有效","desktopConsent":false})");
  EXPECT_EQ(service.given, (std::vector<bool>{true, false}));
}

TEST(DesktopConsentTest, ARefusalOrAFileThatCannotBeWrittenLeavesThingsAsTheyWere) {
  {
    testing::TempDir dir;
    ConsentingShortcuts service(true);
    service.refuse = true;
    Status refused = set_desktop_consent(service, dir.path(), true);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "无法写入 GNOME 的键盘快捷键设置");
    // The service was asked first and refused, so the write was not reached. A file left here
    // would grant leave at the next start for something the desktop had turned down.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / kDesktopConsentFileName));
  }
  {
    testing::TempDir dir;
    ConsentingShortcuts service(true);
    // Its directory is a file: nothing can be written there.
    write(dir.path() / "blocker", "");
    Status unsaved = set_desktop_consent(service, dir.path() / "blocker", true);
    ASSERT_FALSE(unsaved);
    // rfind with position 0 can match only at the very start, which makes this a prefix test; the
    // rest of the message may vary.
    EXPECT_EQ(unsaved.error().rfind("无法保存", 0), 0u) << unsaved.error();
    // Given, then taken back: the service is as before.
    EXPECT_EQ(service.given, (std::vector<bool>{true, false}));
    // False and not nullopt: the service still asks for leave, it just does not have it.
    EXPECT_EQ(service.desktop_consent(), false);
  }
  {
    testing::TempDir dir;
    ConsentingShortcuts service(false);
    Status not_offered = set_desktop_consent(service, dir.path(), true);
    ASSERT_FALSE(not_offered);
    EXPECT_EQ(not_offered.error(), kDesktopConsentNotOfferedMessage);
    // Null tells the reader of the JSON that consent is not offered at all, as opposed to false,
    // which means it can still be given.
    EXPECT_EQ(shortcut_mechanism_json(service)["desktopConsent"], nullptr);
  }
}

}  // namespace
}  // namespace nimbra
