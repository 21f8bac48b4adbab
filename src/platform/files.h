// SPDX-License-Identifier: GPL-3.0-or-later
// The file operations the program needs, on bare names in one folder:
// exists, list by mask, bounded reads and a rename that never replaces a
// file; the safe writes of platform/safe_output.h come with it. Failures
// raise Error with the program's messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/descriptor.h"
#include "platform/safe_output.h"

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
// A folder of that name exists.
bool DirectoryExists(const std::string& path);

// A file opened to be read, by the one rule for every file that may come
// from someone else (frames, settings, the sound): the open never waits
// (O_NONBLOCK: a FIFO or a device of that name would wait for a writer or
// hang), only a regular file is taken, and `size`, its size at the open,
// is all that is ever read of it, however it grows.
struct OpenedFile {
  enum class Failure { kNone, kMissing, kFolder, kNotRegular, kOther };
  Descriptor fd{-1};
  std::uint64_t size = 0;
  Failure failure = Failure::kNone;
  int error = 0;  // errno of a failed open (kMissing, kOther)
};
OpenedFile OpenFileToRead(const std::string& path);

// Up to `count` bytes at `offset` of an opened file, never past its size at
// the open; 0 at its end, -1 (errno set) on a failed read.
long long ReadOpenedAt(const OpenedFile& file, std::uint64_t offset, std::uint8_t* out,
                       std::size_t count);

// Reads a whole file; "ファイル %s は開けません" names `shown_name` when it cannot
// be opened or is no regular file (opening never waits, on a pipe or device
// either). A file larger than `limit` bytes is refused with Error(too_large)
// before anything is read.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path, const std::string& shown_name,
                                        std::uint64_t limit = UINT64_MAX,
                                        const std::string& too_large = "");

// As ReadWholeFile, into `bytes`: a reader of many files keeps one buffer,
// whose memory is reused when it is already large enough.
void ReadWholeFileInto(const std::string& path, const std::string& shown_name, std::uint64_t limit,
                       const std::string& too_large, std::vector<std::uint8_t>& bytes);

// Reads at most the first `limit` bytes of a file, as ReadWholeFile opens it.
std::vector<std::uint8_t> ReadFileHead(const std::string& path, const std::string& shown_name,
                                       std::size_t limit);

// A small text file of settings or notes, read line by line: its whole text
// up to `most` bytes, each line without its line end (LF, or CRs before it)
// handed to `line` with its number from 1; `line` says whether it took it.
struct TextLines {
  enum class Outcome { kAbsent, kRead, kUnreadable, kTooLong };
  Outcome outcome = Outcome::kAbsent;
  std::string unreadable;     // kUnreadable: the reader's sentence
  std::string first_refused;  // "line 3 'abc'": the first line not taken
};
TextLines ReadTextLines(const std::string& path, const std::string& shown_name, std::size_t most,
                        const std::function<bool(std::string& line)>& line);

// Flushes a folder's entries to the disk, so that a rename, a new file or a
// removal in it that reported success survives a power cut. Returns 0, or
// the errno of a real I/O failure (a file system that cannot flush a folder
// says EINVAL, which does not count).
int SyncFolder(const std::string& directory);

// Whether the folder's file system keeps a file's inode number from one
// mount to the next, which FAT and exFAT do not (they make the numbers up
// each time): what tells a file apart after a crash must be lasting.
bool KeepsInodes(const std::string& directory);
// The same from a file system's magic number (statfs's f_type).
bool KeepsInodes(unsigned long file_system_type);

// Renames without replacing; 0 or the errno of the failure.
int RenameNoReplaceError(const std::string& from, const std::string& to);

// Swaps two names at once (each then names the other's file); 0 or the
// errno of the failure: EINVAL or ENOSYS where the file system or the
// kernel cannot.
int RenameExchangeError(const std::string& a, const std::string& b);

// Renames without ever replacing an existing file; errors map to the
// program's rename messages.
void RenameNoReplace(const std::string& from, const std::string& to);

// The message of a failed rename for an errno value.
std::string RenameErrorMessage(int error_code, const std::string& from, const std::string& to);

}  // namespace kestrin
