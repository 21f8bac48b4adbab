// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <linux/fs.h>
#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/errors.h"
#include "platform/text.h"

namespace kestrin {

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool Glob(const char* mask, const char* name) {
  // Classic "*" and "?" matching without recursion blow-up.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*mask == '?' || (*mask != '*' && Lower(*mask) == Lower(*name))) {
      ++mask;
      ++name;
    } else if (*mask == '*') {
      star = mask++;
      resume = name;
    } else if (star) {
      mask = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*mask == '*') ++mask;
  return *mask == '\0';
}

int RenameAt2NoReplace(const char* from, const char* to) {
#ifdef SYS_renameat2
  return static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE));
#else
  errno = ENOSYS;
  return -1;
#endif
}

// Renames without replacing; 0 or the errno of the failure.
int RenameNoReplaceError(const std::string& from, const std::string& to) {
  if (RenameAt2NoReplace(from.c_str(), to.c_str()) == 0) return 0;
  int error_code = errno;
  if (error_code == EINVAL || error_code == ENOSYS || error_code == ENOTSUP) {
    // The file system cannot rename without replacing: a hard link fails
    // when the new name exists, and the old name goes only once it stands.
    if (link(from.c_str(), to.c_str()) != 0) return errno;
    if (unlink(from.c_str()) == 0) return 0;
    error_code = errno;
    unlink(to.c_str());
  }
  return error_code;
}

// A file descriptor that is closed on every path out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  // Closes now, for a caller that must know whether the close failed.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }

 private:
  int fd_;
};

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

DirHandle OpenFolder(const std::string& directory) {
  return DirHandle(opendir(directory.empty() ? "." : directory.c_str()));
}

// Opens a file for reading without ever waiting (a pipe or a device of that
// name would), and only when it is a regular file.
Descriptor OpenRegularFile(const std::string& path, const std::string& shown_name,
                           std::uint64_t& size) {
  Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.Valid()) throw Error(FormatMessage(kCannotOpen, shown_name));
  struct stat st {};
  if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    throw Error(FormatMessage(kCannotOpen, shown_name));
  }
  size = static_cast<std::uint64_t>(st.st_size);
  return fd;
}

// Reads up to `wanted` bytes (less when the file ends first).
std::vector<std::uint8_t> ReadUpTo(const Descriptor& fd, std::size_t wanted) {
  std::vector<std::uint8_t> bytes(wanted);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = read(fd.Get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

// The folder part of a path with its "/" ("" for a bare name), and the rest.
std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}
std::string BaseOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where a plain write of the path would land: a chain of symbolic links is
// followed to its end, which need not exist yet.
std::string FinalTarget(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop < 40; ++hop) {  // a loop is left to fail as a write would
    struct stat st {};
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::array<char, PATH_MAX> buffer{};
    const ssize_t n = readlink(current.c_str(), buffer.data(), buffer.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) break;
    const std::string to(buffer.data(), static_cast<std::size_t>(n));
    if (to[0] == '/') {
      current = to;
    } else {
      current = FolderOf(current).append(to);
    }
  }
  return current;
}

constexpr const char* kTemporaryMark = ".kestrin-";

// A hidden temporary file beside the file it will replace, named with our
// process id so that a later run can tell whether its writer still lives.
// Removed unless installed.
class TemporaryFile {
 public:
  TemporaryFile(const std::string& folder, const std::string& base)
      : path_(TemporaryPathBeside(folder + base)), fd_(mkstemp(path_.data())) {
    if (!fd_.Valid()) {
      error_ = errno;
      path_.clear();
    }
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  bool Valid() const { return fd_.Valid() || !path_.empty(); }
  int Error() const { return error_; }
  Descriptor& Fd() { return fd_; }
  const std::string& Path() const { return path_; }
  void Installed() { path_.clear(); }

 private:
  std::string path_;
  Descriptor fd_;
  int error_ = 0;
};

// The rights of a new file: what the user's umask leaves of 0666.
void GiveNewFileRights(int fd) {
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
}

// The old file's owner and group where the process may set them (a user may
// give a file to a group of theirs, only root to another owner), then its
// permission bits, which a change of owner may have cleared.
void KeepRights(int fd, const struct stat& old) {
  if (fchown(fd, old.st_uid, old.st_gid) != 0) {
    [[maybe_unused]] const int ignored = fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  }
  fchmod(fd, old.st_mode & 07777);
}

// Writes all bytes in chunks, through the fault seam; a failure raises the
// write error.
void WriteAll(int fd, const std::vector<std::uint8_t>& bytes, WriteFaults* faults) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t chunk = std::min(bytes.size() - done, kWriteChunk);
    if (faults) {
      ++faults->writes_seen;
      if (faults->before_write) faults->before_write(faults->writes_seen);
      if (faults->fail_at_write > 0 && faults->writes_seen >= faults->fail_at_write) {
        throw Error(kStreamWriteError);
      }
    }
    const ssize_t n = write(fd, bytes.data() + done, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw Error(kStreamWriteError);
    done += static_cast<std::size_t>(n);
  }
}

