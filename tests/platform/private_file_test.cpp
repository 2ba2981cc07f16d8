// Owner-only files: atomic replacement that never loses the old file, and the checks made before
// a key file is trusted.
#include "fakes/temp_dir.h"
#include "platform/private_file.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace zolt::platform;

using zolt::testing::TempDir;
using zolt::testing::mode_of;

namespace {


// A file that cannot be opened reads as an empty string, so a match with non-empty content also
// shows that the file exists.
std::string slurp(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Names starting with a dot are listed too, so a hidden temporary would show up. The order is
// unspecified, so the callers compare against a single name.
std::vector<std::string> names_in(const fs::path &dir) {
  std::vector<std::string> out;
  for (const auto &e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  return out;
}

// A file size limit makes the next write past it fail part-way with EFBIG, as a full disk would.
struct FileSizeLimit {
  rlimit old{};
  sighandler_t old_handler;
  explicit FileSizeLimit(rlim_t bytes) {
    // By default SIGXFSZ ends the process. Ignoring it is what lets the write return an error to
    // the code under test.
    old_handler = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit lim = old;
    // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can raise
    // the soft one again without privileges.
    lim.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lim);
  }
  // The limit goes back before the handler, so no write can meet the small limit while the signal
  // is deadly again. Both are process-wide, so the object should live only around the call being
  // tested.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, old_handler);
  }
};

}  // namespace

// ------------------------------------------------------------------ folders

TEST(PrivateDir, CreatesMissingFoldersOwnerOnlyAndNarrowsAnOpenOne) {
  TempDir tmp;
  // Neither level exists yet, so the modes below cover the parent made on the way as well as the
  // last folder.
  const fs::path nested = tmp.path / "a" / "b";
  ASSERT_TRUE(make_private_dir(nested).ok());
  EXPECT_EQ(mode_of(tmp.path / "a"), 0700u);
  EXPECT_EQ(mode_of(nested), 0700u);

  const fs::path open = tmp.path / "open";
  fs::create_directory(open);
  ::chmod(open.c_str(), 0755);
  ASSERT_TRUE(make_private_dir(open).ok());
  EXPECT_EQ(mode_of(open), 0700u);

  // A regular file in the middle of the path makes the system answer ENOTDIR, whose text is
  // expected unchanged.
  std::ofstream(tmp.path / "file") << "x";
  EXPECT_EQ(make_private_dir(tmp.path / "file" / "sub").error(), "Not a directory");
}

// ------------------------------------------------------------------ atomic replacement

TEST(ReplacePrivateFile, WritesOwnerOnlyAndReplacesWhole) {
  TempDir tmp;
  const fs::path target = tmp.path / "entry.bin";
  // The old content is longer than the three new bytes, so writing in place without truncating
  // would leave a visible tail. The 0644 mode must not carry over either.
  std::ofstream(target) << "an older and much longer content";
  ::chmod(target.c_str(), 0644);

  ASSERT_TRUE(replace_private_file(target, "new").ok());
  EXPECT_EQ(slurp(target), "new");
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_EQ(names_in(tmp.path), std::vector<std::string>{"entry.bin"});
}

TEST(ReplacePrivateFile, AFailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
  TempDir tmp;
  const fs::path target = tmp.path / "entry.bin";
  const std::string old = "old content";
  // Written before the limit applies, as these 11 bytes would not fit under 8 themselves.
  ASSERT_TRUE(replace_private_file(target, old).ok());

  // Declared outside the block so that the limit is lifted before the checks run and possibly
  // print.
  zolt::Status status;
  {
    FileSizeLimit limit(8);  // the new content is cut off after 8 bytes
    // The system cuts a write that crosses the limit short at 8 bytes, and only the following
    // write, starting at the limit, gets EFBIG. A short count must therefore be followed up for
    // this error to appear.
    status = replace_private_file(target, std::string(4096, 'n'));
  }
  EXPECT_EQ(status.error(), "File too large");
  EXPECT_EQ(slurp(target), old);
  EXPECT_EQ(names_in(tmp.path), std::vector<std::string>{"entry.bin"});
}

