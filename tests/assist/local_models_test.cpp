// ai_local_models against loopback model services: the bases in order, what counts as an answer,
// which entries are kept, and that every key is sealed and never returned.
#include "assist/local_models_command.h"

#include "assist/secret_store.h"
#include "fakes/command_call.h"
#include "fakes/fake_host.h"
#include "fakes/mock_http_server.h"
#include "service_fetch_support.h"
#include "fakes/temp_dir.h"

#include <gtest/gtest.h>

namespace zolt::assist {
namespace {

using namespace std::chrono_literals;
using testing::MockHttpServer;
using testing::ScopedSetting;

// Each mock service registers its reply under this path, and the first test compares the request
// target with it exactly. A base that ends in a slash must therefore not produce a doubled slash.
constexpr const char *kPath = "/api/local/ai-models";

using testing_support::error_of;
using testing_support::quick;

// The extra pair of braces around the entry makes "models" an array holding one object. Without it
// the value would be the bare object, the shape that the "models not a list" case turns away.
json one_model(const std::string &name, const std::string &key) {
  return {{"success", true},
          {"models", {{{"name", name}, {"baseUrl", "https://api.x.test/v1"}, {"model", "m-1"}, {"apiKey", key}}}}};
}

// Every test seals into a folder of its own.
class LocalModels : public ::testing::Test {
 protected:
  // Must stay declared before the setting below, whose initializer reads dir.path; members are
  // built in declaration order and destroyed in reverse, so the folder also outlives the setting
  // that points into it.
  testing::TempDir dir{"zolt-local-models"};
  ScopedSetting secrets{"secrets.dir", (dir.path / "secrets").string()};
};

TEST_F(LocalModels, AFailingFirstBaseGivesWayToTheSecond) {
  struct Case {
    const char *name;
    // Zero means that no HTTP answer exists at all: no reply is registered and the first base
    // becomes a port that refuses connections.
    int status;
    std::string body;
  };
  // The 500 row carries a complete, usable body, so only its status can disqualify it. The third
  // row shows that "success" has to be the boolean true; the text "true" does not count.
  const Case cases[] = {
      {"server error", 500, one_model("A", "sk-aaaa").dump()},
      {"not successful", 200, R"({"success":false,"models":[{"name":"A"}]})"},
      {"success as a text", 200, R"({"success":"true","models":[{"name":"A"}]})"},
      {"empty list", 200, R"({"success":true,"models":[]})"},
      {"models not a list", 200, R"({"success":true,"models":{"name":"A"}})"},
      {"not JSON", 200, "<html>"},
      {"refused", 0, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh servers for each row keep the request counts below at exactly one instead of adding up
    // over the table.
    MockHttpServer first, second;
    testing::RefusingPort closed;
    if (c.status) first.reply("GET", kPath, c.status, c.body);
    // The good answer is deliberately labelled text/plain: the body is parsed as JSON whatever its
    // content type says.
    second.reply("GET", kPath, 200, one_model("Second · gpt", "sk-second").dump(), "text/plain");
    // The list also exercises its own parsing: blanks around a comma are trimmed, the ftp entry is
    // passed over without ending the search, and the last base has a trailing slash.
    ScopedSetting bases("ai.local_models",
                        (c.status ? first.url() : closed.url()) + " , ftp://skipped.test," + second.url("/"));
    auto result = run_local_models(quick(), nullptr);
    ASSERT_TRUE(result.ok()) << result.error();
    ASSERT_EQ(result.value()["models"].size(), 1u);
    EXPECT_EQ(result.value()["models"][0]["name"], "Second · gpt");
    // An ASSERT, because the next lines index requests()[0], which must exist.
    ASSERT_EQ(second.request_count(), 1u);
    EXPECT_EQ(second.requests()[0].method, "GET");
    EXPECT_EQ(second.requests()[0].target, kPath);
  }
}

TEST_F(LocalModels, TheFirstAnsweringBaseWinsAndNoneAnsweringFails) {
  MockHttpServer first, second;
  first.reply("GET", kPath, 200, one_model("First", "sk-first").dump());
  second.reply("GET", kPath, 200, one_model("Second", "sk-second").dump());
  {
    ScopedSetting bases("ai.local_models", first.url() + "," + second.url());
    auto result = run_local_models(quick(), nullptr);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value()["models"][0]["name"], "First");
    // No request at all reached the second service, so the bases are asked one after another and
    // the search stops at the first answer.
    EXPECT_EQ(second.request_count(), 0u);
  }
  testing::RefusingPort a, b;
  // Three ways to end up without an answer: two bases that refuse, two entries with schemes that
  // are not used, and an empty list. The caller sees the same error for all of them.
  for (const std::string &list : {a.url() + "," + b.url(), std::string("javascript:alert(1), file:///etc"),
                                  std::string("")}) {
    SCOPED_TRACE(list);
    ScopedSetting bases("ai.local_models", list);
    EXPECT_EQ(error_of(run_local_models(quick(), nullptr)), kLocalModelsDown);
  }
}

TEST_F(LocalModels, KeepsCompleteEntriesSealsTheirKeysAndReturnsNoKey) {
  const std::string long_name(81, 'n');
  // The first two entries are kept and each later one fails for a single reason. Texts are trimmed
  // before use, and a temperature that is not a number becomes null without costing the entry its
  // place. Names decide the secret's key name, so a second "Kimi" would overwrite the first one's
  // key; the first entry wins.
  json models = json::array({
      {{"name", " GPT · 4o "}, {"baseUrl", " https://api.a.test/v1 "}, {"model", " gpt-4o "},
       {"apiKey", " sk-gpt-secret "}, {"temperature", 0.7}},
      {{"name", "Kimi"}, {"baseUrl", "https://api.k.test/v1"}, {"model", "kimi-k2"}, {"apiKey", "sk-kimi"},
       {"temperature", "hot"}},
      {{"baseUrl", "https://x/v1"}, {"model", "m"}, {"apiKey", "sk-no-name"}},
      {{"name", "Blank address"}, {"baseUrl", "  "}, {"model", "m"}, {"apiKey", "sk-blank"}},
      {{"name", "No model"}, {"baseUrl", "https://x/v1"}, {"apiKey", "sk-no-model"}},
      {{"name", "No key"}, {"baseUrl", "https://x/v1"}, {"model", "m"}},
      {{"name", "Numeric key"}, {"baseUrl", "https://x/v1"}, {"model", "m"}, {"apiKey", 12345678}},
      {{"name", "Bad\nname"}, {"baseUrl", "https://x/v1"}, {"model", "m"}, {"apiKey", "sk-control"}},
      {{"name", long_name}, {"baseUrl", "https://x/v1"}, {"model", "m"}, {"apiKey", "sk-too-long"}},
      {{"name", "Kimi"}, {"baseUrl", "https://other/v1"}, {"model", "m"}, {"apiKey", "sk-kimi-again"}},
      "not an entry",
  });
  MockHttpServer service;
  service.reply("GET", kPath, 200, json{{"success", true}, {"models", models}}.dump());
  ScopedSetting bases("ai.local_models", service.url());
  auto result = run_local_models(quick(), nullptr);
  ASSERT_TRUE(result.ok()) << result.error();

  const json expected = json::parse(R"({"models":[
    {"name":"GPT · 4o","baseUrl":"https://api.a.test/v1","model":"gpt-4o","temperature":0.7,"keyName":"ai.relay.GPT · 4o"},
    {"name":"Kimi","baseUrl":"https://api.k.test/v1","model":"kimi-k2","temperature":null,"keyName":"ai.relay.Kimi"}]})");
  // Comparing the whole value also catches a field that should not be there, not just wrong or
  // missing ones.
  EXPECT_EQ(result.value(), expected);
  const std::string reply = result.value().dump();
  // Every textual key in the table starts with "sk-", so this one search covers kept and dropped
  // entries alike.
  EXPECT_EQ(reply.find("sk-"), std::string::npos) << reply;
  EXPECT_EQ(reply.find("apiKey"), std::string::npos) << reply;

