// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/safe_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "platform/descriptor.h"
#include "platform/files.h"

namespace kestrin {

namespace {

constexpr const char* kTemporaryMark = ".kestrin-";
// Symbolic links followed before a chain counts as a loop: the kernel's own
// limit, so that a chain we follow is one a plain write would follow too.
constexpr int kMaxLinkHops = 40;
// Fresh temporary files tried when a cleaner takes each one between its
// making and its lock; one retry is almost always enough.
constexpr int kTemporaryAttempts = 8;

// The folder part of a path with its "/" ("" for a bare name), and the rest.
std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}
std::string BaseOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
const char* FolderArgument(const std::string& folder) {
  return folder.empty() ? "." : folder.c_str();
}

// Whether a symbolic link may be followed, by the rule the kernel keeps
// with fs.protected_symlinks, whatever that switch says here: in a sticky
// folder anyone may write into (/tmp), a link is followed only when it is
// the user's own or the folder owner's. Anyone else's there may be a trap
// laid for whoever writes by that name (root's --force onto a link to
// /etc/shadow).
bool MayFollow(const std::string& link, const struct stat& link_stat) {
  if (link_stat.st_uid == geteuid()) return true;
  struct stat folder {};
  if (stat(FolderArgument(FolderOf(link)), &folder) != 0) return false;
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || folder.st_uid == link_stat.st_uid;
}

// Where a plain write of the path would land: a chain of symbolic links is
// followed to its end, which need not exist yet. Sets `end`, or returns the
// error a plain write would meet: ELOOP for a loop (or a chain too long to
// follow, or a link that cannot be read), EACCES for a link that may not
// be followed; renaming over the last link would replace it.
int FinalTarget(const std::string& path, std::string& end) {
  std::string current = path;
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    struct stat st {};
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      end = current;
      return 0;
    }
    if (!MayFollow(current, st)) return EACCES;
    std::array<char, PATH_MAX> buffer{};
    const ssize_t n = readlink(current.c_str(), buffer.data(), buffer.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) break;
    const std::string to(buffer.data(), static_cast<std::size_t>(n));
    current = to[0] == '/' ? to : FolderOf(current).append(to);
  }
  return ELOOP;
}

// The longest file name the folder takes (255 bytes on most file systems,
// fewer on some, such as eCryptfs).
std::size_t NameLimit(const std::string& folder) {
  const long limit = pathconf(FolderArgument(folder), _PC_NAME_MAX);
  return limit > 32 && limit <= NAME_MAX ? static_cast<std::size_t>(limit) : NAME_MAX;
}

// Cuts a name to at most `size` bytes, never inside a UTF-8 character, so
// that the shortened name still shows as text.
void CutAtCharacter(std::string& name, std::size_t size) {
  if (name.size() <= size) return;
  while (size > 0 && (static_cast<unsigned char>(name[size]) & 0xC0) == 0x80) --size;
  name.resize(size);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Locks a temporary file just made for its writer. False when the file is
// no longer ours to use: a cleaner took it between mkstemp and the lock
// (and removes it), so its name may already be gone. A file system without
// locks leaves the file unlocked, which no cleaner takes for stale.
bool LockAsWriter(int fd, const std::string& path) {
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    return errno != EWOULDBLOCK && errno != EINTR;
  }
  struct stat by_fd {};
  struct stat by_name {};
  return fstat(fd, &by_fd) == 0 && lstat(path.c_str(), &by_name) == 0 && SameFile(by_fd, by_name);
}

// Makes and locks a fresh temporary file beside `final_path`; its
// descriptor (and `path` set), or -1 with errno set.
int MakeLockedTemporary(const std::string& final_path, std::string& path) {
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    std::string pattern = TemporaryPathBeside(final_path);
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    if (LockAsWriter(fd, pattern)) {
      path = std::move(pattern);
      return fd;
    }
    // Whoever holds it will not finish it; the name goes if it is still ours.
    struct stat by_fd {};
    struct stat by_name {};
    if (fstat(fd, &by_fd) == 0 && lstat(pattern.c_str(), &by_name) == 0 &&
        SameFile(by_fd, by_name)) {
      unlink(pattern.c_str());
    }
    close(fd);
  }
  errno = EAGAIN;
  return -1;
}

