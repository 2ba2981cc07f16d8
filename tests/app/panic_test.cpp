// The panic writer: stderr always, the log file when it can be opened, a backtrace in both.
#include "app/panic.h"
#include "fakes/stderr_capture.h"
#include "fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>

namespace fs = std::filesystem;

namespace {

// The panic log goes to the working folder, so each test works in a fresh one.
struct InTempDir {
  fs::path previous = fs::current_path();
  zolt::testing::TempDir tmp{"zolt-panic"};
  const fs::path &dir = tmp.path;
  InTempDir() { fs::current_path(dir); }
  ~InTempDir() { fs::current_path(previous); }
};

}  // namespace

TEST(PanicLog, TwoPanicsAppendTwoTimeStampedEntriesWithBacktraces) {
  InTempDir tmp;
  zolt::testing::StderrCapture capture;
  zolt::write_panic_log("src/x.cpp:10: first");
  zolt::write_panic_log("src/x.cpp:20: second");
  std::ifstream in(tmp.dir / "zolt-panic.log");
  std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::regex entry(R"((^|\n)\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} \[zolt-panic\] \[zolt-panic\] src/x\.cpp:\d+: (first|second)\n\[zolt-panic\] backtrace:\n)");
  auto begin = std::sregex_iterator(log.begin(), log.end(), entry);
  EXPECT_EQ(std::distance(begin, std::sregex_iterator()), 2) << log;
  EXPECT_NE(log.find("write_panic_log"), std::string::npos) << "backtrace names the frames";
  std::string err = capture.text();
  EXPECT_NE(err.find("[zolt-panic] src/x.cpp:10: first\n[zolt-panic] backtrace:\n"), std::string::npos);
}

TEST(PanicLog, StillReachesStderrWhenTheLogCannotBeOpened) {
  InTempDir tmp;
  // A folder in the log's place makes the open fail, whoever runs the test (root ignores modes).
  fs::create_directory(tmp.dir / "zolt-panic.log");
  zolt::testing::StderrCapture capture;
  zolt::write_panic_log("unwritable");
  EXPECT_NE(capture.text().find("[zolt-panic] unwritable\n[zolt-panic] backtrace:\n"), std::string::npos);
}

TEST(PanicLog, AnUncaughtExceptionOnAnyThreadIsReportedAndEndsTheProcess) {
  EXPECT_EXIT(
      {
        zolt::install_panic_hook();
        std::thread([] { throw std::runtime_error("reader died"); }).join();
      },
      ::testing::ExitedWithCode(101), "\\[zolt-panic\\] uncaught exception: reader died");
}

TEST(PanicLog, AFatalSignalIsReportedAndStillEndsTheProcessWithThatSignal) {
  InTempDir tmp;  // the child's panic log lands here
  EXPECT_EXIT(
      {
        zolt::install_panic_hook();
        std::raise(SIGSEGV);
      },
      ::testing::KilledBySignal(SIGSEGV), "\\[zolt-panic\\] fatal signal 11 \\(Segmentation fault\\)\n\\[zolt-panic\\] backtrace:");
}
