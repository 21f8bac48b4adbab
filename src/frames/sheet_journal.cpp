// SPDX-License-Identifier: GPL-3.0-or-later
#include "frames/sheet_journal.h"

#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <set>

#include "frames/frames.h"
#include "platform/files.h"

namespace kestrin::journal {

namespace {

using Kind = SheetStep::Kind;

// Version 1 journals had no inode for a restore step; the same reader takes
// them, and the rules then refuse such a step.
constexpr const char* kHeaders[] = {"kestrin sheet journal 2", "kestrin sheet journal 1"};
constexpr const char* kEnd = "end";
constexpr const char* kPlaced = "placed";
constexpr const char* kKindNames[] = {"rename", "copy", "trash", "restore", "link", "unlink"};
constexpr const char* kParkPrefix = ".kestrin-swap-";

// The longest line of a step: two parked names, two trash paths of the
// longest path the system takes with every byte escaped, and an inode.
constexpr std::size_t kLongestPath = 4096;
constexpr std::size_t kLongestStepLine = 8 + 2 * 40 + 2 * 3 * kLongestPath + 24;
// Restore steps, the only ones with trash paths, are few in any operation.
constexpr std::size_t kMostRestores = 8;

[[noreturn]] void Damaged(const std::string& why = "a journal line is damaged") {
  throw SheetError({SheetProblem::What::kDamaged, "", 0}, why);
}

[[noreturn]] void Foreign(const std::string& name) {
  throw SheetError({SheetProblem::What::kForeign, name, 0},
                   "the journal names a file it may not touch: " + name);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string Unescape(const std::string& text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      plain += text[i];
      continue;
    }
    const int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
    if (high < 0 || low < 0) Damaged();
    plain += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return plain;
}

std::string Field(const std::string& text) { return text.empty() ? "-" : TrashEscape(text); }

// A decimal number of at most 19 digits: no sign, no overflow.
unsigned long long Number(const std::string& text) {
  if (text.empty() || text.size() > 19) Damaged();
  unsigned long long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') Damaged();
    value = value * 10 + static_cast<unsigned long long>(c - '0');
  }
  return value;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= line.size(); ++i) {
    if (i == line.size() || line[i] == ' ') {
      const std::string field = line.substr(start, i - start);
      fields.push_back(field == "-" ? "" : Unescape(field));
      start = i + 1;
    }
  }
  return fields;
}

Step ParseStep(const std::string& line) {
  const std::vector<std::string> fields = Fields(line);
  if (fields.size() != 6) Damaged();
  const auto kind = std::find(std::begin(kKindNames), std::end(kKindNames), fields[0]);
  if (kind == std::end(kKindNames)) Damaged();
  return {{static_cast<Kind>(kind - std::begin(kKindNames)),
           fields[1],
           fields[2],
           {fields[3], fields[4]}},
          Number(fields[5])};
}

// Which file each name of the operation holds after a step.
using NameMap = std::map<std::string, Inode>;

void Apply(NameMap& names, const Step& line) {
  const SheetStep& step = line.step;
  switch (step.kind) {
    case Kind::kRename: {
      const auto found = names.find(step.from);
      const Inode inode = found == names.end() ? kNewFile : found->second;
      if (found != names.end()) names.erase(found);
      names[step.to] = inode;
      break;
    }
    case Kind::kCopy:
      names[step.to] = kNewFile;
      break;
    case Kind::kRestore:
      names[step.to] = line.inode;
      break;
    case Kind::kTrash:
    case Kind::kUnlink:
      names.erase(step.from);
      break;
    case Kind::kLink: {
      const auto found = names.find(step.from);
      names[step.to] = found == names.end() ? kNewFile : found->second;
      break;
    }
  }
}

std::optional<Inode> InodeOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<Inode>(st.st_ino);
}

bool IsFrame(const std::string& name) { return FrameNumberOf(name) >= 0; }

