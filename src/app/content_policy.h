// The content security policy each file of the web root is served with, in one place for the
// desktop scheme and the browser test host.
#pragma once

#include <string_view>

namespace zolt {

// The page's policy: scripts, styles, fonts and connections only from the app's own origin;
// WebAssembly may compile, script text may not be evaluated.
extern const std::string_view kPageContentSecurityPolicy;
// The strategy worker's script: it may evaluate a strategy's text and load scripts of its own
// origin, but has no connections, no nested workers and nothing else to load.
extern const std::string_view kStrategyWorkerContentSecurityPolicy;

// The policy for an asset by the path it was found under (WebAsset::path: normalised, fallbacks
// applied), so only that one script gets the worker's policy, never a document that a fallback or
// an odd spelling of its address served.
std::string_view content_security_policy_for(std::string_view asset_path);

}  // namespace zolt
