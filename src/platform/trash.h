// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop trash as file managers keep it (freedesktop.org): a file
// moved there can be restored from any file manager. The home trash
// ($XDG_DATA_HOME/Trash) takes files of its own file system; a file on
// another one goes to the trash at the top of its mount ($topdir/.Trash/UID
// when an administrator made a sticky .Trash there, else $topdir/.Trash-UID),
// since a trash on another file system would mean copying, not moving.
#pragma once

#include <functional>
#include <string>

namespace kestrin {

// Where a file went: the file in the trash's files/ and its description in
// info/ (absolute paths).
struct TrashEntry {
  std::string file;
  std::string info;
  bool operator==(const TrashEntry&) const = default;
};

// Moves a file (or symbolic link) to the trash. Its description is written
// first and the name it reserves decides the name in the trash, so two
// files of one name never meet there. `before_reserving` is told each entry
// before its description is made, so that a journal can take a description
// back whose file never arrived (a kill between the two). Both are on the
// disk when it returns. Throws Error ("cannot move NAME to the trash:
// REASON"); the file stays where it was then.
TrashEntry MoveToTrash(const std::string& path,
                       const std::function<void(const TrashEntry&)>& before_reserving = {});

// Puts a trashed file back at `path` without ever replacing a file there,
// and removes its description. Returns 0, or the errno of the rename that
// failed (the file then stays in the trash).
int RestoreFromTrash(const TrashEntry& entry, const std::string& path);

// Whether an entry lies where this program would trash `path` or restore it
// from: the home trash or a trash at the top of the file's mount, as
// computed here (never as a path read from a file says), its name a plain
// name in files/ and the same name's description in info/, both folders
// real folders.
bool IsTrashEntryFor(const std::string& path, const TrashEntry& entry);

// Removes the description of an entry whose file is not in the trash: one
// reserved by a move that never happened, or left by a restore cut short.
void ForgetEmptyTrashEntry(const TrashEntry& entry);

// The home trash folder: $XDG_DATA_HOME/Trash, else $HOME/.local/share/Trash.
std::string HomeTrash();

// A path as the trash's info files store it: bytes outside the URL's
// unreserved characters and "/" written as %XX.
std::string TrashEscape(const std::string& path);

}  // namespace kestrin
