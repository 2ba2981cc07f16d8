/*
 * Reads and publishes files through POSIX calls, so that mode, owner and flushing are explicit.
 * Both writers share one route: a temporary file beside the target is filled and flushed, then
 * takes its final name by rename, which replaces, or by hard link, which fails when the name is
 * taken; the folder is flushed last. The owner-only reader checks the descriptor it has opened and
 * reads from that same one. Failures carry the text for errno, which is saved before any cleanup
 * call can change it.
 */
#include "platform/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

namespace zolt::platform {
namespace {

std::string system_text(int err) { return std::generic_category().message(err); }

Failure fail(int err) { return {system_text(err)}; }

// Closes on scope exit unless released; close errors after a successful fsync change nothing.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  // Hands the descriptor over so that the destructor does not close it a second time.
  int release() {
    int f = fd;
    fd = -1;
    return f;
  }
};

bool write_all_bytes(int fd, std::string_view content, int &err) {
  const char *p = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno;
      return false;
    }
    // A write may take fewer bytes than asked, so the rest is offered again from where it stopped.
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// The folder entry of a rename or link reaches the disk only when the folder itself is flushed.
void sync_dir(const std::filesystem::path &dir) {
  // A bare file name has an empty parent, which means the current folder. Failures are ignored,
  // since the new name is already in place by now.
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Writes `content` to a fresh 0600 file beside `path` and flushes it; its name goes to `temp`.
Status write_temp_beside(const std::filesystem::path &path, std::string_view content,
                             std::string &temp) {
  // The temporary file shares the target's folder because neither rename nor link works across
  // file systems. For "a.key" the pattern is ".a.key.tmp-XXXXXX".
  const std::filesystem::path dir = path.parent_path();
  std::string pattern = (dir / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
  // mkostemp writes the chosen name into its argument, so it needs a writable buffer with a
  // terminating zero.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  Fd file{::mkostemp(name.data(), O_CLOEXEC)};
  if (file.fd < 0) return fail(errno);
  temp.assign(name.data());
  int err = 0;
  // Sets the mode to exactly 0600 before any content is written, whatever the umask removed at
  // creation.
  if (::fchmod(file.fd, 0600) != 0)
    err = errno;
  else if (!write_all_bytes(file.fd, content, err))
    ;  // err is set
  else if (::fsync(file.fd) != 0)
    err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    return fail(err);
  }
  // Some file systems report a write error only at close, so the result counts before the file may
  // be published.
  if (::close(file.release()) != 0) {
    err = errno;
    ::unlink(temp.c_str());
    return fail(err);
  }
  return {};
}

FileFailure file_failure(int err) { return {{system_text(err)}}; }

FileContent read_open_file(int fd, std::size_t max_size) {
  std::string out;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return file_failure(errno);
    if (n == 0) return out;
    // Tested before appending, so the result never exceeds the limit and exactly max_size bytes
    // still pass. It also catches a file that grows after its size was checked.
    if (out.size() + static_cast<std::size_t>(n) > max_size) return file_failure(EFBIG);
    out.append(buf, static_cast<std::size_t>(n));
  }
}

}  // namespace

Status make_private_dir(const std::filesystem::path &dir) {
  std::filesystem::path prefix;
  // For "/a/b" the prefixes are "/", "/a" and "/a/b", and mkdir runs on the last two. Parents that
  // already exist keep their mode; the checks below concern `dir` alone.
  for (const auto &part : dir) {
    prefix /= part;
    if (part.empty() || part == "/" || part == "." || part == "..") continue;
    if (::mkdir(prefix.c_str(), 0700) == 0) continue;
    if (errno != EEXIST) return fail(errno);
  }
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return fail(errno);
  if (!S_ISDIR(st.st_mode)) return fail(ENOTDIR);
  if (st.st_uid != ::geteuid()) return Failure{"owned by another user (uid " + std::to_string(st.st_uid) + ")"};
  // 0755 & 077 is 055, so the folder is narrowed; 0700 gives 0 and is left alone.
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return fail(errno);
  return {};
}

Status replace_private_file(const std::filesystem::path &path, std::string_view content) {
  std::string temp;
  if (auto written = write_temp_beside(path, content, temp); !written.ok()) return written;
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return fail(err);
  }
  sync_dir(path.parent_path());
  return {};
}

Status create_private_file_once(const std::filesystem::path &path, std::string_view content,
                                    bool &created) {
  created = false;
  std::string temp;
  if (auto written = write_temp_beside(path, content, temp); !written.ok()) return written;
  int rc = ::link(temp.c_str(), path.c_str());
  // The temporary name goes in either case; after a successful link the content lives on under
  // `path`. EEXIST is no failure, it just leaves `created` false.
  int err = errno;
  ::unlink(temp.c_str());
  if (rc != 0 && err != EEXIST) return fail(err);
  created = rc == 0;
  sync_dir(path.parent_path());
  return {};
}

FileContent read_whole_file(const std::filesystem::path &path, std::size_t max_size) {
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return file_failure(errno);
  return read_open_file(file.fd, max_size);
}

FileContent read_owner_only_file(const std::filesystem::path &path, std::size_t max_size) {
  // O_NOFOLLOW makes open fail with ELOOP when the last component is a symbolic link, and O_NOCTTY
  // keeps a terminal device from becoming the controlling terminal.
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY)};
  using Kind = FileRefusal::Kind;
  if (file.fd < 0) {
    if (errno == ELOOP) return FileFailure{{"not a regular file (symbolic link)"}, FileRefusal{Kind::NotRegular}};
    return file_failure(errno);
  }
  struct stat st {};
  // Asking the descriptor rather than the path ties the checks to the very file that is read, even
  // if the name is replaced meanwhile.
  if (::fstat(file.fd, &st) != 0) return file_failure(errno);
  const FileRefusal found{Kind::NotRegular, static_cast<unsigned>(st.st_mode & 07777), static_cast<unsigned>(st.st_uid),
                          static_cast<std::uintmax_t>(st.st_size)};
  auto refused = [&](Kind kind, std::string text) {
    FileRefusal r = found;
    r.kind = kind;
    return FileContent(FileFailure{{std::move(text)}, r});
  };
  if (!S_ISREG(st.st_mode)) return refused(Kind::NotRegular, "not a regular file");
  if (st.st_uid != ::geteuid())
    return refused(Kind::OtherOwner, "owned by another user (uid " + std::to_string(st.st_uid) + ")");
  if ((st.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", found.mode);
    return refused(Kind::OpenToOthers, std::string("open to other users (mode ") + mode + ")");
  }
  if (found.size > max_size) return refused(Kind::TooLarge, system_text(EFBIG));
  return read_open_file(file.fd, max_size);
}

Status remove_file(const std::filesystem::path &path, bool &removed) {
  removed = false;
  if (::unlink(path.c_str()) == 0) {
    removed = true;
    return {};
  }
  if (errno == ENOENT) return {};
  return fail(errno);
}

bool file_exists(const std::filesystem::path &path) {
  struct stat st {};
  // stat follows links, so a dangling one counts as absent, as does a path that stat cannot reach.
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace zolt::platform
