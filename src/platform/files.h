// SPDX-License-Identifier: GPL-3.0-or-later
// The file operations the program needs, on bare names in one folder:
// exists, list by mask, bounded reads, safe writes (temporary file, then
// rename, keeping what the user set on the old file) and a rename that never
// replaces a file. Failures raise Error with the program's messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kestrin {

inline constexpr const char* kCannotOpen = "ファイル %s は開けません";
inline constexpr const char* kCannotCreate = "ファイル %s を作成できません";
inline constexpr const char* kStreamWriteError = "ストリームへの書き込みエラー";
inline constexpr const char* kFileNotFound = "ファイルが見つかりません";
inline constexpr const char* kInvalidFileName = "不正なファイル名です";
inline constexpr const char* kTooManyOpenFiles = "オープンしたファイルが多すぎます";
inline constexpr const char* kAccessDenied = "ファイルへのアクセスが拒否されました";
inline constexpr const char* kIoError = "I/O エラー (%s)";

// Whether "*.bmp"-style mask matches a name; letter case is ignored.
bool MatchesMask(const std::string& name, const std::string& mask);

// The ordinary, non-hidden files of a folder whose names match the mask,
// sorted by name (letter case ignored, then byte order).
std::vector<std::string> ListFiles(const std::string& directory, const std::string& mask);

// Joins a bare name to the folder ("." leaves it bare).
std::string PathIn(const std::string& directory, const std::string& name);

// A regular file of that name exists (a folder of that name does not count).
bool FileExists(const std::string& path);

// Reads a whole file; "ファイル %s は開けません" names `shown_name` when it cannot
// be opened or is no regular file (opening never waits, on a pipe or device
// either). A file larger than `limit` bytes is refused with Error(too_large)
// before anything is read.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path, const std::string& shown_name,
                                        std::uint64_t limit = UINT64_MAX,
                                        const std::string& too_large = "");

// Reads at most the first `limit` bytes of a file, as ReadWholeFile opens it.
std::vector<std::uint8_t> ReadFileHead(const std::string& path, const std::string& shown_name,
                                       std::size_t limit);

// Test seam for the write path: fail the n-th write call (1-based) from now
// on, as a full disk would (0 never fails), and a hook that runs before
// every write call with its number, so a test can stop the process there.
struct WriteFaults {
  int fail_at_write = 0;
  int writes_seen = 0;
  std::function<void(int write_number)> before_write;
};

// Bytes per write call: a frame takes several, so a test can stop a save
// part-way.
inline constexpr std::size_t kWriteChunk = 256 * 1024;

// Writes a file so that it is either wholly replaced or left as it was: the
// bytes go to a hidden temporary file beside the file, are flushed to disk,
// and only then renamed over it, and the folder is flushed after. What the
// user set on the old file holds: a file the user may not write is refused
// and left alone; a symbolic link is written through (its final target is
// replaced, the link stays); the permission bits, and owner and group where
// the process may set them, are kept. Where the folder takes no new file but
// the file itself may be written, it is rewritten in place, which a failed
// or killed write can leave cut short. Raises "ファイル %s を作成できません"
// (with `shown_name`) when the file cannot be created and
// "ストリームへの書き込みエラー" when writing fails.
void WriteFileSafely(const std::string& path, const std::string& shown_name,
                     const std::vector<std::uint8_t>& bytes, WriteFaults* faults = nullptr);

// A file's path and the name its messages show.
struct FileTarget {
  std::string path;
  std::string shown_name;
};

// Writes a new file as WriteFileSafely does, but never over an existing one:
// the finished temporary file is installed with a rename that never
// replaces. When a file of that name appeared in the meantime (another
// program saving beside us), `next` gives the following target to try, or
// raises an Error when there is none. Returns the target written.
FileTarget WriteNewFileSafely(const FileTarget& first, const std::function<FileTarget()>& next,
                              const std::vector<std::uint8_t>& bytes,
                              WriteFaults* faults = nullptr);

// The name pattern (for mkstemp) of a hidden temporary file beside `path`:
// ".NAME.kestrin-PID-XXXXXX", our process id in it so that a later run can
// tell whether its writer still lives.
std::string TemporaryPathBeside(const std::string& path);

// Whether a name is one of our hidden temporary files, and the process id of
// the program that wrote it (0 when it is none).
long TemporaryFileWriter(const std::string& name);

// Removes the temporary files in a folder whose writers are no longer
// running: what a killed save left behind. A running program's are kept.
void RemoveStaleTemporaryFiles(const std::string& directory);

// Renames without ever replacing an existing file; errors map to the
// program's rename messages.
void RenameNoReplace(const std::string& from, const std::string& to);

// The message of a failed rename for an errno value.
std::string RenameErrorMessage(int error_code, const std::string& from, const std::string& to);

}  // namespace kestrin
