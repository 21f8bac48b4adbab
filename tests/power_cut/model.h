// SPDX-License-Identifier: GPL-3.0-or-later
// What a power cut can leave of a recorded run (power_cut/recorder.cpp):
// the disk at any moment of the run, under the rule that a change to a
// folder's entries is sure to be on the disk only once that folder (or the
// whole disk) was flushed after it, and a file's bytes only once that file
// was. A rename between two folders is one change, carried by a flush of
// either (the journalling file systems write it as one record). What was
// not flushed may be lost or kept: a Choice says which of it is kept.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrin::testing::power_cut {

// A file of the run: "i<inode>" for one that was there at the start, "n<inode>.<k>"
// for the k-th the run made with that inode number (numbers come back).
using FileId = std::string;

struct Event {
  enum class Kind {
    kCreate,       // a new file `file` named `name` in `folder`
    kMkdir,        // a new folder `file` named `name` in `folder`
    kLink,         // one more name for `file`
    kRemove,       // a name goes
    kRename,       // `folder`/`name` becomes `other_folder`/`other_name`
    kExchange,     // the two names trade files
    kWrite,        // `bytes` into `file` at `offset`
    kTruncate,     // `file` cut (or grown) to `offset` bytes
    kFlushFolder,  // `folder`'s entries are on the disk
    kFlushFile,    // `file`'s bytes are on the disk
    kFlushAll,     // everything is on the disk
  };
  Kind kind = Kind::kFlushAll;
  std::string folder;
  std::string name;
  std::string other_folder;
  std::string other_name;
  FileId file;
  FileId other_file;  // kExchange: the other name's file
  std::size_t offset = 0;
  std::string bytes;
  std::string line;  // as logged
  bool IsFlush() const { return kind >= Kind::kFlushFolder; }
};

// The disk under the watched folders, as paths: each folder's entries, and
// each file's bytes.
struct Disk {
  std::map<std::string, std::map<std::string, FileId>> folders;
  std::map<FileId, std::string> bytes;
  std::set<FileId> subfolders;
};

// Which of the changes not flushed by a moment reach the disk.
struct Choice {
  enum class Order {
    kFlushedOnly,  // every change not flushed is lost
    kInOrder,      // each folder keeps its changes in order: a prefix of them
    kNoOrder,      // what POSIX allows: any of them, in any order
  };
  std::string label;
  Order order = Order::kFlushedOnly;
  std::set<std::size_t> kept;       // indices into the log
  std::optional<std::size_t> torn;  // one kept write cut halfway
};

// One recorded run over some folders.
class Run {
 public:
  // Takes the state of `roots` now, before the run: every file in them
  // gets a hard link in `keep`, so that a state built later holds the very
  // same files (their inode numbers are what a journal knows them by).
  Run(std::vector<std::string> roots, std::string keep);

  // Reads the recorder's log of the run. Throws std::runtime_error on a
  // call the model cannot replay.
  void ReadLog(const std::string& path);

  const Disk& Start() const { return start_; }
  const std::vector<Event>& Events() const { return events_; }

  // The changes among the first `crash` events that no flush made sure of.
  std::vector<std::size_t> Unsure(std::size_t crash) const;
  // What a power cut after the first `crash` events may leave: all that was
  // not flushed lost, all kept, the first few kept in the order made (as a
  // whole and folder by folder, with a write cut halfway), and, with no
  // order, each alone and all but each.
  std::vector<Choice> Choices(std::size_t crash) const;
  Disk StateAt(std::size_t crash, const Choice& choice) const;

  // Lays a state under the roots in place of whatever is there.
  void Build(const Disk& disk) const;
  // A text that tells two states apart: what each name holds.
  std::string Key(const Disk& disk) const;

 private:
  // The folders, the file, and the writes a change belongs to.
  std::vector<std::string> Groups(const Event& event) const;

  std::vector<std::string> roots_;
  std::string keep_;
  Disk start_;
  std::vector<Event> events_;
  std::vector<std::size_t> sure_at_;  // the flush that makes each change sure
};

}  // namespace kestrin::testing::power_cut
