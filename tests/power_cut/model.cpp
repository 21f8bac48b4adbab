// SPDX-License-Identifier: GPL-3.0-or-later
#include "power_cut/model.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace kestrin::testing::power_cut {

namespace {

namespace fs = std::filesystem;
using Kind = Event::Kind;

// A change that no later flush covers keeps this value in sure_at_. Unsure and StateAt compare
// sure_at_ against a crash count, and no count reaches it, so such a change is never taken as
// sure.
constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();
// Beyond this many combinations of the folders' prefixes, each folder is
// tried alone.
constexpr std::size_t kMostCombinations = 512;

// Reads in binary mode so the bytes come back exactly as they are on the disk. A path that cannot
// be opened gives an empty string.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Only upper-case hex digits are taken, the only ones the recorder's Escape writes. Any other
// character throws, so a damaged field is never misread as a byte.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  throw std::runtime_error("a damaged log field");
}

// Reverses the recorder's %XX escaping. A lone "-" stands for the empty string, so a field never
// vanishes from a line split on spaces. For example, "a%20b" gives "a b", and "ab%4" throws
// because two characters must follow the '%'.
std::string Unescape(const std::string& field) {
  if (field == "-") return "";
  std::string plain;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '%') {
      plain += field[i];
      continue;
    }
    if (i + 2 >= field.size()) throw std::runtime_error("a damaged log field");
    plain += static_cast<char>(HexDigit(field[i + 1]) * 16 + HexDigit(field[i + 2]));
    i += 2;
  }
  return plain;
}

// Escaping turns every space and control byte into %XX, so splitting on whitespace gives exactly
// the fields the recorder wrote.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; in >> field;) fields.push_back(field);
  return fields;
}

// Runs `visit(path, file, is_folder)` on every name reachable from `folder`.
void Walk(const Disk& disk, const std::string& folder,
          const std::function<void(const std::string&, const FileId&, bool)>& visit) {
  // A folder with no entry map visits nothing. Paths are built by appending "/name", which matches
  // the keys that the constructor and Apply store. std::map yields names in sorted order, so Key
  // and Build see the same order on every call.
  const auto found = disk.folders.find(folder);
  if (found == disk.folders.end()) return;
  for (const auto& [name, file] : found->second) {
    const std::string path = folder + "/" + name;
    const bool is_folder = disk.subfolders.count(file) != 0;
    visit(path, file, is_folder);
    if (is_folder) Walk(disk, path, visit);
  }
}

// Replays one change on the modelled disk. `torn` lays only half of a write. The operator[] on
// folders gives the event's folder an entry map even when the change is a write.
void Apply(Disk& disk, const Event& event, bool torn) {
  auto& entries = disk.folders[event.folder];
  switch (event.kind) {
    case Kind::kCreate:
      // emplace leaves any bytes already held under that id untouched; a new file starts empty.
      entries[event.name] = event.file;
      disk.bytes.emplace(event.file, "");
      break;
    case Kind::kMkdir:
      entries[event.name] = event.file;
      disk.subfolders.insert(event.file);
      // The new folder gets an empty entry map, so Walk visits it and later events can find it.
      disk.folders[event.folder + "/" + event.name];
      break;
    case Kind::kLink:
      entries[event.name] = event.file;
      break;
    case Kind::kRemove:
      entries.erase(event.name);
      break;
    case Kind::kRename:
      // Kept whole even when what came before it in its folders was lost:
      // the name it takes holds its file, the name it leaves goes.
      if (const auto at = entries.find(event.name);
          at != entries.end() && at->second == event.file) {
        entries.erase(at);
      }
      // The target name takes the file whatever it held before, as a rename replaces its target.
      disk.folders[event.other_folder][event.other_name] = event.file;
      break;
    case Kind::kExchange:
      // Each of the two names gets the file the other one held before the call.
      entries[event.name] = event.other_file;
      disk.folders[event.other_folder][event.other_name] = event.file;
      break;
    case Kind::kWrite: {
      std::string& bytes = disk.bytes[event.file];
      // A torn write keeps the lower half, rounded down. For example, 5 bytes at offset 10 lay
      // only bytes 10 and 11.
      const std::string part = torn ? event.bytes.substr(0, event.bytes.size() / 2) : event.bytes;
      // A write past the end first grows the file with zero bytes. For example, 3 bytes at offset
      // 8 of a 4-byte file give 11 bytes, with 4 to 7 zero.
      if (bytes.size() < event.offset + part.size()) bytes.resize(event.offset + part.size());
      bytes.replace(event.offset, part.size(), part);
      break;
    }
    case Kind::kTruncate:
      // resize cuts the file or fills it with zeros up to `offset`, as a truncate that grows a
      // file does.
      disk.bytes[event.file].resize(event.offset);
      break;
    default:
      break;
  }
}

