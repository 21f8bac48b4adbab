// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <linux/fs.h>
#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/descriptor.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace kestrin {

namespace {

// Folds only A to Z, so the bytes of UTF-8 names pass unchanged and compare exactly.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// On a mismatch after a "*", matching restarts with the mask just past the most recent star and
// the name one character further on. There is no recursion, and only the latest star is retried.
// For example, "*.bmp" against "a.b.bmp" first takes ".b", fails at the second ".", and resumes
// until ".bmp" ends the name.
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
  // Trailing stars have already been skipped, since they match an empty rest: "a*" matches "a".
  return *mask == '\0';
}

int RenameAt2NoReplace(const char* from, const char* to) {
#ifdef SYS_renameat2
  return static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE));
#else
  // ENOSYS here sends RenameNoReplaceError down its link-and-unlink path.
  errno = ENOSYS;
  return -1;
#endif
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

DirHandle OpenFolder(const std::string& directory) {
  // An empty folder name means the current folder. A failed open gives an empty handle, which
  // ListFiles treats as no files.
  return DirHandle(opendir(directory.empty() ? "." : directory.c_str()));
}

// Opens a file for reading by the one rule, or raises the program's
// message naming it.
Descriptor OpenRegularFile(const std::string& path, const std::string& shown_name,
                           std::uint64_t& size) {
  OpenedFile file = OpenFileToRead(path);
  // A missing file, a folder, a special file and any other failure all give the same message
  // naming shown_name.
  if (file.failure != OpenedFile::Failure::kNone) {
    throw Error(FormatMessage(kCannotOpen, shown_name));
  }
  size = file.size;
  return std::move(file.fd);
}

// Reads up to `wanted` bytes into `bytes`, reusing its memory: a buffer
// already that large is neither cleared nor reallocated.
void ReadUpTo(const Descriptor& fd, std::size_t wanted, std::vector<std::uint8_t>& bytes) {
  if (bytes.size() != wanted) bytes.resize(wanted);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = read(fd.Get(), bytes.data() + done, bytes.size() - done);
    // An interrupted read is retried. End of file or an error stops the loop, and the buffer
    // shrinks to what arrived, so a file that shrank since its open gives fewer bytes.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
}

std::vector<std::uint8_t> ReadUpTo(const Descriptor& fd, std::size_t wanted) {
  std::vector<std::uint8_t> bytes;
  ReadUpTo(fd, wanted, bytes);
  return bytes;
}

}  // namespace

