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

// Makes a folder private to the user unless it is there. A new folder's
// name is flushed into its parent: a flush of the folder itself keeps what
// is in it, not the folder, and a power cut would take a trashed file with
// a trash folder made for it.
bool EnsureFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) == 0) {
    SyncFolder(Parent(path));
    return true;
  }
  return errno == EEXIST;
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

// The disk a folder's files land on, its links followed: a home trash may be
// a link to a trash on another disk, and files moved there would be copies.
dev_t LandingDeviceOf(const std::string& folder) {
  struct stat st {};
  return stat(folder.c_str(), &st) == 0 ? st.st_dev : static_cast<dev_t>(-1);
}

// The top folder of the mount that holds `folder` (absolute).
std::string MountTop(const std::string& folder) {
  const dev_t device = DeviceOf(folder);
  std::string top = folder;
  while (top != "/" && DeviceOf(Parent(top)) == device) top = Parent(top);
  return top;
}

// The two trashes a mount's top may hold: the administrator's sticky .Trash
// with a folder per user, and the user's own .Trash-UID.
std::string SharedMountTrash(const std::string& top) {
  return (top == "/" ? "" : top) + "/.Trash/" + std::to_string(getuid());
}
std::string OwnMountTrash(const std::string& top) {
  return (top == "/" ? "" : top) + "/.Trash-" + std::to_string(getuid());
}

// A real folder (no link) that belongs to the user.
bool IsOwnFolder(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid();
}

// A trash at the top of a mount: the administrator's sticky .Trash with a
// folder per user, or one of the user's own. Links are refused: they could
// lead the files anywhere.
std::string MountTrash(const std::string& top) {
  struct stat st {};
  const std::string shared = (top == "/" ? "" : top) + "/.Trash";
  if (lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0) {
    std::string own = SharedMountTrash(top);
    if (EnsureFolder(own) && IsOwnFolder(own)) return own;
  }
  std::string own = OwnMountTrash(top);
  if (EnsureFolder(own) && IsOwnFolder(own)) return own;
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

TrashEntry EntryNamed(const std::string& trash, const std::string& name) {
  return {trash + "/files/" + name, trash + "/info/" + name + ".trashinfo"};
}

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// Writes the description under a name no other file in the trash has, and
// returns that name's entry. The description and its folder entry are on
// the disk before the file moves, so a description never lags its file.
TrashEntry ReserveEntry(const std::string& trash, const std::string& base,
                        const std::string& stored_path,
                        const std::function<void(const TrashEntry&)>& before_reserving) {
  const std::string text =
      "[Trash Info]\nPath=" + TrashEscape(stored_path) + "\nDeletionDate=" + DeletionDate() + "\n";
  for (int attempt = 1; attempt < 10000; ++attempt) {
    TrashEntry entry = EntryNamed(trash, TrashName(base, attempt));
    // A file of that name already in files/ (its description lost) is
    // never replaced either.
    if (Exists(entry.info) || Exists(entry.file)) continue;
    if (before_reserving) before_reserving(entry);
    const int fd = open(entry.info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return {};
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const bool synced = fsync(fd) == 0;
    if (close(fd) != 0 || !written || !synced || SyncFolder(trash + "/info") != 0) {
      unlink(entry.info.c_str());
      return {};
    }
    if (Exists(entry.file)) {
      unlink(entry.info.c_str());
      continue;
    }
    return entry;
  }
  return {};
}

[[noreturn]] void CannotTrash(const std::string& path, const std::string& reason) {
  throw Error("cannot move " + Base(path) + " to the trash: " + reason);
}

// Where a file goes: the home trash when its files land on the file's disk,
// else the trash at the top of the file's mount; and the path its
// description stores (a mount's own trash stores it from the mount's top).
struct TrashPlace {
  std::string trash;
  std::string stored;
};

TrashPlace PlaceFor(const std::string& absolute, bool home_allowed) {
  const std::string home = HomeTrash();
  if (home_allowed && EnsureFolders(home) && EnsureFolder(home + "/files") &&
      LandingDeviceOf(home + "/files") == DeviceOf(absolute)) {
    return {home, absolute};
  }
  const std::string top = MountTop(Parent(absolute));
  const std::string trash = MountTrash(top);
  if (trash.empty()) CannotTrash(absolute, "no trash folder can be made on its disk");
  return {trash, absolute.substr(top == "/" ? 1 : top.size() + 1)};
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

TrashEntry MoveToTrash(const std::string& path,
                       const std::function<void(const TrashEntry&)>& before_reserving) {
  const std::string absolute = AbsolutePath(path);
  if (absolute.empty() || DeviceOf(absolute) == static_cast<dev_t>(-1)) {
    CannotTrash(path, std::strerror(ENOENT));
  }
  for (const bool home_allowed : {true, false}) {
    const TrashPlace place = PlaceFor(absolute, home_allowed);
    if (!EnsureFolder(place.trash + "/files") || !EnsureFolder(place.trash + "/info")) {
      CannotTrash(path, std::strerror(errno));
    }
    TrashEntry entry = ReserveEntry(place.trash, Base(absolute), place.stored, before_reserving);
    if (entry.file.empty()) {
      CannotTrash(path, "its description cannot be written in " + place.trash);
    }
    if (rename(absolute.c_str(), entry.file.c_str()) == 0) {
      SyncFolder(place.trash + "/files");
      SyncFolder(Parent(absolute));
      return entry;
    }
    const int error = errno;
    unlink(entry.info.c_str());
    // A home trash whose files/ is a link to another disk looked like the
    // file's own disk: the trash at the top of the file's mount takes it.
    if (error != EXDEV || place.trash != HomeTrash()) CannotTrash(path, std::strerror(error));
  }
  CannotTrash(path, std::strerror(EXDEV));
}

int RestoreFromTrash(const TrashEntry& entry, const std::string& path) {
  const int error = RenameNoReplaceError(entry.file, path);
  if (error != 0) return error;
  SyncFolder(Parent(path));
  unlink(entry.info.c_str());
  SyncFolder(Parent(entry.info));
  return 0;
}

bool IsTrashEntryFor(const std::string& path, const TrashEntry& entry) {
  const std::string absolute = AbsolutePath(path);
  const std::string name = Base(entry.file);
  if (absolute.empty() || name.empty() || name == "." || name == "..") return false;
  const auto names = [&](const std::string& trash) { return EntryNamed(trash, name) == entry; };
  const std::string home = HomeTrash();
  if (names(home)) {
    // The user's own trash, followed as the user set it up.
    struct stat files {
    }, info{};
    return stat((home + "/files").c_str(), &files) == 0 && S_ISDIR(files.st_mode) &&
           stat((home + "/info").c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  }
  const std::string top = MountTop(Parent(absolute));
  for (const std::string& trash : {SharedMountTrash(top), OwnMountTrash(top)}) {
    if (names(trash)) {
      return IsOwnFolder(trash) && IsOwnFolder(trash + "/files") && IsOwnFolder(trash + "/info");
    }
  }
  return false;
}

void ForgetEmptyTrashEntry(const TrashEntry& entry) {
  struct stat st {};
  if (lstat(entry.file.c_str(), &st) == 0 || errno != ENOENT) return;
  if (lstat(entry.info.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  if (unlink(entry.info.c_str()) == 0) SyncFolder(Parent(entry.info));
}

}  // namespace kestrin