// Whether a flush makes a change sure.
bool Covers(const Event& flush, const Event& change) {
  // A flush-all covers everything. A folder flush covers entry changes in that folder, and a
  // rename or exchange whose other folder it is. A file flush covers only that file's writes and
  // truncates.
  switch (flush.kind) {
    case Kind::kFlushAll:
      return true;
    case Kind::kFlushFolder:
      if (change.kind == Kind::kWrite || change.kind == Kind::kTruncate) return false;
      return change.folder == flush.folder ||
             ((change.kind == Kind::kRename || change.kind == Kind::kExchange) &&
              change.other_folder == flush.folder);
    case Kind::kFlushFile:
      return (change.kind == Kind::kWrite || change.kind == Kind::kTruncate) &&
             change.file == flush.file;
    default:
      return false;
  }
}

}  // namespace

// Records every entry under each root, keyed by its parent's path string, using lstat so that a
// link is itself. Each regular file's bytes are read, and it gets a hard link in keep_ named by
// its FileId. The exists check links a file reached under two names only once, and also lets a
// keep folder be reused.
Run::Run(std::vector<std::string> roots, std::string keep)
    : roots_(std::move(roots)), keep_(std::move(keep)) {
  fs::create_directories(keep_);
  for (const std::string& root : roots_) {
    // The root gets an entry map even when it is empty, so Walk and Build always find it.
    start_.folders[root];
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
      const fs::path& path = it->path();
      struct stat st {};
      if (lstat(path.c_str(), &st) != 0) throw std::runtime_error("cannot read " + path.string());
      // Start files are named "i" plus the inode number, the same form that ReadLog's file_of
      // gives an inode the log never created.
      const FileId file = "i" + std::to_string(st.st_ino);
      start_.folders[path.parent_path().string()][path.filename().string()] = file;
      if (S_ISDIR(st.st_mode)) {
        start_.subfolders.insert(file);
        start_.folders[path.string()];
      } else if (S_ISREG(st.st_mode)) {
        start_.bytes[file] = ReadAll(path);
        const fs::path kept = fs::path(keep_) / file;
        if (!fs::exists(kept)) fs::create_hard_link(path, kept);
      } else {
        throw std::runtime_error("neither a file nor a folder: " + path.string());
      }
    }
  }
}

// Rebuilds events_ and sure_at_ from the log, so it may be called again. `current` maps each inode
// number to the file it now names. `made` counts how many files the log has created with each
// number.
void Run::ReadLog(const std::string& path) {
  events_.clear();
  std::map<std::string, FileId> current;  // inode number -> the file it is now
  std::map<std::string, int> made;
  const auto file_of = [&](const std::string& inode) -> FileId {
    // The recorder logs 0 when lstat found nothing at a name. That becomes the empty FileId.
    if (inode == "0") return "";
    const auto found = current.find(inode);
    // An inode number the log never created names a file from the start.
    return found == current.end() ? "i" + inode : found->second;
  };
  const auto new_file = [&](const std::string& inode) {
    // Creating inode 42 twice gives "n42.1" and then "n42.2". Later lines that mention 42 resolve
    // to the newest one.
    return current[inode] = "n" + inode + "." + std::to_string(++made[inode]);
  };
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> f = Split(line);
    const auto need = [&](std::size_t n) {
      if (f.size() != n) throw std::runtime_error("a damaged log line: " + line);
    };
    Event event;
    event.line = line;
    // An empty line makes at() throw std::out_of_range before any kind is checked.
    const std::string& what = f.at(0);
    if (what == "create" || what == "mkdir" || what == "link" || what == "remove") {
      need(4);
      event.kind = what == "create"  ? Kind::kCreate
                   : what == "mkdir" ? Kind::kMkdir
                   : what == "link"  ? Kind::kLink
                                     : Kind::kRemove;
      event.folder = Unescape(f[1]);
      event.name = Unescape(f[2]);
      // Only create and mkdir mint a new id. Link and remove refer to a file that already exists.
      event.file = event.kind == Kind::kCreate || event.kind == Kind::kMkdir ? new_file(f[3])
                                                                             : file_of(f[3]);
    } else if (what == "rename" || what == "exchange") {
      need(7);
      event.kind = what == "rename" ? Kind::kRename : Kind::kExchange;
      event.folder = Unescape(f[1]);
      event.name = Unescape(f[2]);
      event.other_folder = Unescape(f[3]);
      event.other_name = Unescape(f[4]);
      event.file = file_of(f[5]);
      event.other_file = file_of(f[6]);
    } else if (what == "write") {
      need(4);
      event.kind = Kind::kWrite;
      event.file = file_of(f[1]);
      // stoull throws on a field that is not a number.
      event.offset = std::stoull(f[2]);
      event.bytes = Unescape(f[3]);
    } else if (what == "truncate") {
      need(3);
      event.kind = Kind::kTruncate;
      event.file = file_of(f[1]);
      event.offset = std::stoull(f[2]);
    } else if (what == "flush-folder") {
      need(2);
      event.kind = Kind::kFlushFolder;
      event.folder = Unescape(f[1]);
    } else if (what == "flush-file") {
      need(2);
      event.kind = Kind::kFlushFile;
      event.file = file_of(f[1]);
    } else if (what == "flush-all") {
      // Takes no field-count check; any extra fields are ignored.
      event.kind = Kind::kFlushAll;
    } else {
      // The recorder's "unsupported O_TMPFILE" lines end here, so a run that used O_TMPFILE cannot
      // be read.
      throw std::runtime_error("a call the model cannot replay: " + line);
    }
    events_.push_back(event);
  }
  // For each change, this finds the first later flush that covers it. For example, with a write at
  // 0, flush-folder at 1 and a flush-file of the same file at 2, sure_at_[0] is 2. Each change
  // scans the rest of the log, so the cost grows with the square of the log's length.
  sure_at_.assign(events_.size(), kNever);
  for (std::size_t i = 0; i < events_.size(); ++i) {
    // Flushes keep kNever; both Unsure and StateAt skip them.
    if (events_[i].IsFlush()) continue;
    for (std::size_t j = i + 1; j < events_.size(); ++j) {
      if (events_[j].IsFlush() && Covers(events_[j], events_[i])) {
        sure_at_[i] = j;
        break;
      }
    }
  }
}

