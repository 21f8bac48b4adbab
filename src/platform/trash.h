// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop trash as file managers keep it (freedesktop.org): a file
// moved there can be restored from any file manager. The home trash
// ($XDG_DATA_HOME/Trash) takes files of its own file system; a file on
// another one goes to the trash at the top of its mount ($topdir/.Trash/UID
// when an administrator made a sticky .Trash there, else $topdir/.Trash-UID),
// since a trash on another file system would mean copying, not moving.
#pragma once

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
// files of one name never meet there. Throws Error ("cannot move NAME to
// the trash: REASON"); the file stays where it was then.
TrashEntry MoveToTrash(const std::string& path);

// Puts a trashed file back at `path` without ever replacing a file there,
// and removes its description. Throws Error when it cannot.
void RestoreFromTrash(const TrashEntry& entry, const std::string& path);

// The home trash folder: $XDG_DATA_HOME/Trash, else $HOME/.local/share/Trash.
std::string HomeTrash();

// A path as the trash's info files store it: bytes outside the URL's
// unreserved characters and "/" written as %XX.
std::string TrashEscape(const std::string& path);

}  // namespace kestrin
