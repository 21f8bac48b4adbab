// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/trash.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "platform/errors.h"
#include "platform/files.h"

namespace kestrin {

namespace {

std::string Parent(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Base(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The absolute path of a file, its folder's links resolved and the file's
// own name kept (a link is trashed as the link).
std::string AbsolutePath(const std::string& path) {
  const std::unique_ptr<char, decltype(&free)> folder(realpath(Parent(path).c_str(), nullptr),
                                                      &free);
  if (!folder) return "";
  const std::string base(folder.get());
  return (base == "/" ? "" : base) + "/" + Base(path);
}

// Makes a folder private to the user unless it is there.
bool EnsureFolder(const std::string& path) {
  return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

bool EnsureFolders(const std::string& path) {
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at == path.size() || path[at] == '/') {
      if (!EnsureFolder(path.substr(0, at))) return false;
    }
  }
  return true;
}

dev_t DeviceOf(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_dev : static_cast<dev_t>(-1);
}

// The top folder of the mount that holds `folder` (absolute).
std::string MountTop(const std::string& folder) {
  const dev_t device = DeviceOf(folder);
  std::string top = folder;
  while (top != "/" && DeviceOf(Parent(top)) == device) top = Parent(top);
  return top;
}

// A trash at the top of a mount: the administrator's sticky .Trash with a
// folder per user, or one of the user's own. Links are refused: they could
// lead the files anywhere.
std::string MountTrash(const std::string& top) {
  const std::string root = top == "/" ? "" : top;
  const std::string uid = std::to_string(getuid());
  struct stat st {};
  const std::string shared = root + "/.Trash";
  if (lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0) {
    std::string own = shared + "/" + uid;
    if (EnsureFolder(own) && lstat(own.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == getuid()) {
      return own;
    }
  }
  std::string own = root + "/.Trash-" + uid;
  if (EnsureFolder(own) && lstat(own.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
      st.st_uid == getuid()) {
    return own;
  }
  return "";
}

std::string DeletionDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

// "005.bmp", then "005.2.bmp", "005.3.bmp" ...: the extension stays last so
// that a file manager still knows the file.
std::string TrashName(const std::string& base, int attempt) {
  if (attempt == 1) return base;
  const auto dot = base.find_last_of('.');
  const std::string n = "." + std::to_string(attempt);
  return dot == std::string::npos || dot == 0 ? base + n
                                              : base.substr(0, dot) + n + base.substr(dot);
}

// Writes the description under a name no other file in the trash has, and
// returns that name's entry.
TrashEntry ReserveEntry(const std::string& trash, const std::string& base,
                        const std::string& stored_path) {
  const std::string text =
      "[Trash Info]\nPath=" + TrashEscape(stored_path) + "\nDeletionDate=" + DeletionDate() + "\n";
  for (int attempt = 1; attempt < 10000; ++attempt) {
    const std::string name = TrashName(base, attempt);
    std::string info = trash;
    info.append("/info/").append(name).append(".trashinfo");
    std::string file = trash;
    file.append("/files/").append(name);
    const int fd = open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return {};
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const bool synced = fsync(fd) == 0;
    if (close(fd) != 0 || !written || !synced) {
      unlink(info.c_str());
      return {};
    }
    struct stat st {};
    // A file of that name already in files/ (its description lost) is
    // never replaced either.
    if (lstat(file.c_str(), &st) == 0) {
      unlink(info.c_str());
      continue;
    }
    return {file, info};
  }
  return {};
}

[[noreturn]] void CannotTrash(const std::string& path, const std::string& reason) {
  throw Error("cannot move " + Base(path) + " to the trash: " + reason);
}

}  // namespace

std::string HomeTrash() {
  const char* data = getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return std::string(data) + "/Trash";
  const char* home = getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.local/share/Trash";
}

std::string TrashEscape(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0 || std::strchr("-_.~!*'()/", c) != nullptr) {
      escaped += c;
    } else {
      escaped += '%';
      escaped += kHex[byte >> 4];
      escaped += kHex[byte & 15];
    }
  }
  return escaped;
}

TrashEntry MoveToTrash(const std::string& path) {
  const std::string absolute = AbsolutePath(path);
  if (absolute.empty() || DeviceOf(absolute) == static_cast<dev_t>(-1)) {
    CannotTrash(path, std::strerror(ENOENT));
  }
  const dev_t device = DeviceOf(absolute);
  std::string trash = HomeTrash();
  std::string stored = absolute;
  if (!EnsureFolders(trash) || DeviceOf(trash) != device) {
    const std::string top = MountTop(Parent(absolute));
    trash = MountTrash(top);
    if (trash.empty()) CannotTrash(path, "no trash folder can be made on its disk");
    // A mount's own trash stores the path from the mount's top.
    stored = absolute.substr(top == "/" ? 1 : top.size() + 1);
  }
  if (!EnsureFolder(trash + "/files") || !EnsureFolder(trash + "/info")) {
    CannotTrash(path, std::strerror(errno));
  }
  TrashEntry entry = ReserveEntry(trash, Base(absolute), stored);
  if (entry.file.empty()) CannotTrash(path, "its description cannot be written in " + trash);
  if (rename(absolute.c_str(), entry.file.c_str()) != 0) {
    const int error = errno;
    unlink(entry.info.c_str());
    CannotTrash(path, std::strerror(error));
  }
  const int fd = open((trash + "/files").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
  return entry;
}

void RestoreFromTrash(const TrashEntry& entry, const std::string& path) {
  try {
    RenameNoReplace(entry.file, path);
  } catch (const Error& e) {
    throw Error("cannot bring " + Base(path) + " back from the trash: " + e.what());
  }
  unlink(entry.info.c_str());
}

}  // namespace kestrin