// A change is unsure when its covering flush is not among the first `crash` events. With
// sure_at_[i] of 5, a crash count of 5 leaves it unsure and 6 makes it sure.
std::vector<std::size_t> Run::Unsure(std::size_t crash) const {
  std::vector<std::size_t> unsure;
  for (std::size_t i = 0; i < crash && i < events_.size(); ++i) {
    if (!events_[i].IsFlush() && (sure_at_[i] == kNever || sure_at_[i] >= crash)) {
      unsure.push_back(i);
    }
  }
  return unsure;
}

// A rename or exchange between two folders lands in both groups. A prefix of either group can keep
// it, matching the header's rule that a flush of either folder carries it.
std::vector<std::string> Run::Groups(const Event& event) const {
  if (event.kind == Kind::kWrite || event.kind == Kind::kTruncate) return {"file " + event.file};
  std::vector<std::string> groups{"folder " + event.folder};
  if ((event.kind == Kind::kRename || event.kind == Kind::kExchange) &&
      event.other_folder != event.folder) {
    groups.push_back("folder " + event.other_folder);
  }
  return groups;
}

std::vector<Choice> Run::Choices(std::size_t crash) const {
  using Order = Choice::Order;
  const std::vector<std::size_t> unsure = Unsure(crash);
  // The first choice is always the one that loses everything unsure. When nothing is unsure, it is
  // the only choice.
  std::vector<Choice> choices{{"all that was not flushed lost", Order::kFlushedOnly, {}, {}}};
  if (unsure.empty()) return choices;
  // The first n indices of a list, which is a prefix in log order because the lists are built in
  // ascending order.
  const auto first = [](const std::vector<std::size_t>& of, std::size_t n) {
    return std::set<std::size_t>(of.begin(), of.begin() + static_cast<std::ptrdiff_t>(n));
  };
  const std::size_t n = unsure.size();
  for (std::size_t p = 1; p <= n; ++p) {
    const std::string what = p == n ? "all kept" : "the first " + std::to_string(p) + " kept";
    choices.push_back({what, Order::kInOrder, first(unsure, p), {}});
    const Event& last = events_[unsure[p - 1]];
    // A torn variant needs at least two bytes, since half of a one-byte write keeps nothing.
    if (last.kind == Kind::kWrite && last.bytes.size() > 1) {
      choices.push_back({what + ", the last write cut halfway", Order::kInOrder, first(unsure, p),
                         unsure[p - 1]});
    }
  }
  // Folder by folder: each folder (and file) keeps the first few of its
  // changes, whatever the others keep; every combination while they are
  // few enough to try.
  std::map<std::string, std::vector<std::size_t>> groups;
  for (const std::size_t i : unsure) {
    for (const std::string& group : Groups(events_[i])) groups[group].push_back(i);
  }
  // The count is the product of (group size + 1) and is capped at kMostCombinations + 1, so it
  // cannot overflow. For example, groups of 2 and 3 changes give 3 × 4 = 12 combinations.
  std::size_t combinations = 1;
  for (const auto& [group, changes] : groups) {
    combinations = std::min(kMostCombinations + 1, combinations * (changes.size() + 1));
  }
  if (combinations <= kMostCombinations) {
    // Each c is read as a mixed-radix number with one digit per group. With groups of 2 and then
    // 3, c = 7 keeps 7 % 3 = 1 of the first group, then 2 % 4 = 2 of the second.
    for (std::size_t c = 0; c < combinations; ++c) {
      Choice choice{"kept:", Order::kInOrder, {}, {}};
      std::size_t rest = c;
      for (const auto& [group, changes] : groups) {
        const std::size_t p = rest % (changes.size() + 1);
        rest /= changes.size() + 1;
        const std::set<std::size_t> part = first(changes, p);
        // The set union keeps a rename if either of its groups' prefixes reaches it.
        choice.kept.insert(part.begin(), part.end());
        choice.label += " the first " + std::to_string(p) + " of " + group + ";";
      }
      choices.push_back(choice);
    }
  } else {
    // Too many combinations to try: each group's prefixes are tried with every other group losing
    // everything.
    for (const auto& [group, changes] : groups) {
      for (std::size_t p = 1; p <= changes.size(); ++p) {
        choices.push_back({"only " + group + ", its first " + std::to_string(p),
                           Order::kInOrder,
                           first(changes, p),
                           {}});
      }
    }
  }
  // With a single unsure change, these two choices would repeat earlier ones.
  if (n > 1) {
    for (const std::size_t i : unsure) {
      choices.push_back({"only #" + std::to_string(i + 1), Order::kNoOrder, {i}, {}});
      std::set<std::size_t> others(unsure.begin(), unsure.end());
      others.erase(i);
      choices.push_back({"all but #" + std::to_string(i + 1), Order::kNoOrder, others, {}});
    }
  }
  return choices;
}