OpenedFile OpenFileToRead(const std::string& path) {
  OpenedFile file;
  file.fd = Descriptor(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat st {};
  if (!file.fd.Valid()) {
    // ENOENT and ENOTDIR both mean some part of the path is missing, so both read as kMissing.
    file.error = errno;
    file.failure = file.error == ENOENT || file.error == ENOTDIR ? OpenedFile::Failure::kMissing
                                                                 : OpenedFile::Failure::kOther;
  } else if (fstat(file.fd.Get(), &st) != 0) {
    file.error = errno;
    file.failure = OpenedFile::Failure::kOther;
  } else if (S_ISDIR(st.st_mode)) {
    file.failure = OpenedFile::Failure::kFolder;
  } else if (!S_ISREG(st.st_mode)) {
    file.failure = OpenedFile::Failure::kNotRegular;
  } else {
    // size is set only here; every failure leaves it at 0.
    file.size = static_cast<std::uint64_t>(st.st_size);
  }
  // Assigning over fd closes a descriptor opened on a folder or special file, so a failed result
  // never holds one open.
  if (file.failure != OpenedFile::Failure::kNone) file.fd = Descriptor(-1);
  return file;
}

long long ReadOpenedAt(const OpenedFile& file, std::uint64_t offset, std::uint8_t* out,
                       std::size_t count) {
  // The read is clamped to the size at the open. With size 100, offset 90 and count 32, only 10
  // bytes are asked for. A negative pread result is returned as it is, with errno set.
  if (offset >= file.size) return 0;
  count = static_cast<std::size_t>(std::min<std::uint64_t>(count, file.size - offset));
  for (;;) {
    const ssize_t n = pread(file.fd.Get(), out, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

bool MatchesMask(const std::string& name, const std::string& mask) {
  return Glob(mask.c_str(), name.c_str());
}

std::vector<std::string> ListFiles(const std::string& directory, const std::string& mask) {
  std::vector<std::string> names;
  const DirHandle dir = OpenFolder(directory);
  if (!dir) return names;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    // The leading-dot check also drops "." and "..".
    if (name.empty() || name[0] == '.') continue;  // hidden files stay out
    if (!MatchesMask(name, mask)) continue;
    // readdir tells the type on most file systems; stat only when it does
    // not, or for a link (which counts when it leads to a regular file).
    if (entry->d_type != DT_REG) {
      if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) continue;
      struct stat st {};
      // Flag 0 follows a link, so a link counts only when its target is a regular file. A broken
      // link fails the stat and stays out.
      if (fstatat(dirfd(dir.get()), entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    }
    names.push_back(name);
  }
  // "apple" sorts before "Banana" because case is ignored, and "ab" before "Abc" because it is a
  // shorter prefix. "B" comes before "b" only through the final byte order, once the lowered names
  // tie.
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
  // A name starting with "/" is already a full path and is returned unchanged.
  if (!name.empty() && name[0] == '/') return name;
  return directory + "/" + name;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link to a regular file counts.
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path, const std::string& shown_name,
                                        std::uint64_t limit, const std::string& too_large) {
  std::uint64_t size = 0;
  const Descriptor fd = OpenRegularFile(path, shown_name, size);
  // The size check comes before any read, so an oversized file costs no memory.
  if (size > limit) throw Error(too_large);
  return ReadUpTo(fd, static_cast<std::size_t>(size));
}

void ReadWholeFileInto(const std::string& path, const std::string& shown_name, std::uint64_t limit,
                       const std::string& too_large, std::vector<std::uint8_t>& bytes) {
  std::uint64_t size = 0;
  const Descriptor fd = OpenRegularFile(path, shown_name, size);
  if (size > limit) throw Error(too_large);
  ReadUpTo(fd, static_cast<std::size_t>(size), bytes);
}

std::vector<std::uint8_t> ReadFileHead(const std::string& path, const std::string& shown_name,
                                       std::size_t limit) {
  std::uint64_t size = 0;
  const Descriptor fd = OpenRegularFile(path, shown_name, size);
  // A file shorter than limit yields all of its bytes.
  return ReadUpTo(fd, static_cast<std::size_t>(std::min<std::uint64_t>(size, limit)));
}

TextLines ReadTextLines(const std::string& path, const std::string& shown_name, std::size_t most,
                        const std::function<bool(std::string& line)>& line) {
  TextLines read;
  // A missing file gives kAbsent without ever calling line.
  if (!FileExists(path)) return read;
  std::string text;
  try {
    // One byte more than most is read, so a file longer than most is told apart from one exactly
    // most bytes long.
    const std::vector<std::uint8_t> bytes = ReadFileHead(path, shown_name, most + 1);
    text.assign(bytes.begin(), bytes.end());
  } catch (const Error& e) {
    read.outcome = TextLines::Outcome::kUnreadable;
    read.unreadable = e.what();
    return read;
  }
  if (text.size() > most) {
    read.outcome = TextLines::Outcome::kTooLong;
    return read;
  }
  read.outcome = TextLines::Outcome::kRead;
  int number = 0;
  std::size_t start = 0;
  // A final line end starts no empty line: "a\nb\n" gives two lines, while "a\n\nb" gives three,
  // the second empty.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string one = text.substr(start, end - start);
    while (!one.empty() && one.back() == '\r') one.pop_back();
    ++number;
    // The shown text is taken before line runs, because line gets the string by reference and may
    // change it.
    const std::string shown = Abbreviate(one, 40);
    if (!line(one) && read.first_refused.empty()) {
      read.first_refused = "line " + std::to_string(number) + " '" + shown + "'";
    }
    start = end + 1;
  }
  return read;
}

std::string RenameErrorMessage(int error_code, const std::string& from, const std::string& to) {
  switch (error_code) {
    case ENOENT: {
      // When from is no regular file and lstat finds nothing there at all, the source itself is
      // missing. A dangling link or an existing source falls through.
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
      // Any other errno shows its number inside the I/O message.
      return FormatMessage(kIoError, IntToStr(error_code));
  }
}

int SyncFolder(const std::string& directory) {
  const Descriptor fd(
      open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Only EIO is reported. A folder that cannot be opened or flushed for any other reason returns
  // 0.
  if (!fd.Valid()) return errno == EIO ? EIO : 0;
  return fsync(fd.Get()) != 0 && errno == EIO ? EIO : 0;
}

bool KeepsInodes(unsigned long file_system_type) {
  constexpr unsigned long kMsdos = 0x4d44;      // FAT12/16/32, vfat
  constexpr unsigned long kExfat = 0x2011BAB0;  // the kernel's exFAT
  constexpr unsigned long kFuse = 0x65735546;   // exfat-fuse and other FUSE disks
  return file_system_type != kMsdos && file_system_type != kExfat && file_system_type != kFuse;
}

bool KeepsInodes(const std::string& directory) {
  struct statfs about {};
  // When statfs fails, the file system is taken to keep inodes.
  if (statfs(directory.empty() ? "." : directory.c_str(), &about) != 0) return true;
  return KeepsInodes(static_cast<unsigned long>(about.f_type));
}

int RenameNoReplaceError(const std::string& from, const std::string& to) {
  if (RenameAt2NoReplace(from.c_str(), to.c_str()) == 0) return 0;
  // errno is saved at once, since the calls that follow may overwrite it.
  int error_code = errno;
  if (error_code == EINVAL || error_code == ENOSYS || error_code == ENOTSUP) {
    // The file system cannot rename without replacing: a hard link fails
    // when the new name exists, and the old name goes only once it stands.
    if (link(from.c_str(), to.c_str()) != 0) return errno;
    if (unlink(from.c_str()) == 0) return 0;
    // If the old name cannot be removed, the new link is removed again, leaving the file under its
    // old name only, and the unlink's error is returned.
    error_code = errno;
    unlink(to.c_str());
  }
  return error_code;
}

int RenameExchangeError(const std::string& a, const std::string& b) {
#ifdef SYS_renameat2
  if (syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) {
    return 0;
  }
  return errno;
#else
  return ENOSYS;
#endif
}

void RenameNoReplace(const std::string& from, const std::string& to) {
  // The errno goes through RenameErrorMessage, so the caller sees the program's message rather
  // than a number.
  const int error_code = RenameNoReplaceError(from, to);
  if (error_code != 0) throw Error(RenameErrorMessage(error_code, from, to));
}

}  // namespace kestrin
