// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into a program under test (LD_PRELOAD): records, in the order
// they happen, the calls that change a folder's entries or a file's bytes
// under one folder, and every flush, so that a test can build what a power
// cut at any moment could leave on the disk. Every call is done for real.
//   KESTRIN_RECORD_ROOT  the folder watched (its whole tree)
//   KESTRIN_RECORD_LOG   the log, one line a call (power_cut/model.h reads it)
// A folder is named by its real path, a file by its inode; names and bytes
// are written %XX-escaped, so a line is always whole.

// The library defines open() and friends itself: the checked inline forms
// would clash with them.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// dlsym with RTLD_NEXT finds the next definition after this library in lookup order, so each
// wrapper reaches the real call rather than itself.
template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The next definition of a call (the C library's, or a sanitizer's).
#define NEXT(name, type) static const auto next = Next<type>(name)

using OpenFn = int (*)(const char*, int, ...);
using OpenAtFn = int (*)(int, const char*, int, ...);
using WriteFn = ssize_t (*)(int, const void*, size_t);
using SyscallFn = long (*)(long, ...);

// A call of ours in progress on this thread: whatever it calls runs unseen.
thread_local bool busy = false;

// `log` stays -1 unless setup succeeds. The mutex keeps lines from different threads from
// interleaving.
struct Recorder {
  std::string root;
  int log = -1;
  std::mutex mutex;

  // Without both variables, or with a root that does not resolve, nothing is logged and Watches is
  // false for every path, so every wrapper just passes its call through.
  Recorder() {
    const char* watched = getenv("KESTRIN_RECORD_ROOT");
    const char* path = getenv("KESTRIN_RECORD_LOG");
    if (watched == nullptr || path == nullptr) return;
    char real[PATH_MAX];
    if (realpath(watched, real) == nullptr) return;
    root = real;
    // The log is opened through the next open, so opening it is never recorded.
    NEXT("open", OpenFn);
    // O_APPEND puts each line at the end even across processes sharing the log. O_CLOEXEC keeps
    // programs started by exec from inheriting it.
    log = next(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  }

  bool Watches(const std::string& path) const {
    // Matches the root itself or a path under root plus "/". The slash keeps a root of /w/a from
    // matching /w/ab.
    return log >= 0 && (path == root || path.compare(0, root.size() + 1, root + "/") == 0);
  }

  // Writes the line and its newline while holding the lock, looping over partial writes. It gives
  // up on an error or a zero-length write.
  void Say(const std::string& line) {
    NEXT("write", WriteFn);
    const std::lock_guard<std::mutex> hold(mutex);
    const std::string whole = line + "\n";
    for (std::size_t done = 0; done < whole.size();) {
      const ssize_t n = next(log, whole.data() + done, whole.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }
};

// A function-local static is built on first use by whichever wrapper reaches it first. C++ makes
// that construction happen once even across threads.
Recorder& TheRecorder() {
  static Recorder recorder;
  return recorder;
}

// Letters, digits and "._/-" pass unchanged; every other byte becomes %XX in upper-case hex, so a
// space is "%20". An empty input gives "-", which the model reads back as empty.
std::string Escape(const char* bytes, std::size_t size) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        std::strchr("._/-", c) != nullptr) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out.empty() ? "-" : out;
}
std::string Escape(const std::string& text) { return Escape(text.data(), text.size()); }

// Reads the /proc link for the descriptor. readlink does not NUL-terminate, so its returned length
// is used, and failure gives "".
std::string FdPath(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[PATH_MAX];
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return "";
  std::string text(path, static_cast<std::size_t>(n));
  // Linux appends " (deleted)" for a removed file that is still open. Stripping it keeps such a
  // file's path under the watched root.
  const std::string gone = " (deleted)";
  if (text.size() > gone.size() &&
      text.compare(text.size() - gone.size(), gone.size(), gone) == 0) {
    text.resize(text.size() - gone.size());
  }
  return text;
}

// A name as the call means it: its folder's real path and the bare name.
struct Place {
  std::string folder;
  std::string name;
  bool watched = false;
  std::string Path() const { return folder + "/" + name; }
  std::string Text() const { return Escape(folder) + " " + Escape(name); }
};

// Turns a call's path into the real path of its folder plus the bare name. Only the folder is
// resolved, so a symlink named by the call stays itself. For example, "out/" with working
// directory /w gives folder /w and name "out". Any failure returns an unwatched place.
Place Resolve(int dirfd, const char* path) {
  Place place;
  if (path == nullptr || path[0] == '\0') return place;
  std::string whole = path;
  if (whole[0] != '/') {
    std::string base;
    if (dirfd == AT_FDCWD) {
      char cwd[PATH_MAX];
      if (getcwd(cwd, sizeof cwd) != nullptr) base = cwd;
    } else {
      base = FdPath(dirfd);
    }
    if (base.empty()) return place;
    whole = base + "/" + whole;
  }
  while (whole.size() > 1 && whole.back() == '/') whole.pop_back();
  const auto slash = whole.find_last_of('/');
  const std::string parent = slash == 0 ? "/" : whole.substr(0, slash);
  place.name = whole.substr(slash + 1);
  char real[PATH_MAX];
  if (realpath(parent.c_str(), real) == nullptr) return place;
  place.folder = real;
  // "." and ".." name a folder itself or its parent rather than an entry, so they are never
  // recorded.
  place.watched = place.name != "." && place.name != ".." &&
                  TheRecorder().Watches(place.folder + "/" + place.name);
  return place;
}

// lstat gives a symlink its own inode. A name with nothing behind it gives 0, which the model maps
// to no file.
unsigned long long InodeAt(const Place& place) {
  struct stat st {};
  return lstat(place.Path().c_str(), &st) == 0 ? static_cast<unsigned long long>(st.st_ino) : 0;
}

// The inode of a watched regular file open as `fd`, else 0.
unsigned long long WatchedFile(int fd) {
  struct stat st {};
  // Pipes, sockets, folders and anything fstat fails on give 0, so their writes are not logged.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return TheRecorder().Watches(FdPath(fd)) ? static_cast<unsigned long long>(st.st_ino) : 0;
}

// Runs a call with errno kept as the call left it, whatever the record does.
class Call {
 public:
  // Only the first wrapper on a thread records. Calls made while it works (realpath, getcwd, lstat
  // and whatever they call) see busy and pass straight through. Only that outer instance clears
  // the flag.
  Call() : outer_(!busy) { busy = true; }
  ~Call() {
    if (outer_) busy = false;
  }
  bool Recording() const { return outer_ && TheRecorder().log >= 0; }

