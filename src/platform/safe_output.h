// SPDX-License-Identifier: GPL-3.0-or-later
// The one way the program writes a file it keeps: frames, Kestrin.ini and
// every exported animation. The bytes go to a hidden temporary file beside
// the final target and reach the target's name only when they are whole and
// on disk, so a full disk, a crash or a power cut never leaves half a file.
//
// The temporary file is ".NAME.kestrin-PID-XXXXXX" (NAME cut short where the
// whole would pass the folder's name limit). Its writer holds a lock on it
// for as long as it exists; a temporary file of ours that nobody holds a
// lock on is what a killed writer left, and RemoveStaleTemporaryFiles
// clears it. The process id in the name only tells a person whose it was:
// a writer in another pid namespace (a container) has ids that mean nothing
// here, so it is never the test. On a file system without locks nothing is
// cleared.
//
// Replacing keeps what the user set on the old file: a file the user may
// not write, or no regular file, is refused and left alone; a symbolic link
// is written through (the end of its chain gets the bytes, the links stay;
// a loop is refused, and so is a link in a sticky folder anyone may write
// into that is neither the user's nor the folder owner's: the kernel's own
// rule for links, fs.protected_symlinks, kept whatever that switch says,
// so that a link someone else laid in /tmp never leads a write elsewhere);
// the permission bits, and owner and group where the process may set them,
// are kept. Where the rename cannot be done, the file is rewritten in place
// (when the caller allows it, as the saves do):
//   - a folder that takes no new file (read-only, but the file writable):
//     the bytes go straight into the file, which a failed or killed write
//     can leave cut short;
//   - a shared folder with the sticky bit (/tmp-like, mode 1777) where the
//     file belongs to another user: only its owner may rename over it; the
//     whole temporary file is written and flushed first, then copied over
//     the file;
//   - a file with several hard links: replacing one name would split the
//     links, and the others would keep the old picture. As careful editors
//     do, the whole temporary file is written and flushed first (a full disk
//     shows there, with nothing touched), room for the new length is
//     reserved in the file where the file system can, then the file is
//     rewritten in place from it and the temporary file goes. Every name
//     then sees the new bytes, and the file keeps its inode, owner and
//     rights. What that cannot promise: a crash or power cut during the
//     copy leaves the file part new, part old (the whole new picture stays
//     in the temporary file only until the next start clears it), and a
//     file system that cannot reserve space (or copies on write) may still
//     run out part-way.
// Exports never rewrite in place: an export is whole or not there.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/errors.h"

namespace kestrin {

// Test seam for the write path: fail the n-th write call (1-based) from now
// on with `fail_errno`, as a full disk would (0 never fails), and a hook
// that runs before every write call with its number, so a test can stop
// the process there.
struct WriteFaults {
  int fail_at_write = 0;
  int writes_seen = 0;
  std::function<void(int write_number)> before_write;
  int fail_errno = ENOSPC;
};

// Bytes per write call: a frame takes several, so a test can stop a save
// part-way.
inline constexpr std::size_t kWriteChunk = 256 * 1024;

// A file's path and the name its messages show.
struct FileTarget {
  std::string path;
  std::string shown_name;
};

// A failed safe output. The text is the program's own message
// ("ファイル %s を作成できません" naming the file, or
// "ストリームへの書き込みエラー"); callers with messages of their own (the
// exporters) map the stage and the system's error number.
class OutputError : public Error {
 public:
  enum class Stage {
    kCreate,  // the file (or its temporary file) could not be made or put in place
    kWrite,   // writing or flushing the bytes failed
    kExists,  // a new file was asked for and one of that name is there
  };
  OutputError(Stage stage, int error_code, const std::string& message)
      : Error(message), stage_(stage), error_code_(error_code) {}
  Stage GetStage() const { return stage_; }
  int ErrorCode() const { return error_code_; }

 private:
  Stage stage_;
  int error_code_;
};

// A file being written safely: open, write in pieces, commit. Destroyed
// uncommitted, it leaves the target as it was and removes the temporary
// file.
class SafeOutput {
 public:
  struct Options {
    bool replace = true;               // false: never replace a file (RENAME_NOREPLACE)
    bool may_rewrite_in_place = true;  // see the top of this header
    // false: the caller has just cleared the folder's stale temporary files
    // (a sequence of files into one folder clears it once, not per file)
    bool clear_stale = true;
  };