// The rights of a new file: what the user's umask leaves of 0666 (mkstemp
// makes it private).
// The process's umask without changing it: the kernel says it in
// /proc/self/status. Setting it and back (the only other way) would let a
// file another thread makes meanwhile be made with no mask at all.
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0)
      return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  // An older kernel: read once, before a second thread is likely to write.
  static const mode_t mask = [] {
    const mode_t m = umask(0);
    umask(m);
    return m;
  }();
  return mask;
}

void GiveNewFileRights(int fd) { fchmod(fd, 0666 & ~CurrentUmask()); }

// The old file's owner and group where the process may set them (a user may
// give a file to a group of theirs, only root to another owner), then its
// permission bits, which a change of owner may have cleared.
void KeepRights(int fd, const struct stat& old) {
  if (fchown(fd, old.st_uid, old.st_gid) != 0) {
    [[maybe_unused]] const int ignored = fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  }
  fchmod(fd, old.st_mode & 07777);
}

// Removes one temporary file of ours when nobody holds its lock. The lock
// is taken on the file the name leads to, and the name must still lead to
// that file when it goes (never a newer writer's under the same name).
void RemoveIfUnheld(int folder, const char* name) {
  const Descriptor fd(openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat held {};
  if (!fd.Valid() || fstat(fd.Get(), &held) != 0 || !S_ISREG(held.st_mode)) return;
  if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) return;  // its writer lives, or no locks here
  struct stat named {};
  if (fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(held, named)) {
    unlinkat(folder, name, 0);
  }
}

}  // namespace

SafeOutput::SafeOutput(const FileTarget& target, const Options& options, WriteFaults* faults)
    : target_(target), final_path_(target.path), options_(options), faults_(faults) {
  if (options_.replace) {
    const int error_code = FinalTarget(target.path, final_path_);
    if (error_code != 0) Fail(OutputError::Stage::kCreate, error_code);
  }
  struct stat old {};
  const bool exists = options_.replace && stat(final_path_.c_str(), &old) == 0;
  // A plain write could not open these; neither is anything changed here.
  if (exists && !S_ISREG(old.st_mode)) {
    Fail(OutputError::Stage::kCreate, S_ISDIR(old.st_mode) ? EISDIR : EINVAL);
  }
  if (exists && faccessat(AT_FDCWD, final_path_.c_str(), W_OK, AT_EACCESS) != 0) {
    Fail(OutputError::Stage::kCreate, errno);
  }
  if (options_.clear_stale) RemoveStaleTemporaryFiles(FolderOf(final_path_));
  fd_ = MakeLockedTemporary(final_path_, writing_path_);
  if (fd_ >= 0) {
    if (exists) {
      KeepRights(fd_, old);
    } else {
      GiveNewFileRights(fd_);
    }
    return;
  }
  const int error_code = errno;
  if (!exists || !options_.may_rewrite_in_place || (error_code != EACCES && error_code != EPERM)) {
    Fail(OutputError::Stage::kCreate, error_code);
  }
  // The folder takes no new file, but the file may be written: in place.
  fd_ = open(final_path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
  if (fd_ < 0) Fail(OutputError::Stage::kCreate, errno);
  writing_path_ = final_path_;
  in_place_ = true;
}

SafeOutput::~SafeOutput() { Discard(); }

void SafeOutput::Discard() noexcept {
  if (kept_fd_ >= 0) close(std::exchange(kept_fd_, -1));
  if (fd_ < 0) return;
  // Unlinked while still locked, so no cleaner ever sees it half-gone.
  if (!committed_ && !in_place_) unlink(writing_path_.c_str());
  close(fd_);
  fd_ = -1;
}

void SafeOutput::Fail(OutputError::Stage stage, int error_code) const {
  if (stage == OutputError::Stage::kWrite) {
    throw OutputError(stage, error_code, kStreamWriteError);
  }
  throw OutputError(stage, error_code, FormatMessage(kCannotCreate, target_.shown_name));
}

void SafeOutput::Write(const void* bytes, std::size_t size) {
  const auto* at = static_cast<const std::uint8_t*>(bytes);
  while (size > 0) {
    const std::size_t chunk = std::min(size, kWriteChunk);
    WriteChunk(fd_, at, chunk);
    at += chunk;
    size -= chunk;
  }
}

void SafeOutput::WriteChunk(int fd, const std::uint8_t* bytes, std::size_t size) {
  if (faults_) {
    ++faults_->writes_seen;
    if (faults_->before_write) faults_->before_write(faults_->writes_seen);
    if (faults_->fail_at_write > 0 && faults_->writes_seen >= faults_->fail_at_write) {
      Fail(OutputError::Stage::kWrite, faults_->fail_errno);
    }
  }
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(OutputError::Stage::kWrite, errno);
    if (n == 0) Fail(OutputError::Stage::kWrite, ENOSPC);
    done += static_cast<std::size_t>(n);
  }
}