 private:
  bool outer_;
};

// Logging may change errno, so the caller's value is put back.
void Say(const std::string& line) {
  const int kept = errno;
  TheRecorder().Say(line);
  errno = kept;
}

// Whether the name existed is checked before the open, because afterwards an O_CREAT open leaves a
// file there either way. A new name with O_CREAT is logged as a create. O_TRUNC on an existing
// regular file opened for writing is logged as a cut to 0.
int Opened(int dirfd, const char* path, int flags, mode_t mode,
           int (*open)(int, const char*, int, mode_t)) {
  const Call call;
  if (!call.Recording()) return open(dirfd, path, flags, mode);
  const Place place = Resolve(dirfd, path);
  const bool existed = place.watched && InodeAt(place) != 0;
  const int fd = open(dirfd, path, flags, mode);
  if (fd < 0 || !place.watched) return fd;
  const int kept = errno;
  struct stat st {};
  fstat(fd, &st);
  const std::string inode = std::to_string(st.st_ino);
  // O_TMPFILE includes other flag bits, so all of them are compared. The model rejects this line.
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    Say("unsupported O_TMPFILE " + place.Text());
  } else if (!existed && (flags & O_CREAT) != 0) {
    Say("create " + place.Text() + " " + inode);
  } else if ((flags & O_TRUNC) != 0 && S_ISREG(st.st_mode) && (flags & O_ACCMODE) != O_RDONLY) {
    Say("truncate " + inode + " 0");
  }
  errno = kept;
  return fd;
}