TEST(ReplacePrivateFile, AFailedRenameLeavesNoTemporary) {
  TempDir tmp;
  const fs::path target = tmp.path / "taken";
  fs::create_directories(target / "inside");  // a non-empty folder cannot be renamed over
  EXPECT_FALSE(replace_private_file(target, "x").ok());
  // Only the top level is listed, so "inside" does not appear, while a temporary left beside the
  // target would.
  auto names = names_in(tmp.path);
  EXPECT_EQ(names, std::vector<std::string>{"taken"});
}

TEST(CreatePrivateFileOnce, TheFirstPublisherWins) {
  TempDir tmp;
  const fs::path target = tmp.path / "key";
  bool created = false;
  ASSERT_TRUE(create_private_file_once(target, "first", created).ok());
  EXPECT_TRUE(created);
  // Losing is a success, not an error: the flag, still true from the first call, must be set back
  // to false, and the content stays "first".
  ASSERT_TRUE(create_private_file_once(target, "second", created).ok());
  EXPECT_FALSE(created);
  EXPECT_EQ(slurp(target), "first");
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_EQ(names_in(tmp.path), std::vector<std::string>{"key"});
}

// ------------------------------------------------------------------ reading a file that must be ours alone

TEST(ReadOwnerOnlyFile, RefusesWhatOthersCouldReadOrReplace) {
  TempDir tmp;
  const fs::path good = tmp.path / "good";
  std::ofstream(good) << "secret";
  ::chmod(good.c_str(), 0600);
  EXPECT_EQ(read_owner_only_file(good, 64).value(), "secret");

  struct Case {
    const char *name;
    // Run inside the loop below, while the captured folder and good file still exist.
    std::function<fs::path()> make;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"group readable", [&] {
         fs::path p = tmp.path / "group";
         std::ofstream(p) << "secret";
         ::chmod(p.c_str(), 0640);
         return p;
       }, "open to other users (mode 0640)"},
      {"symbolic link to a good file", [&] {
         fs::path p = tmp.path / "link";
         // The target passes by itself, as checked above, so the refusal is due to the link alone.
         fs::create_symlink(good, p);
         return p;
       }, "not a regular file (symbolic link)"},
      {"a folder", [&] {
         // Mode 0700 gives others nothing, which leaves the file type as the reason for refusal.
         fs::path p = tmp.path / "dir";
         fs::create_directory(p);
         ::chmod(p.c_str(), 0700);
         return p;
       }, "not a regular file"},
      {"missing", [&] { return tmp.path / "none"; }, "No such file or directory"},
      {"too large", [&] {
         // 100 bytes against the limit of 64 passed below, with a mode that is otherwise accepted.
         fs::path p = tmp.path / "large";
         std::ofstream(p) << std::string(100, 'x');
         ::chmod(p.c_str(), 0600);
         return p;
       }, "File too large"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_owner_only_file(c.make(), 64).error(), c.error);
  }
}

TEST(ReadOwnerOnlyFile, RefusesAFileOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
  TempDir tmp;
  const fs::path p = tmp.path / "foreign";
  std::ofstream(p) << "secret";
  ::chmod(p.c_str(), 0600);
  // Mode and size are acceptable, and root can open the file regardless, so the error has to come
  // from comparing the owner. The uid needs no account.
  ASSERT_EQ(::chown(p.c_str(), 4242, 4242), 0);
  EXPECT_EQ(read_owner_only_file(p, 64).error(), "owned by another user (uid 4242)");
}

TEST(RemoveFile, TellsWhetherThereWasOne) {
  TempDir tmp;
  const fs::path p = tmp.path / "f";
  std::ofstream(p) << "x";
  bool removed = false;
  ASSERT_TRUE(remove_file(p, removed).ok());
  EXPECT_TRUE(removed);
  // A file already gone counts as success, and the flag is reset to false.
  ASSERT_TRUE(remove_file(p, removed).ok());
  EXPECT_FALSE(removed);
}
