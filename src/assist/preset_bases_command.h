// ai_preset_bases: the service host of each chat-model preset, read from its setting
// "ai.<preset>.base_url". No address is built in: a preset whose setting is unset or unusable has
// no default address, and the trader enters one in the model form.
#pragma once

#include "app/command.h"

#include <array>
#include <string_view>

namespace zolt::assist {

// The presets that have a service host of their own (Claude's service is not OpenAI-compatible,
// so it has none). The page joins each host with its preset's path.
inline constexpr std::array<std::string_view, 11> kChatPresetIds = {
    "gpt", "gemini", "grok", "perplexity", "llama", "kimi", "deepseek", "qwen", "minimax", "glm", "hunyuan"};

// "gpt" -> "ai.gpt.base_url".
std::string preset_base_setting(std::string_view id);

// {id: host} for each preset whose setting is an absolute http or https address without query
// (trailing slashes dropped); the others are left out.
json preset_bases();
Prepared prepare_ai_preset_bases(AppContext &app, const json &args);

}  // namespace zolt::assist
