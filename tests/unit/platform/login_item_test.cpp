/*
 * Drives the autostart get and set commands against a fake login item. Setting answers with the
 * state read back afterwards, not with the value asked for, so errors from either step can reach
 * the caller.
 */
#include "platform/login_item.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nimbra {
namespace {

// A login-item facility whose answers the test sets.
class FakeLoginItem final : public LoginItem {
 public:
  Result<bool> is_enabled() const override {
    if (!query_error.empty()) return fail(query_error);
    return enabled;
  }
  Status set_enabled(bool value) override {
    // Recorded before the error check, so refused requests are counted too.
    requests.push_back(value);
    if (!change_error.empty()) return fail(change_error);
    // With ignores_requests the call succeeds but `enabled` stays as it was, which only a read
    // afterwards can reveal.
    if (!ignores_requests) enabled = value;
    return {};
  }

  bool enabled = false;
  bool ignores_requests = false;
  std::string query_error;
  std::string change_error;
  std::vector<bool> requests;
};

TEST(AutostartCommands, AnswerTheStateThePlatformReports) {
  FakeLoginItem item;
  EXPECT_EQ(*get_autostart_enabled(item), Json(false));
  EXPECT_EQ(*set_autostart_enabled(item, true), Json(true));
  EXPECT_EQ(*get_autostart_enabled(item), Json(true));
  EXPECT_EQ(*set_autostart_enabled(item, false), Json(false));

  item.ignores_requests = true;
  EXPECT_EQ(*set_autostart_enabled(item, true), Json(false))
      << "accepted but not reported afterwards";
  EXPECT_EQ(item.requests, (std::vector<bool>{true, false, true}));

  item.change_error = "无法开启开机启动：磁盘已满";
  EXPECT_EQ(set_autostart_enabled(item, true).error(), "无法开启开机启动：磁盘已满");
  // With the change error gone, the set below gets past the change and fails on reading the state
  // back.
  item.change_error.clear();
  item.query_error = "无法读取开机启动设置：权限不足";
  EXPECT_EQ(get_autostart_enabled(item).error(), "无法读取开机启动设置：权限不足");
  EXPECT_EQ(set_autostart_enabled(item, false).error(), "无法读取开机启动设置：权限不足");
}

}  // namespace
}  // namespace nimbra
