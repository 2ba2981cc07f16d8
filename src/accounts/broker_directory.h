// The online broker directory: one query by company name and platform, and its answer as flat
// rows, one per trade server.
#pragma once

#include "app/json.h"
#include "base/result.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zolt::accounts {

enum class BrokerPlatform { MT4, MT5 };
std::string_view platform_name(BrokerPlatform platform);

// One trade server of one company on one platform.
struct BrokerRow {
  std::string platform;     // "MT4" or "MT5": the platform that was queried
  std::string company;      // trimmed
  std::string server_name;  // trimmed
  std::optional<std::string> site;      // trimmed; none when absent or blank
  std::optional<std::string> logo_url;  // trimmed; none when absent or blank
  std::vector<std::string> access;      // the answer's access entries holding ":", as sent, in order
  std::size_t endpoint_count = 0;       // access.size()
};

// {platform, company, serverName, site, logoUrl, endpointCount, access}
json broker_row_json(const BrokerRow &row);

// Every byte but A-Z, a-z, 0-9 and "-._~" as "%XX" (upper-case hex).
std::string percent_encode(std::string_view text);

// The address of one query: base + "/Search?company=" + keyword + "&mt5=false|true".
std::string broker_directory_url(std::string_view base, std::string_view keyword, BrokerPlatform platform);

// The rows of an answer; a failure says why the query failed.
using DirectoryRows = Result<std::vector<BrokerRow>>;

// An answer's body as rows: {"result": [{"company", "results": [{"name", "site", "logo_url",
// "access": [...]}]}]}, every key optional, unknown keys skipped, a repeated key unreadable.
// Companies and servers whose name is blank give no row.
DirectoryRows parse_broker_directory(std::string_view body, BrokerPlatform platform);

// One query of the service at the setting "broker.directory_url": 20 s at most, a 2xx status and
// a readable body, or a failure.
DirectoryRows fetch_broker_directory(std::string_view keyword, BrokerPlatform platform);

}  // namespace zolt::accounts
