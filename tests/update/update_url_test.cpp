// Which installer addresses are accepted and what the saved file is called.
#include "update/update_url.h"

#include <gtest/gtest.h>

namespace zolt::update {
namespace {

TEST(UpdateUrl, AddressRules) {
  struct Case {
    const char *url;
    const char *refusal;  // nullptr: accepted
  };
  const Case cases[] = {
      {"https://dl.example.com/setup.exe", nullptr},
      {"  https://dl.example.com/a  ", nullptr},
      {"http://localhost/x.exe", nullptr},
      {"http://LocalHost:8080/x.exe", nullptr},
      {"http://127.0.0.1:9/x.exe", nullptr},
      {"http://dl.example.com/x.exe", "下载地址需要是 https"},
      {"http://127.0.0.2/x.exe", "下载地址需要是 https"},
      {"http://127.1/x.exe", nullptr},  // the parser's normal form of 127.0.0.1
      {"ftp://dl.example.com/x.exe", "下载地址需要是 https"},
      {"https://user@dl.example.com/x.exe", "下载地址无效"},
      {"https://:pw@dl.example.com/x.exe", "下载地址无效"},
      {"not a url", "下载地址无效"},
      {"", "下载地址无效"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.url);
    auto r = validate_update_url(c.url);
    // ASSERT stops the whole test here, because error() is read next and needs a failed result.
    if (c.refusal) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), c.refusal);
    } else {
      EXPECT_TRUE(r.ok()) << r.error();
    }
  }
}

// The name comes from the last path segment without its query, percent-decoded and then cleaned.
// "My%20Setup%201.2.EXE" loses its spaces but keeps its case, while "a;b$c(d).zip" cleans to
// "abcd.zip" and gains ".exe" because it ends in neither .exe nor .msi.
TEST(UpdateUrl, NameRules) {
  struct Case {
    const char *url, *name;
  };
  const Case cases[] = {
      {"https://x.test/releases/download?token=1", "download.exe"},
      {"https://x.test/releases/", "setup.exe"},
      {"https://x.test", "setup.exe"},
      {"https://x.test/My%20Setup%201.2.EXE", "MySetup1.2.EXE"},
      {"https://x.test/tool.msi", "tool.msi"},
      {"https://x.test/Tool.MSI?x", "Tool.MSI"},
      {"https://x.test/%E5%AE%89%E8%A3%85.exe", "setup.exe"},  // the Chinese name cleans to ".exe"
      {"https://x.test/%E5%AE%89%E8%A3%85", "setup.exe"},
      {"https://x.test/%FF%FEa.exe", "FFFEa.exe"},  // not UTF-8 once decoded: the raw segment
      {"https://x.test/..", "setup.exe"},
      {"https://x.test/.msi", "setup.exe"},
      {"https://x.test/a;b$c(d).zip", "abcd.zip.exe"},
      {"not a url", "setup.exe"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(installer_name_for_url(c.url), c.name);
  }
  // The 80-character limit leaves out the extension: 100 letters plus ".exe" come back as 84
  // characters and stay runnable.
  EXPECT_EQ(installer_name_for_url("https://x.test/" + std::string(100, 'a') + ".exe"),
            std::string(80, 'a') + ".exe");
  EXPECT_EQ(installer_path_for_url("https://x.test/a.exe", "/tmp/dl").value(),
            std::filesystem::path("/tmp/dl/a.exe"));
  // An empty directory must give an error, not a path relative to the working directory.
  EXPECT_EQ(installer_path_for_url("https://x.test/a.exe", "").error(), "找不到下载目录");
}

}  // namespace
}  // namespace zolt::update
