// The content security policies of the web root: only the strategy worker's own script may
// evaluate text, and the hosts choose by the file that was found, so no spelling of an address
// gives a document the worker's policy.
#include "app/content_policy.h"
#include "app/web_root.h"
#include "fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace zolt;
namespace fs = std::filesystem;

namespace {

TEST(ContentPolicy, OnlyTheWorkerScriptMayEvaluate) {
  EXPECT_EQ(content_security_policy_for("/js/ea/ea-worker.js"), kStrategyWorkerContentSecurityPolicy);
  for (const char *path : {"/index.html", "/", "/js/ea/sandbox.js", "/js/ea/ea-worker.json",
                           "/js/ea/ea-worker.js.html", "/JS/ea/ea-worker.js", "/ea-worker.js",
                           "/strategies/js/ea/ea-worker.js", "js/ea/ea-worker.js"})
    EXPECT_EQ(content_security_policy_for(path), kPageContentSecurityPolicy) << path;
  EXPECT_EQ(kPageContentSecurityPolicy.find("'unsafe-eval'"), std::string_view::npos);
  EXPECT_NE(kStrategyWorkerContentSecurityPolicy.find("connect-src 'none'"), std::string_view::npos);
  EXPECT_NE(kStrategyWorkerContentSecurityPolicy.find("worker-src 'none'"), std::string_view::npos);
}

// What the hosts pass: the path of the asset that the lookup found for the request.
TEST(ContentPolicy, ChosenByTheFileServedWhateverTheRequestSpelling) {
  zolt::testing::TempDir root("zolt-policy");
  fs::create_directories(root.path / "js" / "ea");
  std::ofstream(root.path / "index.html") << "<!doctype html>";
  std::ofstream(root.path / "js" / "ea" / "ea-worker.js") << "// worker";
  const struct {
    const char *request;
    const char *served;  // nullptr: nothing served
  } cases[] = {
      {"/js/ea/ea-worker.js", "/js/ea/ea-worker.js"},
      {"/js/ea/ea-worker.js?x", "/js/ea/ea-worker.js"},
      {"/js/ea/./ea-worker.js#y", "/js/ea/ea-worker.js"},
      {"/js/ea/%65a-worker.js", "/js/ea/ea-worker.js"},
      {"//js//ea/ea-worker.js", "/js/ea/ea-worker.js"},
      {"/js/ea/../ea/ea-worker.js", nullptr},
      {"/js/ea/ea-worker", "/index.html"},  // the page fallback serves the document
      {"/js/ea/ea-worker.js/", "/js/ea/ea-worker.js"},
  };
  for (const auto &c : cases) {
    auto asset = find_web_asset_on_disk(root.path, c.request);
    if (!c.served) {
      EXPECT_FALSE(asset) << c.request;
      continue;
    }
    ASSERT_TRUE(asset) << c.request;
    EXPECT_EQ(asset->path, c.served) << c.request;
    EXPECT_EQ(content_security_policy_for(asset->path),
              std::string_view(c.served) == "/index.html" ? kPageContentSecurityPolicy
                                                          : kStrategyWorkerContentSecurityPolicy)
        << c.request;
  }
}

}  // namespace