void SafeOutput::Commit() {
  if (fd_ < 0 || committed_) return;
  if (!synced_) {
    if (fsync(fd_) != 0) Fail(OutputError::Stage::kWrite, errno);
    synced_ = true;
  }
  if (in_place_) {
    committed_ = true;
    if (close(std::exchange(fd_, -1)) != 0) Fail(OutputError::Stage::kWrite, errno);
    return;
  }
  if (options_.replace) {
    InstallReplacing();
  } else {
    const int error_code = RenameNoReplaceError(writing_path_, final_path_);
    if (error_code != 0) {
      Fail(error_code == EEXIST ? OutputError::Stage::kExists : OutputError::Stage::kCreate,
           error_code);
    }
    committed_ = true;
    if (!folder_flush_deferred_) SyncFolder(FolderOf(final_path_));
  }
  struct stat installed {};
  if (fstat(fd_, &installed) == 0) {
    installed_device_ = installed.st_dev;
    installed_inode_ = installed.st_ino;
  }
  // The lock goes only now: until the rename, the file was a temporary one.
  close(std::exchange(fd_, -1));
}

void SafeOutput::CommitTogether(const std::vector<SafeOutput*>& outputs, std::size_t* failed) {
  std::vector<SafeOutput*> pending;
  for (SafeOutput* output : outputs) {
    if (output->fd_ >= 0 && !output->committed_) pending.push_back(output);
  }
  if (pending.empty()) return;
  // One flush of the file system writes every file's bytes at once (and,
  // since Linux 5.8, reports a write error any file of it met). Should it
  // fail, each file is flushed on its own by Commit and says which failed.
  struct stat flushed_disk {};
  const bool flushed =
      fstat(pending.front()->fd_, &flushed_disk) == 0 && syncfs(pending.front()->fd_) == 0;
  std::size_t at = 0;
  try {
    std::set<std::string> folders;
    for (; at < pending.size(); ++at) {
      SafeOutput* output = pending[at];
      output->folder_flush_deferred_ = true;
      output->keep_replaced_ = true;
      struct stat disk {};
      if (flushed && fstat(output->fd_, &disk) == 0 && disk.st_dev == flushed_disk.st_dev) {
        output->synced_ = true;
      }
      output->Commit();
      if (!output->in_place_) folders.insert(FolderOf(output->final_path_));
    }
    for (const std::string& folder : folders) pending.front()->SyncFolder(folder);
  } catch (const OutputError&) {
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) (*it)->TakeBack();
    if (failed != nullptr) {
      const auto culprit = pending[std::min(at, pending.size() - 1)];
      *failed = static_cast<std::size_t>(std::find(outputs.begin(), outputs.end(), culprit) -
                                         outputs.begin());
    }
    throw;
  }
  for (SafeOutput* output : pending) output->DropKept();
}