// A name the trash gives a trashed step name: the name itself, or with
// ".N" before its extension when the trash held that name already.
bool IsTrashedStepName(const std::string& name) {
  if (IsStepName(name)) return true;
  const auto last = name.find_last_of('.');
  if (last == std::string::npos || last == 0) return false;
  const auto mark = name.find_last_of('.', last - 1);
  if (mark == std::string::npos || mark + 1 == last || last - mark > 5) return false;
  for (std::size_t i = mark + 1; i < last; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return IsStepName(name.substr(0, mark) + name.substr(last));
}

void CheckEntry(const std::string& directory, const std::string& name, const TrashEntry& entry) {
  const auto slash = entry.file.find_last_of('/');
  const std::string trashed = slash == std::string::npos ? "" : entry.file.substr(slash + 1);
  if (!IsTrashedStepName(trashed) || !IsTrashEntryFor(PathIn(directory, name), entry)) {
    Foreign(entry.file.empty() ? "-" : entry.file);
  }
}

void CheckStep(const std::string& directory, const Step& line) {
  const SheetStep& step = line.step;
  const auto require = [](bool ok, const std::string& name) {
    if (!ok) Foreign(name.empty() ? "-" : name);
  };
  const bool no_entry = step.trashed.file.empty() && step.trashed.info.empty();
  switch (step.kind) {
    case Kind::kRename:
    case Kind::kCopy:
    case Kind::kLink:
    case Kind::kUnlink:
      require(IsStepName(step.from), step.from);
      require(IsStepName(step.to), step.to);
      require(no_entry, step.trashed.file);
      break;
    case Kind::kTrash:
      require(IsStepName(step.from), step.from);
      require(step.to.empty() && no_entry, step.to);
      break;
    case Kind::kRestore:
      require(step.from.empty(), step.from);
      require(IsStepName(step.to), step.to);
      CheckEntry(directory, step.to, step.trashed);
      break;
  }
  // Every step acts on a file the journal recorded.
  require(line.inode != kNewFile, step.kind == Kind::kRestore ? step.trashed.file : step.from);
}

}  // namespace

std::size_t LongestJournal() {
  return 64 + (kMostSheetSteps + 2) * 80 + 2 * kMostRestores * kLongestStepLine;
}

std::string ParkedName(const std::string& frame_name) { return kParkPrefix + frame_name; }

bool IsStepName(const std::string& name) {
  if (name.find_first_of(std::string("/\0", 2)) != std::string::npos) return false;
  if (IsFrame(name)) return true;
  // Inbetweening moves what its list shows: three digits before the first
  // "." and the extension "bmp" ("012.old.bmp").
  const auto dot = name.find_last_of('.');
  if (IsThreeDigitFrameName(name) && dot != std::string::npos &&
      IsBmpExtension(name.substr(dot + 1))) {
    return true;
  }
  const std::string prefix = kParkPrefix;
  return name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
         IsFrame(name.substr(prefix.size()));
}

std::string Format(const std::vector<Step>& steps) {
  std::string text = std::string(kHeaders[0]) + "\n";
  for (const Step& line : steps) {
    const SheetStep& step = line.step;
    text += kKindNames[static_cast<int>(step.kind)];
    for (const std::string* field :
         {&step.from, &step.to, &step.trashed.file, &step.trashed.info}) {
      text += " " + Field(*field);
    }
    text += " " + std::to_string(line.inode) + "\n";
  }
  // The last line tells a whole journal from one cut short while it was
  // written, before any step ran.
  return text + kEnd + "\n";
}

std::string PlacedLine(std::size_t step, const TrashEntry& entry) {
  return std::string(kPlaced) + " " + std::to_string(step) + " " + Field(entry.file) + " " +
         Field(entry.info) + "\n";
}

Text Parse(const std::string& text) {
  Text journal;
  std::size_t at = text.find('\n');
  const std::string header = text.substr(0, at);
  if (std::find(std::begin(kHeaders), std::end(kHeaders), header) == std::end(kHeaders)) {
    Damaged("the journal is not one of ours");
  }
  bool ended = false;
  while (at != std::string::npos && at + 1 < text.size()) {
    const std::size_t end = text.find('\n', at + 1);
    if (end == std::string::npos) break;  // a last line cut short
    const std::string line = text.substr(at + 1, end - at - 1);
    at = end;
    if (!ended && line == kEnd) {
      ended = true;
    } else if (!ended) {
      if (journal.steps.size() == kMostSheetSteps) Damaged();
      journal.steps.push_back(ParseStep(line));
    } else {
      const std::vector<std::string> fields = Fields(line);
      if (fields.size() != 4 || fields[0] != kPlaced) Damaged();
      const unsigned long long step = Number(fields[1]);
      if (step >= journal.steps.size()) Damaged();
      journal.placed.emplace_back(static_cast<std::size_t>(step), TrashEntry{fields[2], fields[3]});
    }
  }
  // A "placed" line is appended whole or not at all; an "end" line cut
  // short means the journal was never whole.
  journal.whole = ended;
  return journal;
}

