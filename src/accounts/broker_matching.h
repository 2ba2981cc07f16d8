// Matching a trade-server name, however it was typed or pasted, to the broker directory: the
// canonical spelling, search keywords, and the pick of the row that is the same server.
#pragma once

#include "accounts/broker_directory.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zolt::accounts {

// Zero-width characters dropped, no-break spaces as blanks, white space collapsed, no blanks
// around "-" and "_", and then no blank at all except one before a trailing number:
// " Broker  Markets - Live 2" -> "BrokerMarkets-Live 2".
std::string normalize_broker_name(std::string_view name);

// The ASCII letters and digits of the lower-cased normalised name.
std::string broker_match_key(std::string_view name);

// For a compact name ending in "mt4"/"mt5" and more digits (any letter case), the name with a
// blank after the "mt4"/"mt5": "Broker-MT53" -> "Broker-MT5 3".
std::optional<std::string> spaced_platform_number(std::string_view compact);

// The ASCII-lower-cased normalised name, compact name and spaced platform variant.
std::set<std::string> server_name_variants(std::string_view name);

// Search keywords for a server name, in order, each longer than 2 bytes and none repeated
// (ignoring ASCII case).
std::vector<std::string> broker_name_keys(std::string_view name);

struct ScoredRow {
  const BrokerRow *row;
  int score;
};
// +100 same lower-cased name, +80 same match key, +40 name starts with the query's, +30 key starts
// with the query's, minus the difference of the normalised names' byte lengths.
std::vector<ScoredRow> score_broker_candidates(const std::vector<const BrokerRow *> &candidates, std::string_view query);

// The lowest score a pick among several candidates needs.
constexpr int kMinCandidateScore = 20;

// The row that is the given trade server, among the rows of `platform` (ignoring ASCII case; all
// rows when none is given), or none.
std::optional<BrokerRow> search_broker_candidates(const std::vector<BrokerRow> &rows, std::string_view server,
                                                  std::optional<std::string_view> platform);

}  // namespace zolt::accounts
