/*
 * Converts a vault entry to and from its JSON text, leaving the blob in base64. Decoding goes from
 * strict parsing to the duplicate check to the fields, and the first problem found becomes the
 * failure's text.
 */
#include "accounts/vault_file.h"

#include "app/args.h"
#include "app/json.h"

#include <optional>

namespace zolt::accounts {
namespace {

// nlohmann prefixes its messages with "[json.exception.parse_error.101] ".
std::string reader_text(const std::string &what) {
  if (!what.empty() && what.front() == '[') {
    if (auto end = what.find("] "); end != std::string::npos) return what.substr(end + 2);
  }
  return what;
}

// The key a JSON pointer ends in: "/meta/a~1b" -> "a/b".
std::string last_key(const std::string &pointer) {
  // With no slash, rfind gives npos and adding 1 wraps to 0, so the whole pointer is the key. One
  // pass decodes each escape once: "~01" becomes "~1", not "/".
  std::string raw = pointer.substr(pointer.rfind('/') + 1), out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '~' && i + 1 < raw.size()) {
      out += raw[i + 1] == '1' ? '/' : '~';
      ++i;
    } else {
      out += raw[i];
    }
  }
  return out;
}

std::optional<CredMeta> read_meta(const json &value, RecordReader &outer) {
  RecordReader r(value, {"accountId", "platform", "server", "login"});
  auto account_id = r.text("accountId");
  auto platform = r.text("platform");
  auto server = r.text("server");
  auto login = r.text("login");
  if (r.failed()) {
    // The inner reader's reason moves to the outer one, so the caller has a single place to check.
    outer.fail(r.reason());
    return std::nullopt;
  }
  return CredMeta{*account_id, *platform, *server, *login};
}

}  // namespace

std::string encode_vault_file(const CredMeta &meta, std::string_view blob_base64) {
  // ordered_json keeps the keys in the order they are set; the file's order is part of its format.
  nlohmann::ordered_json m;
  m["accountId"] = meta.account_id;
  m["platform"] = meta.platform;
  m["server"] = meta.server;
  m["login"] = meta.login;
  nlohmann::ordered_json file;
  file["v"] = kVaultFormatVersion;
  file["meta"] = std::move(m);
  file["blob"] = std::string(blob_base64);
  // Non-ASCII text is written as it is, and invalid UTF-8 is replaced with U+FFFD instead of
  // making dump throw.
  return file.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

VaultFileRead decode_vault_file(std::string_view text) {
  StrictParse parsed = parse_json_strict(text);
  if (!parsed.value) return Failure{reader_text(parsed.error)};
  if (!parsed.duplicate_pointer.empty()) return Failure{"duplicate field `" + last_key(parsed.duplicate_pointer) + "`"};
  RecordReader r(*parsed.value, {"v", "meta", "blob"});
  // Only the range is checked here; the number is handed on without comparing it to
  // kVaultFormatVersion.
  auto version = r.integer("v", 0, 4294967295LL);
  std::optional<CredMeta> meta;
  // raw() does not look at earlier failures, so the check is made here.
  if (!r.failed()) {
    if (const json *m = r.raw("meta"))
      meta = read_meta(*m, r);
    else
      r.fail("missing field `meta`");
  }
  auto blob = r.text("blob");
  if (r.failed()) return Failure{r.reason()};
  // No failure up to here means that version, meta and blob all hold values.
  return VaultFile{static_cast<std::uint32_t>(*version), std::move(*meta), std::move(*blob)};
}

}  // namespace zolt::accounts
