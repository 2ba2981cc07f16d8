// Files only the current user may read: secrets and the keys that seal them. Folders are made
// 0700, files 0600, and a file is never left half-written where a reader could find it.
#pragma once

#include "base/result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zolt::platform {

// A file operation that fails says so with the system's text for what failed ("Permission denied").

// What read_owner_only_file found wrong with a file that is there, so that a caller can tell the
// user what to fix rather than only that it failed.
struct FileRefusal {
  enum class Kind { NotRegular, OtherOwner, OpenToOthers, TooLarge };
  Kind kind;
  unsigned mode = 0;        // permission bits as found (0644); 0 for a symbolic link
  unsigned uid = 0;         // the owner as found
  std::uintmax_t size = 0;  // bytes as found
};

struct FileFailure : Failure {
  std::optional<FileRefusal> refusal = std::nullopt;  // set when read_owner_only_file refused what it found
};
// The file's bytes.
using FileContent = Result<std::string, FileFailure>;

// Creates `dir` and its missing parents, each with mode 0700. `dir` itself must end up a folder of
// this user closed to everyone else: an existing one open to others is narrowed to 0700, one that
// belongs to another user is refused.
Status make_private_dir(const std::filesystem::path &dir);

// Replaces `path` with `content` so that a reader sees either the old file or the whole new one:
// a 0600 temporary file in the same folder is written, flushed to disk, renamed over the target
// and the folder flushed. On any failure the temporary file is removed and the old file stays
// byte for byte.
Status replace_private_file(const std::filesystem::path &path, std::string_view content);

// Publishes `content` at `path` only when nothing is there yet (the same temporary-file steps,
// then a hard link that fails when the name exists, so two processes never both win).
// `created` tells whether this call made the file.
Status create_private_file_once(const std::filesystem::path &path, std::string_view content,
                                    bool &created);

// The whole file; larger than `max_size` is an error rather than a huge read by mistake.
FileContent read_whole_file(const std::filesystem::path &path, std::size_t max_size = 1u << 20);

// Like read_whole_file, but refuses anything other than a regular file (a symbolic link
// included) owned by this user with no access for group or others, saying why in `refusal`.
FileContent read_owner_only_file(const std::filesystem::path &path, std::size_t max_size);

// Removes the file; `removed` is false when there was none.
Status remove_file(const std::filesystem::path &path, bool &removed);

bool file_exists(const std::filesystem::path &path);

}  // namespace zolt::platform