// Every open form funnels into the next openat, passing the mode along.
int NextOpenAt(int dirfd, const char* path, int flags, mode_t mode) {
  NEXT("openat", OpenAtFn);
  return next(dirfd, path, flags, mode);
}

// The mode is read only when a flag calls for a third argument; otherwise 0 is passed.
mode_t ModeOf(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

// mkstemp writes the real name into the pattern, so the name is resolved after the call and its
// inode is looked up there.
int Made(char* pattern, int fd) {
  if (fd < 0) return fd;
  const Call call;
  if (!call.Recording()) return fd;
  const Place place = Resolve(AT_FDCWD, pattern);
  if (place.watched) Say("create " + place.Text() + " " + std::to_string(InodeAt(place)));
  return fd;
}

// Both inodes are read before the call, since afterwards the source name is gone and the target
// holds the moved file. A move into or out of the watched tree counts because either side being
// watched is enough. A target that did not exist logs 0.
int Renamed(int from_dir, const char* from, int to_dir, const char* to, unsigned flags,
            long (*rename)(int, const char*, int, const char*, unsigned)) {
  const Call call;
  if (!call.Recording()) return static_cast<int>(rename(from_dir, from, to_dir, to, flags));
  const Place source = Resolve(from_dir, from);
  const Place target = Resolve(to_dir, to);
  const bool watched = source.watched || target.watched;
  const unsigned long long moved = watched ? InodeAt(source) : 0;
  const unsigned long long there = watched ? InodeAt(target) : 0;
  const int result = static_cast<int>(rename(from_dir, from, to_dir, to, flags));
  if (result != 0 || !watched) return result;
  if ((flags & RENAME_EXCHANGE) != 0) {
    Say("exchange " + source.Text() + " " + target.Text() + " " + std::to_string(moved) + " " +
        std::to_string(there));
  } else {
    Say("rename " + source.Text() + " " + target.Text() + " " + std::to_string(moved) + " " +
        std::to_string(there));
  }
  return result;
}

// Goes through the next syscall, so this library's own syscall wrapper is not entered again.
long NextRenameAt2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  NEXT("syscall", SyscallFn);
  return next(SYS_renameat2, from_dir, from, to_dir, to, flags);
}

// renameat has no flags, and its callers pass 0.
long NextRenameAt(int from_dir, const char* from, int to_dir, const char* to, unsigned) {
  using Fn = int (*)(int, const char*, int, const char*);
  NEXT("renameat", Fn);
  return next(from_dir, from, to_dir, to);
}

// The inode is read before the call because the name is gone afterwards. rmdir arrives here with
// AT_REMOVEDIR.
int Removed(int dirfd, const char* path, int flags) {
  using Fn = int (*)(int, const char*, int);
  NEXT("unlinkat", Fn);
  const Call call;
  if (!call.Recording()) return next(dirfd, path, flags);
  const Place place = Resolve(dirfd, path);
  const unsigned long long inode = place.watched ? InodeAt(place) : 0;
  const int result = next(dirfd, path, flags);
  if (result == 0 && place.watched) Say("remove " + place.Text() + " " + std::to_string(inode));
  return result;
}

int Linked(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  using Fn = int (*)(int, const char*, int, const char*, int);
  NEXT("linkat", Fn);
  const Call call;
  if (!call.Recording()) return next(from_dir, from, to_dir, to, flags);
  const Place target = Resolve(to_dir, to);
  // After a successful link the target names the source's file, so its inode is looked up
  // afterwards.
  const int result = next(from_dir, from, to_dir, to, flags);
  if (result == 0 && target.watched) {
    Say("link " + target.Text() + " " + std::to_string(InodeAt(target)));
  }
  return result;
}

int MadeFolder(int dirfd, const char* path, mode_t mode) {
  using Fn = int (*)(int, const char*, mode_t);
  NEXT("mkdirat", Fn);
  const Call call;
  if (!call.Recording()) return next(dirfd, path, mode);
  const Place place = Resolve(dirfd, path);
  const int result = next(dirfd, path, mode);
  if (result == 0 && place.watched) {
    // The new folder's inode becomes the model's folder id through "mkdir".
    Say("mkdir " + place.Text() + " " + std::to_string(InodeAt(place)));
  }
  return result;
}

