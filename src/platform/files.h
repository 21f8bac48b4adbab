// SPDX-License-Identifier: GPL-3.0-or-later
// The file operations the program needs, on bare names in one folder:
// exists, list by mask, read whole, write safely (temporary file, then
// rename) and a rename that never replaces a file. Failures raise Error
// with the program's messages.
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

// Reads a whole file; "ファイル %s は開けません" names `shown_name`.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path, const std::string& shown_name);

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
// bytes go to a hidden temporary file in the same folder, are flushed to
// disk, and only then renamed over the old name. Raises
// "ファイル %s を作成できません" (with `shown_name`) when the file cannot be
// created and "ストリームへの書き込みエラー" when writing fails.
void WriteFileSafely(const std::string& path, const std::string& shown_name,
                     const std::vector<std::uint8_t>& bytes, WriteFaults* faults = nullptr);

// Renames without ever replacing an existing file; errors map to the
// program's rename messages.
void RenameNoReplace(const std::string& from, const std::string& to);

// The message of a failed rename for an errno value.
std::string RenameErrorMessage(int error_code, const std::string& from, const std::string& to);

}  // namespace kestrin