std::vector<Step> WithInodes(const std::string& directory, const std::vector<SheetStep>& steps) {
  NameMap names;
  for (const SheetStep& step : steps) {
    for (const std::string* name : {&step.from, &step.to}) {
      if (name->empty() || names.count(*name) != 0) continue;
      if (const auto inode = InodeOf(PathIn(directory, *name))) names[*name] = *inode;
    }
  }
  std::vector<Step> journal;
  for (const SheetStep& step : steps) {
    Step line{step, kNewFile};
    if (step.kind == Kind::kRestore) {
      line.inode = InodeOf(step.trashed.file).value_or(kNewFile);
    } else if (const auto found = names.find(step.from); found != names.end()) {
      line.inode = found->second;
    }
    journal.push_back(line);
    Apply(names, line);
  }
  return journal;
}

void CheckSteps(const std::string& directory, const Text& text) {
  for (const Step& line : text.steps) CheckStep(directory, line);
  for (const auto& [index, entry] : text.placed) {
    const SheetStep& step = text.steps[index].step;
    if (step.kind != Kind::kTrash && step.kind != Kind::kRestore) Foreign(entry.file);
    CheckEntry(directory, step.kind == Kind::kTrash ? step.from : step.to, entry);
  }
}

std::optional<TrashEntry> PlaceOf(const Text& text, std::size_t index) {
  for (auto it = text.placed.rbegin(); it != text.placed.rend(); ++it) {
    if (it->first == index) return it->second;
  }
  if (text.steps[index].step.kind == Kind::kRestore) return text.steps[index].step.trashed;
  return std::nullopt;
}

std::size_t StepsDone(const std::string& directory, const std::vector<Step>& steps) {
  // A name first met as what a step takes held that step's file at the start.
  NameMap expected;
  std::set<std::string> involved;
  for (const Step& line : steps) {
    const SheetStep& step = line.step;
    if (step.kind != Kind::kRestore && involved.insert(step.from).second &&
        line.inode != kNewFile) {
      expected[step.from] = line.inode;
    }
    // The name an unlink leaves the file under holds it already.
    if (step.kind == Kind::kUnlink && involved.insert(step.to).second) {
      expected[step.to] = line.inode;
    }
    if (!step.to.empty()) involved.insert(step.to);
  }
  NameMap now;
  for (const std::string& name : involved) {
    if (const auto inode = InodeOf(PathIn(directory, name))) now[name] = *inode;
  }
  // A copy is a new file: none of those the journal recorded.
  std::set<Inode> recorded;
  for (const Step& line : steps) recorded.insert(line.inode);
  // Whether a name holds what it would after the steps so far; kept as a
  // count of names that do not, so each step costs the names it touches.
  const auto differs = [&](const std::string& name) {
    const auto want = expected.find(name);
    const auto have = now.find(name);
    if (want == expected.end() || have == now.end()) {
      return want != expected.end() || have != now.end();
    }
    if (want->second == kNewFile) return recorded.count(have->second) != 0;
    return want->second != have->second;
  };
  std::size_t differing = 0;
  for (const std::string& name : involved) differing += differs(name) ? 1 : 0;
  std::optional<std::size_t> matched;
  for (std::size_t done = 0;; ++done) {
    if (differing == 0) matched = done;
    if (done == steps.size()) break;
    const SheetStep& step = steps[done].step;
    std::vector<const std::string*> touched{&step.from};
    if (step.to != step.from) touched.push_back(&step.to);
    for (const std::string* name : touched) differing -= differs(*name) ? 1 : 0;
    Apply(expected, steps[done]);
    for (const std::string* name : touched) differing += differs(*name) ? 1 : 0;
  }
  if (!matched) {
    throw SheetError({SheetProblem::What::kFolderChanged, "", 0},
                     "the frames were changed since, by hand or by another program");
  }
  return *matched;
}

}  // namespace kestrin::journal