  // Opens the temporary file beside the end of the symbolic-link chain of
  // `target.path` (or, where the folder takes no new file, the file itself),
  // first clearing that folder's stale temporary files. Throws OutputError.
  SafeOutput(const FileTarget& target, const Options& options, WriteFaults* faults = nullptr);
  SafeOutput(const SafeOutput&) = delete;
  SafeOutput& operator=(const SafeOutput&) = delete;
  ~SafeOutput();

  // Appends bytes, in kWriteChunk pieces through the fault seam.
  void Write(const void* bytes, std::size_t size);
  void Write(const std::vector<std::uint8_t>& bytes) { Write(bytes.data(), bytes.size()); }

  // Flushes the bytes to disk, puts them in place and flushes the folder.
  // Without `replace`, an existing file of the target's name raises
  // OutputError(kExists) and the output stays open: Retarget may give it
  // another name and Commit try again.
  void Commit();
  void Retarget(const FileTarget& target);

  // Commits several outputs as Commit does each, but all or none, and with
  // one flush of the file system for all their bytes and one of each
  // folder, instead of two a file: a sequence of a hundred files waits for
  // the disk twice, not two hundred times. They are put in place in order;
  // each file one replaces is kept, locked under a hidden temporary name
  // (swapped with the new file in one step where the file system can),
  // until every one is in place. On a failure every output is taken back:
  // the files replaced are under their names again, the new names gone,
  // none Committed(); OutputError is raised and `failed`, when given, is set
  // to the index of the output that failed. (An output written in place
  // cannot be taken back: give such outputs may_rewrite_in_place = false.)
  static void CommitTogether(const std::vector<SafeOutput*>& outputs,
                             std::size_t* failed = nullptr);
  bool Committed() const { return committed_; }

  // Where the bytes go (the temporary file, or the target itself when it is
  // written in place), and the descriptor open on it for reading and
  // writing, for a library that writes by descriptor or seeks. Write's own
  // position is the descriptor's.
  const std::string& WritingPath() const { return writing_path_; }
  int Fd() const { return fd_; }
  const FileTarget& Target() const { return target_; }

 private:
  void WriteChunk(int fd, const std::uint8_t* bytes, std::size_t size);
  void InstallReplacing();
  void InstallKeepingReplaced();
  void TakeBack() noexcept;
  void DropKept() noexcept;
  void RewriteTargetInPlace();
  void SyncFolder(const std::string& folder) const;
  void Discard() noexcept;
  [[noreturn]] void Fail(OutputError::Stage stage, int error_code) const;

  FileTarget target_;
  std::string final_path_;  // the end of the link chain
  Options options_;
  WriteFaults* faults_;
  std::string writing_path_;
  int fd_ = -1;
  bool in_place_ = false;  // writing straight into the target
  bool synced_ = false;
  bool committed_ = false;
  bool folder_flush_deferred_ = false;  // CommitTogether flushes the folders
  // CommitTogether's: the file this one replaced, under a temporary name
  // and locked, and the new file put in place (to take back only our own).
  bool keep_replaced_ = false;
  std::string kept_path_;
  int kept_fd_ = -1;
  dev_t installed_device_ = 0;
  ino_t installed_inode_ = 0;
};

// Writes a whole file through SafeOutput (replacing, rewriting in place
// where it must). Raises OutputError: "ファイル %s を作成できません" (with
// `shown_name`) when the file cannot be created, "ストリームへの書き込みエラー"
// when writing fails.
void WriteFileSafely(const std::string& path, const std::string& shown_name,
                     const std::vector<std::uint8_t>& bytes, WriteFaults* faults = nullptr);

// Writes a new file as WriteFileSafely does, but never over an existing one.
// When a file of that name appeared in the meantime (another program saving
// beside us), `next` gives the following target to try, or raises an Error
// when there is none. Returns the target written.
FileTarget WriteNewFileSafely(const FileTarget& first, const std::function<FileTarget()>& next,
                              const std::vector<std::uint8_t>& bytes,
                              WriteFaults* faults = nullptr);

// The name pattern (for mkstemp) of a hidden temporary file beside `path`,
// within the folder's name limit for any legal name at `path`.
std::string TemporaryPathBeside(const std::string& path);

// Whether a name is one of our hidden temporary files (of this version or
// an older one).
bool IsTemporaryFileName(const std::string& name);

// Removes the temporary files of ours in a folder that no writer holds:
// what a killed save or export left behind. A live writer's are kept,
// whatever process (or container) it runs in.
void RemoveStaleTemporaryFiles(const std::string& directory);

}  // namespace kestrin