// Only bytes actually written are logged. Failed and empty writes leave no line.
void Wrote(int fd, const void* bytes, ssize_t written, off_t offset) {
  if (written <= 0) return;
  const Call call;
  if (!call.Recording()) return;
  const unsigned long long inode = WatchedFile(fd);
  if (inode == 0) return;
  // A plain write passes -1. The position has already moved past the bytes, so the start is the
  // position minus `written`: at 100 after 20 bytes, the offset is 80. With O_APPEND this gives
  // where the bytes really went.
  if (offset < 0) offset = lseek(fd, 0, SEEK_CUR) - written;
  Say("write " + std::to_string(inode) + " " + std::to_string(offset) + " " +
      Escape(static_cast<const char*>(bytes), static_cast<std::size_t>(written)));
}

// A folder flush is logged by the folder's path and a regular file's flush by its inode, matching
// how the model names folders and files.
void Flushed(int fd, int result) {
  if (result != 0) return;
  const Call call;
  if (!call.Recording()) return;
  struct stat st {};
  if (fstat(fd, &st) != 0) return;
  const std::string path = FdPath(fd);
  if (!TheRecorder().Watches(path)) return;
  if (S_ISDIR(st.st_mode)) {
    Say("flush-folder " + Escape(path));
  } else if (S_ISREG(st.st_mode)) {
    Say("flush-file " + std::to_string(st.st_ino));
  }
}

// A file's or a folder's flush, done and recorded.
int Flush(int (*flush)(int), int fd) {
  // errno is taken right after the flush, before the record can change it.
  const int result = flush(fd);
  const int kept = errno;
  Flushed(fd, result);
  errno = kept;
  return result;
}

}  // namespace

extern "C" {

// Opening (a new name, or a file cut to nothing).
int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  // Every open form ends up in Opened with the same next openat.
  return Opened(AT_FDCWD, path, flags, mode, NextOpenAt);
}
int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return Opened(AT_FDCWD, path, flags, mode, NextOpenAt);
}
int openat(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return Opened(dirfd, path, flags, mode, NextOpenAt);
}
int openat64(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return Opened(dirfd, path, flags, mode, NextOpenAt);
}
// These forms take no mode argument, so 0 is passed.
int __open_2(const char* path, int flags) { return Opened(AT_FDCWD, path, flags, 0, NextOpenAt); }
int __open64_2(const char* path, int flags) { return Opened(AT_FDCWD, path, flags, 0, NextOpenAt); }
int __openat_2(int dirfd, const char* path, int flags) {
  return Opened(dirfd, path, flags, 0, NextOpenAt);
}
int __openat64_2(int dirfd, const char* path, int flags) {
  return Opened(dirfd, path, flags, 0, NextOpenAt);
}
int creat(const char* path, mode_t mode) {
  // creat is open with write-only, create and truncate flags, and is recorded the same way.
  return Opened(AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC, mode, NextOpenAt);
}
int creat64(const char* path, mode_t mode) {
  return Opened(AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC, mode, NextOpenAt);
}

// The C library makes temporary files through its own open, unseen.
int mkstemp(char* pattern) {
  using Fn = int (*)(char*);
  NEXT("mkstemp", Fn);
  // The real call runs first; Made records only on success.
  return Made(pattern, next(pattern));
}
// The 64-bit forms delegate, so each call is recorded once.
int mkstemp64(char* pattern) { return mkstemp(pattern); }
int mkostemp(char* pattern, int flags) {
  using Fn = int (*)(char*, int);
  NEXT("mkostemp", Fn);
  return Made(pattern, next(pattern, flags));
}
int mkostemp64(char* pattern, int flags) { return mkostemp(pattern, flags); }

