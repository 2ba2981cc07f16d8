// ai_preset_bases: each chat-model preset's host comes from its own setting, checked like every
// other outside service address; nothing is built in and Claude has no host.
#include "assist/preset_bases_command.h"

#include "fakes/command_call.h"
#include "fakes/fake_host.h"
#include "fakes/mock_http_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace zolt::assist {
namespace {

using testing::ScopedSetting;

TEST(PresetBases, EachPresetHostIsItsOwnSettingAndUnusableOnesAreLeftOut) {
  // The value is what the setting holds, the host what the command should report for it.
  struct Case {
    const char *id;
    const char *value;
    const char *host;  // nullptr: left out
  };
  // One or more trailing slashes are removed while a path is kept. Another scheme, a query or a
  // missing scheme makes the value unusable.
  const Case cases[] = {
      {"gpt", "https://gpt.example.test/", "https://gpt.example.test"},
      {"kimi", "https://kimi.example.test", "https://kimi.example.test"},
      {"qwen", "http://127.0.0.1:9/qwen//", "http://127.0.0.1:9/qwen"},
      {"glm", "ftp://glm.example.test", nullptr},
      {"deepseek", "https://ds.example.test/?x=1", nullptr},
      {"gemini", "gemini.example.test", nullptr},
      {"grok", "", nullptr},
  };
  // Held by pointer, so the vector can grow without moving the guards themselves.
  std::vector<std::unique_ptr<ScopedSetting>> settings;
  // Blank every preset first, then apply the rows. In the opposite order the blanks would hide the
  // rows' values.
  for (std::string_view id : kChatPresetIds) settings.push_back(std::make_unique<ScopedSetting>(preset_base_setting(id), ""));
  for (const auto &c : cases) settings.push_back(std::make_unique<ScopedSetting>(preset_base_setting(c.id), c.value));
  json expected = json::object();
  // A preset without a usable host is absent from the object, not present as null.
  for (const auto &c : cases)
    if (c.host) expected[c.id] = c.host;
  EXPECT_EQ(preset_bases(), expected);
}

TEST(PresetBases, TheSettingNamesAndTheCommand) {
  EXPECT_EQ(preset_base_setting("gpt"), "ai.gpt.base_url");
  EXPECT_EQ(std::find(kChatPresetIds.begin(), kChatPresetIds.end(), "claude"), kChatPresetIds.end());
  std::vector<std::unique_ptr<ScopedSetting>> settings;
  // With all presets blanked, the one set next must be the only member of the answer.
  for (std::string_view id : kChatPresetIds) settings.push_back(std::make_unique<ScopedSetting>(preset_base_setting(id), ""));
  ScopedSetting hunyuan("ai.hunyuan.base_url", "https://hunyuan.example.test");
  testing::TestApp t;
  auto answer = testing::call_command(t.app, "ai_preset_bases", json::object());
  ASSERT_TRUE(answer.ok) << answer.error();
  // The outer parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(answer.value, (json{{"hunyuan", "https://hunyuan.example.test"}}));
}

}  // namespace
}  // namespace zolt::assist