// Writes, flushes and closes a temporary file.
void FillTemporary(TemporaryFile& temp, const std::vector<std::uint8_t>& bytes,
                   WriteFaults* faults) {
  WriteAll(temp.Fd().Get(), bytes, faults);
  if (fsync(temp.Fd().Get()) != 0 || !temp.Fd().Close()) throw Error(kStreamWriteError);
}

// Flushes a folder's entries, so that a rename that reported success
// survives a power cut. File systems that cannot flush a folder say so with
// EINVAL; only a real I/O failure counts.
void SyncFolder(const std::string& folder) {
  Descriptor fd(open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Valid() && fsync(fd.Get()) != 0 && errno == EIO) throw Error(kStreamWriteError);
}

// The plain write, for a folder that takes no new file: the file is emptied
// and written where it is.
void WriteInPlace(const std::string& path, const std::string& shown_name,
                  const std::vector<std::uint8_t>& bytes, WriteFaults* faults) {
  Descriptor fd(open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY));
  if (!fd.Valid()) throw Error(FormatMessage(kCannotCreate, shown_name));
  WriteAll(fd.Get(), bytes, faults);
  if (fsync(fd.Get()) != 0 || !fd.Close()) throw Error(kStreamWriteError);
}

bool ProcessRunning(long pid) { return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

}  // namespace

bool MatchesMask(const std::string& name, const std::string& mask) {
  return Glob(mask.c_str(), name.c_str());
}

std::vector<std::string> ListFiles(const std::string& directory, const std::string& mask) {
  std::vector<std::string> names;
  const DirHandle dir = OpenFolder(directory);
  if (!dir) return names;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name.empty() || name[0] == '.') continue;  // hidden files stay out
    if (!MatchesMask(name, mask)) continue;
    // readdir tells the type on most file systems; stat only when it does
    // not, or for a link (which counts when it leads to a regular file).
    if (entry->d_type != DT_REG) {
      if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) continue;
      struct stat st {};
      if (fstatat(dirfd(dir.get()), entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    }
    names.push_back(name);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    // Letter case ignored first, then byte order; no copies per comparison.
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
      const auto la = static_cast<unsigned char>(Lower(a[i]));
      const auto lb = static_cast<unsigned char>(Lower(b[i]));
      if (la != lb) return la < lb;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
  });
  return names;
}

std::string PathIn(const std::string& directory, const std::string& name) {
  if (directory.empty() || directory == ".") return name;
  if (!name.empty() && name[0] == '/') return name;
  return directory + "/" + name;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path, const std::string& shown_name,
                                        std::uint64_t limit, const std::string& too_large) {
  std::uint64_t size = 0;
  const Descriptor fd = OpenRegularFile(path, shown_name, size);
  if (size > limit) throw Error(too_large);
  return ReadUpTo(fd, static_cast<std::size_t>(size));
}

std::vector<std::uint8_t> ReadFileHead(const std::string& path, const std::string& shown_name,
                                       std::size_t limit) {
  std::uint64_t size = 0;
  const Descriptor fd = OpenRegularFile(path, shown_name, size);
  return ReadUpTo(fd, static_cast<std::size_t>(std::min<std::uint64_t>(size, limit)));
}