// Names.
int rename(const char* from, const char* to) {
  // Plain rename goes to the next renameat with flags 0.
  return Renamed(AT_FDCWD, from, AT_FDCWD, to, 0, NextRenameAt);
}
int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  return Renamed(from_dir, from, to_dir, to, 0, NextRenameAt);
}
int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  return Renamed(from_dir, from, to_dir, to, flags, NextRenameAt2);
}
int link(const char* from, const char* to) { return Linked(AT_FDCWD, from, AT_FDCWD, to, 0); }
int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  return Linked(from_dir, from, to_dir, to, flags);
}
int unlink(const char* path) { return Removed(AT_FDCWD, path, 0); }
int unlinkat(int dirfd, const char* path, int flags) { return Removed(dirfd, path, flags); }
// rmdir shares Removed; the flag makes the real call remove a folder.
int rmdir(const char* path) { return Removed(AT_FDCWD, path, AT_REMOVEDIR); }
int mkdir(const char* path, mode_t mode) { return MadeFolder(AT_FDCWD, path, mode); }
int mkdirat(int dirfd, const char* path, mode_t mode) { return MadeFolder(dirfd, path, mode); }

// The program calls renameat2 through syscall() where the C library has no
// wrapper; every other system call passes through untouched.
long syscall(long number, ...) {
  va_list args;
  va_start(args, number);
  long a[6];
  for (long& arg : a) arg = va_arg(args, long);
  va_end(args);
  if (number == SYS_renameat2) {
    return Renamed(static_cast<int>(a[0]), reinterpret_cast<const char*>(a[1]),
                   static_cast<int>(a[2]), reinterpret_cast<const char*>(a[3]),
                   static_cast<unsigned>(a[4]), NextRenameAt2);
  }
  NEXT("syscall", SyscallFn);
  return next(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

// Bytes.
ssize_t write(int fd, const void* bytes, size_t size) {
  NEXT("write", WriteFn);
  // The real write comes first. errno is saved so that recording cannot change what the caller
  // sees.
  const ssize_t n = next(fd, bytes, size);
  const int kept = errno;
  Wrote(fd, bytes, n, -1);
  errno = kept;
  return n;
}
ssize_t pwrite(int fd, const void* bytes, size_t size, off_t offset) {
  using Fn = ssize_t (*)(int, const void*, size_t, off_t);
  NEXT("pwrite", Fn);
  const ssize_t n = next(fd, bytes, size, offset);
  const int kept = errno;
  Wrote(fd, bytes, n, offset);
  errno = kept;
  return n;
}
ssize_t pwrite64(int fd, const void* bytes, size_t size, off_t offset) {
  return pwrite(fd, bytes, size, offset);
}
int ftruncate(int fd, off_t length) {
  using Fn = int (*)(int, off_t);
  NEXT("ftruncate", Fn);
  // Recording starts only after a successful call, and truncates of unwatched or non-regular files
  // are dropped.
  const int result = next(fd, length);
  const int kept = errno;
  if (result == 0) {
    const Call call;
    const unsigned long long inode = call.Recording() ? WatchedFile(fd) : 0;
    if (inode != 0) Say("truncate " + std::to_string(inode) + " " + std::to_string(length));
  }
  errno = kept;
  return result;
}
int ftruncate64(int fd, off_t length) { return ftruncate(fd, length); }

// Flushes.
int fsync(int fd) {
  using Fn = int (*)(int);
  NEXT("fsync", Fn);
  return Flush(next, fd);
}
int fdatasync(int fd) {
  using Fn = int (*)(int);
  NEXT("fdatasync", Fn);
  return Flush(next, fd);
}
int syncfs(int fd) {
  using Fn = int (*)(int);
  NEXT("syncfs", Fn);
  // Logged as a flush of everything, whatever file system the descriptor is on.
  const int result = next(fd);
  const Call call;
  if (result == 0 && call.Recording()) Say("flush-all");
  return result;
}
void sync() {
  using Fn = void (*)();
  NEXT("sync", Fn);
  next();
  const Call call;
  // After sync every change the run made is counted as on the disk.
  if (call.Recording()) Say("flush-all");
}

}  // extern "C"
