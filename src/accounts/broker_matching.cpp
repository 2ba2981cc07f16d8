/*
 * Matches a server name typed or reported in varying spellings against directory rows. Names are
 * first normalised, then compared as lower-case text and as a key of ASCII letters and digits
 * only. search_broker_candidates goes from strict to loose: a name with a blank or separator must
 * share a spelling variant with a row, while a plain one tries equality, then containment, then a
 * score. broker_name_keys works the other way round, turning one server name into keywords, from
 * the full name to shorter parts. Where several rows fit equally, the earlier one wins.
 */
#include "accounts/broker_matching.h"

#include "app/unicode_text.h"

#include <algorithm>
#include <cstdlib>

namespace zolt::accounts {
namespace {

// Invisible characters, dropped so that two names that look the same also compare the same.
bool is_zero_width(char32_t c) { return c == 0xFEFF || c == 0x200B || c == 0x200C || c == 0x200D || c == 0x2060; }
bool is_separator(char c) { return c == '-' || c == '_'; }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_alnum(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string without_blanks(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != ' ') out += c;
  return out;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// What the rules compare a name by, worked out once per name.
struct NameForms {
  std::string normalized;
  std::string lower;  // Unicode lower case of the normalised name
  std::string key;    // its match key
};

NameForms forms_of(std::string_view name) {
  NameForms f;
  f.normalized = normalize_broker_name(name);
  f.lower = text::lower(f.normalized);
  for (char c : f.lower)
    if (is_ascii_alnum(c)) f.key += c;
  return f;
}

// Equal names collect all four bonuses, 250 in total, less the difference in length, counted in
// bytes. Query "Acme" against "Acme-Live" earns 40 + 30 for the two prefixes and loses 5, giving
// 65. A candidate shorter than the query gets no prefix bonus, so "Acme" for the query "AcmeLive"
// scores -4.
int score_of(const NameForms &candidate, const NameForms &query) {
  int score = 0;
  if (candidate.lower == query.lower) score += 100;
  if (candidate.key == query.key) score += 80;
  if (starts_with(candidate.lower, query.lower)) score += 40;
  if (starts_with(candidate.key, query.key)) score += 30;
  score -= std::abs(static_cast<int>(candidate.normalized.size()) - static_cast<int>(query.normalized.size()));
  return score;
}

bool shares_variant(const std::set<std::string> &a, const std::set<std::string> &b) {
  return std::any_of(a.begin(), a.end(), [&](const std::string &v) { return b.count(v) > 0; });
}

}  // namespace

// Unifies blanks first, since the later steps look only for single plain ones. "Acme Markets -
// Live  2" becomes "Acme Markets-Live 2" once blanks around the "-" are gone, and finally
// "AcmeMarkets-Live 2".
std::string normalize_broker_name(std::string_view name) {
  std::string cleaned;
  for (const text::Utf8Char &ch : text::utf8_chars(name)) {
    if (is_zero_width(ch.code)) continue;
    if (ch.code == 0xA0)
      cleaned += ' ';
    else
      cleaned.append(ch.bytes);
  }
  std::string joined;
  for (const std::string &piece : text::split_on_space(cleaned)) {
    if (!joined.empty()) joined += ' ';
    joined += piece;
  }
  // Blanks are single now: drop the ones just before or just after a "-" or "_".
  std::string tight;
  for (std::size_t i = 0; i < joined.size(); ++i) {
    if (joined[i] == ' ') {
      bool before_separator = i + 1 < joined.size() && is_separator(joined[i + 1]);
      bool after_separator = !tight.empty() && is_separator(tight.back());
      if (before_separator || after_separator) continue;
    }
    tight += joined[i];
  }
  tight = text::trim(tight);
  // A separate trailing number keeps its blank ("Live 2"); every other blank goes.
  auto last = tight.rfind(' ');
  // The check for text after the blank is needed because all_of is true for an empty range.
  if (last != std::string::npos && last + 1 < tight.size() &&
      std::all_of(tight.begin() + static_cast<std::ptrdiff_t>(last) + 1, tight.end(), is_ascii_digit))
    return without_blanks(std::string_view(tight).substr(0, last)) + tight.substr(last);
  return without_blanks(tight);
}

std::string broker_match_key(std::string_view name) { return forms_of(name).key; }

// Splits the server number from the platform: "AcmeMT42" becomes "AcmeMT4 2", while "AcmeMT4"
// gives nothing because no further digit follows. It expects a name without blanks.
std::optional<std::string> spaced_platform_number(std::string_view compact) {
  if (compact.size() <= 2) return std::nullopt;
  const std::string lower = text::ascii_lower(compact);
  // "mt4"/"mt5" and at least one more digit, all digits to the end; the occurrence nearest the end.
  for (std::size_t i = lower.size() >= 4 ? lower.size() - 4 + 1 : 0; i-- > 0;) {
    if (lower.compare(i, 2, "mt") != 0 || (lower[i + 2] != '4' && lower[i + 2] != '5')) continue;
    if (!std::all_of(lower.begin() + static_cast<std::ptrdiff_t>(i) + 3, lower.end(), is_ascii_digit)) continue;
    // The search ran on the lower-case copy, but the blank goes into the original at the same
    // offset, so the caller's letter case is kept.
    std::string spaced(compact);
    spaced.insert(i + 3, 1, ' ');
    return spaced;
  }
  return std::nullopt;
}

// Two names count as the same server when these sets overlap. "Acme-MT42" and "Acme-MT4 2" both
// yield "acme-mt42" and "acme-mt4 2", so either spelling finds the other.
std::set<std::string> server_name_variants(std::string_view name) {
  const std::string n = normalize_broker_name(name);
  if (n.empty()) return {};
  const std::string compact = without_blanks(n);
  std::set<std::string> out{text::ascii_lower(n), text::ascii_lower(compact)};
  if (auto spaced = spaced_platform_number(compact)) out.insert(text::ascii_lower(*spaced));
  return out;
}

// The order of the offers is the order of the result, full name first. "Acme_Pro-Demo" gives
// "Acme_Pro-Demo", "Acme" and "Acme_Pro".
std::vector<std::string> broker_name_keys(std::string_view name) {
  const std::string n = normalize_broker_name(name);
  if (n.empty()) return {};
  std::vector<std::string> keys;
  auto offer = [&](std::string_view keyword) {
    std::string k = text::trim(keyword);
    // Keywords of one or two bytes are dropped, as are repeats that differ only in ASCII case; the
    // first spelling is kept.
    if (k.size() <= 2) return;
    const std::string folded = text::ascii_lower(k);
    for (const std::string &kept : keys)
      if (text::ascii_lower(kept) == folded) return;
    keys.push_back(std::move(k));
  };

  const std::string compact = without_blanks(n);
  const std::optional<std::string> spaced = spaced_platform_number(compact);
  offer(n);
  if (spaced) offer(*spaced);
  // The broker's part before its first separator: "Broker-Live 2" -> "Broker".
  auto offer_head = [&](const std::string &whole) {
    std::string head = without_blanks(std::string_view(whole).substr(0, whole.find_first_of("-_")));
    // Without a separator the head is the whole name, and the length comparison keeps it from
    // being offered again.
    if (head.size() > 2 && head.size() < without_blanks(whole).size()) offer(head);
  };
  offer_head(n);
  if (spaced) offer_head(*spaced);
  const std::string before_demo = compact.substr(0, compact.find("-Demo"));
  if (before_demo.size() > 2 && before_demo != compact) offer(before_demo);
  return keys;
}

// Keeps the order of the candidates and leaves sorting to the caller. The results point at the
// caller's rows, so those must outlive them.
std::vector<ScoredRow> score_broker_candidates(const std::vector<const BrokerRow *> &candidates, std::string_view query) {
  const NameForms q = forms_of(query);
  std::vector<ScoredRow> out;
  out.reserve(candidates.size());
  for (const BrokerRow *row : candidates) out.push_back({row, score_of(forms_of(row->server_name), q)});
  return out;
}

// Without a platform, rows of all platforms compete. The match is returned as a copy, so it does
// not depend on `rows` afterwards.
std::optional<BrokerRow> search_broker_candidates(const std::vector<BrokerRow> &rows, std::string_view server,
                                                  std::optional<std::string_view> platform) {
  const NameForms q = forms_of(server);
  if (q.normalized.empty()) return std::nullopt;

  std::vector<const BrokerRow *> candidates;
  for (const BrokerRow &row : rows)
    if (!platform || text::equals_ignoring_ascii_case(row.platform, *platform)) candidates.push_back(&row);

  // A specific name (with a blank, "-" or "_") only matches a spelling of itself.
  if (q.normalized.find_first_of(" -_") != std::string::npos) {
    const std::set<std::string> wanted = server_name_variants(server);
    for (const BrokerRow *row : candidates)
      if (shares_variant(server_name_variants(row->server_name), wanted)) return *row;
    // No fallback to containment here: "Acme-Live 2" must not settle for "Acme-Live", which is a
    // different server.
    return std::nullopt;
  }

  std::vector<NameForms> forms;
  forms.reserve(candidates.size());
  for (const BrokerRow *row : candidates) forms.push_back(forms_of(row->server_name));
  for (std::size_t i = 0; i < candidates.size(); ++i)
    if (forms[i].lower == q.lower) return *candidates[i];
  // A separate pass, so that an exact name further down the list beats an earlier row that agrees
  // only by key. The key lets "AcmeLive" find "Acme-Live".
  for (std::size_t i = 0; i < candidates.size(); ++i)
    if (forms[i].key == q.key) return *candidates[i];

  std::vector<const BrokerRow *> containing;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const NameForms &c = forms[i];
    // Containment is tried in both directions, as the query may be a shortened name or carry extra
    // text.
    if (contains(q.lower, c.lower) || contains(c.lower, q.lower) || contains(q.key, c.key) || contains(c.key, q.key))
      containing.push_back(candidates[i]);
  }
  if (containing.empty()) return std::nullopt;
  // A single containing row is accepted without a score; the minimum applies only when several
  // compete.
  if (containing.size() == 1) return *containing.front();

  std::vector<ScoredRow> scored = score_broker_candidates(containing, server);
  // The stable sort keeps directory order among equal scores: for "Acme", both "Acme-Live" and
  // "Acme-Demo" score 65, so the one listed first leads.
  std::stable_sort(scored.begin(), scored.end(), [](const ScoredRow &a, const ScoredRow &b) { return a.score > b.score; });
  if (scored.front().score < kMinCandidateScore) return std::nullopt;
  return *scored.front().row;
}

}  // namespace zolt::accounts
