/*
 * Keeps two fixed policy strings and picks one by comparing the asset's path with a single
 * literal.
 */
#include "app/content_policy.h"

namespace zolt {

const std::string_view kPageContentSecurityPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self'; media-src 'self' data: blob:; "
    "worker-src 'self' blob:; frame-src 'self'; object-src 'none'; base-uri 'self'";

const std::string_view kStrategyWorkerContentSecurityPolicy =
    "default-src 'none'; script-src 'self' 'unsafe-eval' 'wasm-unsafe-eval'; connect-src 'none'; "
    "worker-src 'none'; img-src 'none'; object-src 'none'; base-uri 'none'";

std::string_view content_security_policy_for(std::string_view asset_path) {
  // The match is exact: "/JS/ea/ea-worker.js" gets the page policy. If the script moves, this
  // literal must follow, or its text evaluation is refused.
  return asset_path == "/js/ea/ea-worker.js" ? kStrategyWorkerContentSecurityPolicy
                                             : kPageContentSecurityPolicy;
}

}  // namespace zolt
