// signal_service_get: one read of the signal service (the AI signal cards) or of the community
// service (the provider list and a provider's equity curve), whose addresses are settings.
#pragma once

#include "app/command.h"
#include "assist/service_fetch.h"

#include <string>
#include <vector>

namespace zolt::assist {

inline constexpr const char *kSignalsNotConfigured = "信号服务未配置";
inline constexpr const char *kSignalsNoAnswer = "信号服务无响应";
inline constexpr const char *kDefaultCommunityRelay = "http://127.0.0.1:5182";

enum class SignalService { Signals, Community, Analytics };

struct SignalServiceCall {
  SignalService service = SignalService::Signals;
  std::string id;  // the provider, for Analytics
  bool force = false;
};

Result<SignalServiceCall> decode_signal_service_call(const json &args);

// The bases asked, in order, from the settings "signals.base_url", or "community.base_url" then
// "community.relay_url" (default kDefaultCommunityRelay); empty when the first is not configured.
std::vector<std::string> signal_service_bases(SignalService service);
// Path and query of the request, with the cache-busting time `millis`.
std::string signal_service_path(const SignalServiceCall &call, std::int64_t millis);

// The member of a community list reply that names the base the list was read from, so that
// provider pages link to the site that served it (the community service, or the relay when only
// the relay answered).
inline constexpr const char *kCommunitySiteKey = "site";

// The parsed reply, or one of the two error texts; a community list that is an object also names
// its base under kCommunitySiteKey.
Result<json> run_signal_service_call(const SignalServiceCall &call, const ServiceLimits &limits,
                                     const std::function<bool()> &keep_going);
Prepared prepare_signal_service_get(AppContext &app, const json &args);

}  // namespace zolt::assist