void WriteFileSafely(const std::string& path, const std::string& shown_name,
                     const std::vector<std::uint8_t>& bytes, WriteFaults* faults) {
  const std::string target = FinalTarget(path);
  const auto cannot_create = [&] { return Error(FormatMessage(kCannotCreate, shown_name)); };
  struct stat old {};
  const bool exists = stat(target.c_str(), &old) == 0;
  // A plain write could not open these; neither is anything changed here.
  if (exists &&
      (!S_ISREG(old.st_mode) || faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)) {
    throw cannot_create();
  }
  const std::string folder = FolderOf(target);
  RemoveStaleTemporaryFiles(folder);
  TemporaryFile temp(folder, BaseOf(target));
  if (!temp.Valid()) {
    if (exists && (temp.Error() == EACCES || temp.Error() == EPERM)) {
      WriteInPlace(target, shown_name, bytes, faults);
      return;
    }
    throw cannot_create();
  }
  if (exists) {
    KeepRights(temp.Fd().Get(), old);
  } else {
    GiveNewFileRights(temp.Fd().Get());
  }
  FillTemporary(temp, bytes, faults);
  if (rename(temp.Path().c_str(), target.c_str()) != 0) throw cannot_create();
  temp.Installed();
  SyncFolder(folder);
}

FileTarget WriteNewFileSafely(const FileTarget& first, const std::function<FileTarget()>& next,
                              const std::vector<std::uint8_t>& bytes, WriteFaults* faults) {
  const std::string folder = FolderOf(first.path);
  RemoveStaleTemporaryFiles(folder);
  TemporaryFile temp(folder, BaseOf(first.path));
  if (!temp.Valid()) throw Error(FormatMessage(kCannotCreate, first.shown_name));
  GiveNewFileRights(temp.Fd().Get());
  FillTemporary(temp, bytes, faults);
  FileTarget target = first;
  for (;;) {
    const int error_code = RenameNoReplaceError(temp.Path(), target.path);
    if (error_code == 0) break;
    if (error_code != EEXIST) throw Error(FormatMessage(kCannotCreate, target.shown_name));
    target = next();
  }
  temp.Installed();
  SyncFolder(folder);
  return target;
}

std::string TemporaryPathBeside(const std::string& path) {
  return FolderOf(path) + "." + BaseOf(path) + kTemporaryMark + std::to_string(getpid()) +
         "-XXXXXX";
}

long TemporaryFileWriter(const std::string& name) {
  if (name.empty() || name[0] != '.') return 0;
  const auto mark = name.rfind(kTemporaryMark);
  if (mark == std::string::npos || mark == 0) return 0;
  std::size_t i = mark + std::string_view(kTemporaryMark).size();
  long pid = 0;
  const std::size_t digits_start = i;
  for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
    if (i - digits_start >= 9) return 0;  // no process id is that long
    pid = pid * 10 + (name[i] - '0');
  }
  if (i == digits_start || i >= name.size() || name[i] != '-') return 0;
  const std::string_view suffix = std::string_view(name).substr(i + 1);
  if (suffix.size() != 6) return 0;
  for (const char c : suffix) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return 0;
  }
  return pid;
}

void RemoveStaleTemporaryFiles(const std::string& directory) {
  const DirHandle dir = OpenFolder(directory);
  if (!dir) return;
  while (const dirent* entry = readdir(dir.get())) {
    const long pid = TemporaryFileWriter(entry->d_name);
    if (pid <= 0 || ProcessRunning(pid)) continue;
    struct stat st {};
    if (fstatat(dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode)) {
      continue;
    }
    unlinkat(dirfd(dir.get()), entry->d_name, 0);
  }
}

std::string RenameErrorMessage(int error_code, const std::string& from, const std::string& to) {
  switch (error_code) {
    case ENOENT: {
      if (!FileExists(from)) {
        struct stat st {};
        if (lstat(from.c_str(), &st) != 0) return kFileNotFound;
      }
      return kInvalidFileName;  // a folder on the path is missing
    }
    case ENOTDIR:
    case ENAMETOOLONG:
      return kInvalidFileName;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
      return kAccessDenied;
    default:
      (void)to;
      return FormatMessage(kIoError, IntToStr(error_code));
  }
}

void RenameNoReplace(const std::string& from, const std::string& to) {
  const int error_code = RenameNoReplaceError(from, to);
  if (error_code != 0) throw Error(RenameErrorMessage(error_code, from, to));
}

}  // namespace kestrin
