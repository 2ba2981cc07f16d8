/*
 * Serves one read of the signal or community service, from the page's arguments to its reply. The
 * arguments are decoded into a SignalServiceCall before any network work; the body then picks the
 * bases from the settings, builds the path and lets fetch_first_json try them in order. The
 * service chosen in decoding steers each later step: which bases, which path, and whether the
 * reply is marked with its source.
 */
#include "assist/signal_service_command.h"

#include "accounts/broker_directory.h"
#include "app/network_pool.h"
#include "app/settings.h"

namespace zolt::assist {
namespace {

constexpr std::string_view kName = "signal_service_get";

}  // namespace

Result<SignalServiceCall> decode_signal_service_call(const json &args) {
  ArgReader r(kName, args);
  auto service = r.text("service");
  auto id = r.optional_value("id");
  auto force = r.optional_boolean("force");
  // One check covers all three reads and must come before the values are dereferenced.
  if (r.failed()) return r.rejection();
  SignalServiceCall call;
  if (*service == "signals")
    call.service = SignalService::Signals;
  else if (*service == "community")
    call.service = SignalService::Community;
  else if (*service == "analytics")
    call.service = SignalService::Analytics;
  else
    return invalid_arg(kName, "service",
                       "unknown service " + describe_json_value(json(*service)) + ", expected signals, community or analytics");
  call.force = *force;
  // Only Analytics puts the id into its path, so for the other services an id of whatever type is
  // ignored. The integer 42 becomes the text "42"; 1.5, true and an empty string are refused, and
  // null is reported as a missing key.
  if (call.service == SignalService::Analytics) {
    // Provider ids come as texts or numbers from the community list.
    if (id->is_string() && !id->get<std::string>().empty())
      call.id = id->get<std::string>();
    else if (id->is_number_integer())
      call.id = id->dump();
    else if (id->is_null())
      return missing_key(kName, "id");
    else
      return invalid_arg(kName, "id", invalid_type(*id, "a non-empty string or an integer"));
  }
  return call;
}

std::vector<std::string> signal_service_bases(SignalService service) {
  std::vector<std::string> out;
  if (service == SignalService::Signals) {
    if (auto base = service_base(setting_or("signals.base_url", ""))) out.push_back(*base);
    return out;
  }
  // The relay is only a fallback: without a usable community.base_url the list stays empty, even
  // when a relay is set, and the caller reports the service as not configured.
  auto base = service_base(setting_or("community.base_url", ""));
  if (!base) return out;
  out.push_back(*base);
  if (auto relay = service_base(setting_or("community.relay_url", kDefaultCommunityRelay)))
    out.push_back(*relay);
  return out;
}

std::string signal_service_path(const SignalServiceCall &call, std::int64_t millis) {
  const std::string stamp = std::to_string(millis);
  switch (call.service) {
    case SignalService::Signals:
      return "/api/v1/signals?_=" + stamp;
    case SignalService::Community:
      return "/api/community/signals?detail=1&_=" + stamp + (call.force ? "&force=1" : "");
    case SignalService::Analytics:
      // The id is page input, so it is percent-encoded to stay a single path segment. This path
      // carries no time stamp.
      return "/api/community/signals/" + accounts::percent_encode(call.id) + "/analytics?days=3650";
  }
  return {};
}

Result<json> run_signal_service_call(const SignalServiceCall &call, const ServiceLimits &limits,
                                     const std::function<bool()> &keep_going) {
  const auto bases = signal_service_bases(call.service);
  if (bases.empty()) return Failure{kSignalsNotConfigured};
  ServiceGet get;
  // Built once, so each base is asked with the same time stamp.
  get.path_and_query = signal_service_path(call, unix_millis_now());
  std::string answered_by;
  auto reply = fetch_first_json(bases, get, limits, keep_going, &answered_by);
  if (!reply) return Failure{kSignalsNoAnswer};
  // Only an object can take a named member; an array reply is passed on unmarked. A "site" member
  // sent by the service is overwritten.
  if (call.service == SignalService::Community && reply->is_object()) (*reply)[kCommunitySiteKey] = answered_by;
  return std::move(*reply);
}

Prepared prepare_signal_service_get(AppContext &app, const json &args) {
  auto decoded = decode_signal_service_call(args);
  if (!decoded.ok()) return decoded.failure();
  return network_body(app, [call = std::move(decoded).value()](Responder reply, const NetworkPool &pool) {
    // The pool is polled so that a shutdown can stop the read between bases.
    auto result = run_signal_service_call(call, ServiceLimits{}, [&pool] { return !pool.closing(); });
    if (result.ok())
      reply.resolve(result.value());
    else
      reply.reject(result.error());
  });
}

}  // namespace zolt::assist