  // The sealed key is the trimmed one, stored under the same keyName the answer gives to the page.
  EXPECT_EQ(secret_get("ai.relay.GPT · 4o").value_or("(none)"), "sk-gpt-secret");
  EXPECT_EQ(secret_get("ai.relay.Kimi").value_or("(none)"), "sk-kimi");  // the repeated name's key is not taken
  for (const char *dropped : {"ai.relay.Blank address", "ai.relay.No model", "ai.relay.Numeric key"})
    EXPECT_FALSE(secret_has(dropped)) << dropped;
}

TEST_F(LocalModels, AListOfOnlyIncompleteEntriesIsAnEmptyAnswer) {
  // The service answered: the page keeps its saved list rather than hearing "not connected".
  MockHttpServer first, second;
  // Unlike the "empty list" row of the first test, this list has an entry before filtering. That
  // makes it an answer, so the second base is not asked although it could offer a complete entry.
  first.reply("GET", kPath, 200, R"({"success":true,"models":[{"name":"A","model":"m"}]})");
  second.reply("GET", kPath, 200, one_model("B", "sk-b").dump());
  ScopedSetting bases("ai.local_models", first.url() + "," + second.url());
  auto result = run_local_models(quick(), nullptr);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value(), json::parse(R"({"models":[]})"));
  EXPECT_EQ(second.request_count(), 0u);
}

TEST_F(LocalModels, TheCommandIsInTheTableAndTakesNoAddressFromThePage) {
  MockHttpServer service, page_named;
  service.reply("GET", kPath, 200, one_model("Table", "sk-table").dump());
  page_named.reply("GET", kPath, 200, one_model("Page", "sk-page").dump());
  ScopedSetting bases("ai.local_models", service.url());
  testing::TestApp t;
  // The argument names a working service with a complete entry of its own, so honouring it would
  // yield "ai.relay.Page" and a request there.
  auto answer = testing::call_command(t.app, "ai_local_models", {{"baseUrl", page_named.url()}});
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(answer.value["models"][0]["keyName"], "ai.relay.Table");
  EXPECT_EQ(page_named.request_count(), 0u);
}

}  // namespace
}  // namespace zolt::assist