// Starts from the start state and replays, in log order, each change among the first `crash` that
// is sure or chosen. The optional torn equals i only when it holds i.
Disk Run::StateAt(std::size_t crash, const Choice& choice) const {
  Disk disk = start_;
  for (std::size_t i = 0; i < crash && i < events_.size(); ++i) {
    if (events_[i].IsFlush()) continue;
    if (sure_at_[i] < crash || choice.kept.count(i) != 0) {
      Apply(disk, events_[i], choice.torn == i);
    }
  }
  return disk;
}

// Empties each root but keeps the root itself, then lays the state. Walk visits a folder before
// its contents, so each parent exists before its children.
void Run::Build(const Disk& disk) const {
  std::map<FileId, std::string> laid;  // a file already laid, by its first name
  for (const std::string& root : roots_) {
    // Contents are removed through the entries, so the root's own inode stays the same.
    for (const auto& entry : fs::directory_iterator(root)) fs::remove_all(entry.path());
    Walk(disk, root, [&](const std::string& path, const FileId& file, bool is_folder) {
      if (is_folder) {
        fs::create_directory(path);
        return;
      }
      const auto bytes = disk.bytes.find(file);
      const std::string text = bytes == disk.bytes.end() ? "" : bytes->second;
      // A later name of a file already laid becomes a hard link to the first, keeping the file's
      // link count and identity.
      if (const auto there = laid.find(file); there != laid.end()) {
        fs::create_hard_link(there->second, path);
        return;
      }
      laid[file] = path;
      const auto was = start_.bytes.find(file);
      // An unchanged start file is linked from keep_, so it keeps its original inode. Any other
      // file is written fresh.
      if (was != start_.bytes.end() && was->second == text) {
        fs::create_hard_link(fs::path(keep_) / file, path);
        return;
      }
      std::ofstream(path, std::ios::binary) << text;
    });
  }
}

// Each line holds the path, then the start id or "new", then the size and bytes. The size before
// the bytes stops bytes containing newlines from running into the next entry. The same bytes under
// a different start file give a different key.
std::string Run::Key(const Disk& disk) const {
  std::string key;
  for (const std::string& root : roots_) {
    Walk(disk, root, [&](const std::string& path, const FileId& file, bool is_folder) {
      key += path;
      if (is_folder) {
        key += "/\n";
        return;
      }
      // A file of the start is known by its inode; a new one by its bytes.
      const auto bytes = disk.bytes.find(file);
      key += " " + (start_.bytes.count(file) != 0 ? file : std::string("new")) + " " +
             std::to_string(bytes == disk.bytes.end() ? 0 : bytes->second.size()) + ":" +
             (bytes == disk.bytes.end() ? "" : bytes->second) + "\n";
    });
  }
  return key;
}

}  // namespace kestrin::testing::power_cut