void SafeOutput::InstallReplacing() {
  struct stat now {};
  const bool exists = stat(final_path_.c_str(), &now) == 0;
  // Every name of a file with several links must see the new bytes.
  if (exists && now.st_nlink > 1 && options_.may_rewrite_in_place) {
    RewriteTargetInPlace();
    return;
  }
  if (exists && keep_replaced_) {
    InstallKeepingReplaced();
    return;
  }
  if (rename(writing_path_.c_str(), final_path_.c_str()) == 0) {
    committed_ = true;
    if (!folder_flush_deferred_) SyncFolder(FolderOf(final_path_));
    return;
  }
  const int error_code = errno;
  // In a sticky folder only the file's owner may rename over it.
  if (exists && options_.may_rewrite_in_place && (error_code == EPERM || error_code == EACCES)) {
    RewriteTargetInPlace();
    return;
  }
  Fail(OutputError::Stage::kCreate, error_code);
}

// The new file goes in place and the one it replaces stays, under a
// temporary name of ours and locked (so no other writer's sweep takes it),
// until CommitTogether knows whether all went in place. Where the file
// system can swap two names in one step, the name always holds a whole
// file; elsewhere the old file steps aside first, for a moment.
void SafeOutput::InstallKeepingReplaced() {
  struct stat old {};
  if (lstat(final_path_.c_str(), &old) != 0) Fail(OutputError::Stage::kCreate, errno);
  // As a rename would refuse; a swap would move a folder aside.
  if (!S_ISREG(old.st_mode)) {
    Fail(OutputError::Stage::kCreate, S_ISDIR(old.st_mode) ? EISDIR : EINVAL);
  }
  Descriptor kept(open(final_path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!kept.Valid()) {
    kept = Descriptor(open(final_path_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  }
  if (kept.Valid()) flock(kept.Get(), LOCK_EX | LOCK_NB);
  const int swap_error = RenameExchangeError(writing_path_, final_path_);
  if (swap_error == 0) {
    kept_path_ = writing_path_;
  } else if (swap_error == EINVAL || swap_error == ENOSYS || swap_error == ENOTSUP) {
    std::string aside;
    const int aside_fd = MakeLockedTemporary(final_path_, aside);
    if (aside_fd < 0) Fail(OutputError::Stage::kCreate, errno);
    close(aside_fd);
    if (rename(final_path_.c_str(), aside.c_str()) != 0) {
      const int error_code = errno;
      unlink(aside.c_str());
      Fail(OutputError::Stage::kCreate, error_code);
    }
    if (rename(writing_path_.c_str(), final_path_.c_str()) != 0) {
      const int error_code = errno;
      rename(aside.c_str(), final_path_.c_str());
      Fail(OutputError::Stage::kCreate, error_code);
    }
    kept_path_ = aside;
  } else {
    Fail(OutputError::Stage::kCreate, swap_error);
  }
  kept_fd_ = kept.Release();
  committed_ = true;
}

// Undoes what CommitTogether's Commit did: the file replaced is under its
// name again, or the new name (while it is still ours) goes.
void SafeOutput::TakeBack() noexcept {
  if (!committed_ || in_place_) return;
  if (!kept_path_.empty()) {
    rename(kept_path_.c_str(), final_path_.c_str());
    kept_path_.clear();
  } else {
    struct stat now {};
    if (lstat(final_path_.c_str(), &now) == 0 && now.st_dev == installed_device_ &&
        now.st_ino == installed_inode_) {
      unlink(final_path_.c_str());
    }
  }
  if (kept_fd_ >= 0) close(std::exchange(kept_fd_, -1));
  committed_ = false;
}

// Every output is in place: the files they replaced go (unlinked while
// still locked, as a temporary file is).
void SafeOutput::DropKept() noexcept {
  if (!kept_path_.empty()) unlink(kept_path_.c_str());
  kept_path_.clear();
  if (kept_fd_ >= 0) close(std::exchange(kept_fd_, -1));
}

void SafeOutput::RewriteTargetInPlace() {
  Descriptor out(open(final_path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
  if (!out.Valid()) Fail(OutputError::Stage::kCreate, errno);
  struct stat whole {};
  if (fstat(fd_, &whole) != 0) Fail(OutputError::Stage::kWrite, errno);
  const auto size = static_cast<std::size_t>(whole.st_size);
  // Room for the new length first, so that a full disk shows before the
  // file is touched (where the file system can reserve it).
  if (size > 0 && fallocate(out.Get(), FALLOC_FL_KEEP_SIZE, 0, whole.st_size) != 0 &&
      (errno == ENOSPC || errno == EDQUOT)) {
    Fail(OutputError::Stage::kWrite, errno);
  }
  std::vector<std::uint8_t> buffer(std::min(size, kWriteChunk));
  for (std::size_t at = 0; at < size;) {
    const ssize_t n =
        pread(fd_, buffer.data(), std::min(buffer.size(), size - at), static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail(OutputError::Stage::kWrite, n < 0 ? errno : EIO);
    WriteChunk(out.Get(), buffer.data(), static_cast<std::size_t>(n));
    at += static_cast<std::size_t>(n);
  }
  if (ftruncate(out.Get(), whole.st_size) != 0 || fsync(out.Get()) != 0 || !out.Close()) {
    Fail(OutputError::Stage::kWrite, errno);
  }
  committed_ = true;
  unlink(writing_path_.c_str());
}

void SafeOutput::Retarget(const FileTarget& target) {
  target_ = target;
  final_path_ = target.path;
}

void SafeOutput::SyncFolder(const std::string& folder) const {
  // So that a rename that reported success survives a power cut. File
  // systems that cannot flush a folder say so with EINVAL; only a real I/O
  // failure counts.
  if (kestrin::SyncFolder(folder) != 0) Fail(OutputError::Stage::kWrite, EIO);
}

void WriteFileSafely(const std::string& path, const std::string& shown_name,
                     const std::vector<std::uint8_t>& bytes, WriteFaults* faults) {
  SafeOutput output({path, shown_name}, SafeOutput::Options{}, faults);
  output.Write(bytes);
  output.Commit();
}

FileTarget WriteNewFileSafely(const FileTarget& first, const std::function<FileTarget()>& next,
                              const std::vector<std::uint8_t>& bytes, WriteFaults* faults) {
  SafeOutput output(first, {.replace = false, .may_rewrite_in_place = false}, faults);
  output.Write(bytes);
  for (;;) {
    try {
      output.Commit();
      return output.Target();
    } catch (const OutputError& e) {
      if (e.GetStage() != OutputError::Stage::kExists) throw;
    }
    output.Retarget(next());
  }
}

std::string TemporaryPathBeside(const std::string& path) {
  const std::string folder = FolderOf(path);
  const std::string tail = kTemporaryMark + std::to_string(getpid()) + "-XXXXXX";
  std::string base = BaseOf(path);
  // "." + base + tail within the limit; NameLimit leaves room for the tail.
  CutAtCharacter(base, NameLimit(folder) - 1 - tail.size());
  return folder + "." + base + tail;
}

bool IsTemporaryFileName(const std::string& name) {
  if (name.empty() || name[0] != '.') return false;
  const auto mark = name.rfind(kTemporaryMark);
  if (mark == std::string::npos || mark == 0) return false;
  std::size_t i = mark + std::string_view(kTemporaryMark).size();
  const std::size_t digits_start = i;
  while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
  // A process id of 1 to 9 digits, "-", and mkstemp's six characters.
  if (i == digits_start || i - digits_start > 9 || i >= name.size() || name[i] != '-') {
    return false;
  }
  const std::string_view suffix = std::string_view(name).substr(i + 1);
  return suffix.size() == 6 && std::all_of(suffix.begin(), suffix.end(), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) != 0;
         });
}

void RemoveStaleTemporaryFiles(const std::string& directory) {
  struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
  };
  const std::unique_ptr<DIR, DirCloser> dir(
      opendir(directory.empty() || directory == "." ? "." : directory.c_str()));
  if (!dir) return;
  while (const dirent* entry = readdir(dir.get())) {
    if (IsTemporaryFileName(entry->d_name)) RemoveIfUnheld(dirfd(dir.get()), entry->d_name);
  }
}

}  // namespace kestrin
