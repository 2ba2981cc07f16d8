/*
 * Queries a broker directory over HTTP and flattens its nested answer into rows.
 * fetch_broker_directory reads the base address from the settings, has broker_directory_url build
 * the query, and hands a 2xx body to parse_broker_directory, which walks companies, then their
 * results, then the access entries. Parsing is all or nothing: the first field of a wrong type
 * ends it with a failure and the rows gathered so far are discarded. The platform in each row is
 * the one asked for, not something read from the answer.
 */
#include "accounts/broker_directory.h"

#include "app/args.h"
#include "app/settings.h"
#include "app/unicode_text.h"
#include "platform/http_client.h"

#include <chrono>

namespace zolt::accounts {
namespace {

// A text field: absent or null is none; anything but a string makes the answer unreadable.
bool read_text(const json &object, const char *key, std::optional<std::string> &out, std::string &error) {
  // On absent or null, `out` is left untouched, so callers pass a fresh optional for each object.
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_string()) {
    error = std::string("field `") + key + "`: " + invalid_type(*it, "a string");
    return false;
  }
  out = it->get<std::string>();
  return true;
}

// A list field: absent or null is none.
const json *read_list(const json &object, const char *key, std::string &error) {
  // Static, because callers keep the returned pointer; an absent list can then be looped over like
  // an empty one, and nullptr is left to mean a wrong type.
  static const json kEmpty = json::array();
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return &kEmpty;
  if (!it->is_array()) {
    error = std::string("field `") + key + "`: " + invalid_type(*it, "a sequence");
    return nullptr;
  }
  return &*it;
}

// Folds blank text into none, so a row never carries an empty site or logo.
std::optional<std::string> trimmed_or_none(const std::optional<std::string> &value) {
  if (!value) return std::nullopt;
  std::string t = text::trim(*value);
  if (t.empty()) return std::nullopt;
  return t;
}

Failure unreadable(std::string why) { return {"券商目录返回无法解析: " + why}; }

}  // namespace

std::string_view platform_name(BrokerPlatform platform) { return platform == BrokerPlatform::MT4 ? "MT4" : "MT5"; }

json broker_row_json(const BrokerRow &row) {
  json out = json::object();
  out["platform"] = row.platform;
  out["company"] = row.company;
  out["serverName"] = row.server_name;
  // An absent site or logo is written as null, so the key is present in each row.
  out["site"] = row.site ? json(*row.site) : json(nullptr);
  out["logoUrl"] = row.logo_url ? json(*row.logo_url) : json(nullptr);
  out["endpointCount"] = row.endpoint_count;
  out["access"] = row.access;
  return out;
}

// Works byte by byte, so a multi-byte UTF-8 character becomes several escapes: "A&B é" turns into
// "A%26B%20%C3%A9". An unescaped "&" in a keyword would start a new query parameter.
std::string percent_encode(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '.' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string broker_directory_url(std::string_view base, std::string_view keyword, BrokerPlatform platform) {
  // Trailing slashes go first, so a base set with or without one gives the same address and no
  // "//Search".
  std::string root(base);
  while (!root.empty() && root.back() == '/') root.pop_back();
  return root + "/Search?company=" + percent_encode(keyword) +
         "&mt5=" + (platform == BrokerPlatform::MT5 ? "true" : "false");
}

DirectoryRows parse_broker_directory(std::string_view body, BrokerPlatform platform) {
  StrictParse parsed = parse_json_strict(body);
  if (!parsed.value) return unreadable(parsed.error);
  // A repeated key is refused because keeping either value would silently hide the other.
  if (!parsed.duplicate_pointer.empty()) return unreadable("duplicate key at " + parsed.duplicate_pointer);
  const json &root = *parsed.value;
  if (!root.is_object()) return unreadable(invalid_type(root, "a map"));
  std::string error;
  const json *companies = read_list(root, "result", error);
  if (!companies) return unreadable(error);

  std::vector<BrokerRow> out;
  for (const json &company : *companies) {
    if (!company.is_object()) return unreadable("company: " + invalid_type(company, "a map"));
    std::optional<std::string> company_name;
    if (!read_text(company, "company", company_name, error)) return unreadable(error);
    const json *results = read_list(company, "results", error);
    if (!results) return unreadable(error);
    // Trimmed once here, as all servers of the company share it.
    const std::string company_trimmed = text::trim(company_name.value_or(""));
    for (const json &result : *results) {
      if (!result.is_object()) return unreadable("result: " + invalid_type(result, "a map"));
      std::optional<std::string> name, site, logo;
      if (!read_text(result, "name", name, error) || !read_text(result, "site", site, error) ||
          !read_text(result, "logo_url", logo, error))
        return unreadable(error);
      const json *access = read_list(result, "access", error);
      if (!access) return unreadable(error);
      BrokerRow row;
      for (const json &entry : *access) {
        if (!entry.is_string()) return unreadable("field `access`: " + invalid_type(entry, "a string"));
        const std::string point = entry.get<std::string>();
        // An entry without ":" is skipped rather than refused, so ["10", "a:443"] keeps only
        // "a:443" and endpoint_count becomes 1.
        if (point.find(':') != std::string::npos) row.access.push_back(point);
      }
      // A blank company or name gives no row, yet its fields were checked: a malformed entry
      // anywhere makes the whole answer unreadable.
      if (company_trimmed.empty()) continue;
      row.server_name = text::trim(name.value_or(""));
      if (row.server_name.empty()) continue;
      row.platform = std::string(platform_name(platform));
      row.company = company_trimmed;
      row.site = trimmed_or_none(site);
      row.logo_url = trimmed_or_none(logo);
      // Taken after the access loop and before the row is moved away, so it equals the number of
      // entries kept.
      row.endpoint_count = row.access.size();
      out.push_back(std::move(row));
    }
  }
  return out;
}

DirectoryRows fetch_broker_directory(std::string_view keyword, BrokerPlatform platform) {
  auto base = setting("broker.directory_url");
  // A missing and an empty setting are treated alike, and no request is sent.
  if (!base || base->empty()) return Failure{"未配置券商目录地址（broker.directory_url）"};
  platform::HttpRequest request;
  request.url = broker_directory_url(*base, keyword, platform);
  request.headers = {{"Accept", "application/json"}};
  request.total_timeout = std::chrono::seconds(20);
  platform::HttpResponse response = platform::http_perform(request);
  // The transport is checked before the status, since without a completed exchange there is no
  // HTTP status to judge.
  if (!response.transport_ok()) return Failure{"券商目录请求失败: " + response.error_text};
  if (response.status < 200 || response.status > 299)
    return Failure{"券商目录请求失败: HTTP " + platform::http_status_text(response.status)};
  return parse_broker_directory(response.body, platform);
}

}  // namespace zolt::accounts
