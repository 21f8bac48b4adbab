// SPDX-License-Identifier: GPL-3.0-or-later
// The exposure sheet's operations cut by a power cut at every moment: each
// operation runs in a child under the recorder (power_cut/recorder.cpp),
// and every state its log says a cut could leave (power_cut/model.h) is
// laid in the folder and the trash and handed to the next start's
// recovery. Each must end with the frames exactly as before the operation
// or exactly as after it, no drawing lost or doubled, and every trash
// description with its file and every trashed file with its description.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "frames/frame_folder.h"
#include "frames/frames.h"
#include "frames/sheet.h"
#include "frames/sheet_journal.h"
#include "platform/files.h"
#include "platform/safe_output.h"
#include "platform/trash.h"
#include "power_cut/model.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
namespace pc = testing::power_cut;
using Files = std::map<std::string, std::string>;
using Order = pc::Choice::Order;

struct Row {
  const char* what;
  SheetAction action;
  long long number;
  int inbetween_to;    // not 0: inbetweening's Execute from `number` to this instead
  bool undo;           // the undo of the operation, run on the folder after it
  bool name_in_trash;  // the trash holds a 003.bmp of another folder already
};

const Row kRows[] = {
    {"hold 002 longer", SheetAction::kHoldLonger, 2, 0, false, false},
    {"undo hold 002 longer", SheetAction::kHoldLonger, 2, 0, true, false},
    {"hold 003 shorter", SheetAction::kHoldShorter, 3, 0, false, false},
    {"undo hold 003 shorter", SheetAction::kHoldShorter, 3, 0, true, false},
    {"duplicate 002", SheetAction::kDuplicate, 2, 0, false, false},
    {"undo duplicate 002", SheetAction::kDuplicate, 2, 0, true, false},
    {"delete 003, the trash made anew", SheetAction::kDelete, 3, 0, false, false},
    {"undo delete 003", SheetAction::kDelete, 3, 0, true, false},
    {"delete 003 beside a trashed 003.bmp", SheetAction::kDelete, 3, 0, false, true},
    {"undo delete 003 beside a trashed 003.bmp", SheetAction::kDelete, 3, 0, true, true},
    {"move 003 earlier", SheetAction::kMoveEarlier, 3, 0, false, false},
    {"undo move 003 earlier", SheetAction::kMoveEarlier, 3, 0, true, false},
    {"move 000 later", SheetAction::kMoveLater, 0, 0, false, false},
    {"undo move 000 later", SheetAction::kMoveLater, 0, 0, true, false},
    {"inbetween 003 to 007", SheetAction::kHoldLonger, 3, 7, false, false},
    {"undo inbetween 003 to 007", SheetAction::kHoldLonger, 3, 7, true, false},
};

const Files kStart = {{"000.bmp", "A"}, {"002.bmp", "B"},     {"003.bmp", "C"},  {"005.bmp", "D"},
                      {"007.bmp", "E"}, {"003.old.bmp", "x"}, {"notes.txt", "y"}};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The files of a folder with their bytes ("<folder>" for a folder in it).
Files Tree(const fs::path& folder) {
  Files files;
  if (!fs::is_directory(folder)) return files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    files[name] = entry.is_directory() ? "<folder>" : ReadAll(entry.path());
  }
  return files;
}

std::string Listing(const Files& files) {
  std::string text;
  for (const auto& [name, bytes] : files) text += " " + name + "=" + bytes.substr(0, 12);
  return text.empty() ? " (none)" : text;
}

// What the user sees: the frames folder and the trash.
struct View {
  Files frames;
  Files trashed;       // the trash's files/
  Files descriptions;  // the trash's info/
  bool operator==(const View&) const = default;
};

// Every drawing of a view, wherever it lies.
std::vector<std::string> Drawings(const View& view) {
  std::vector<std::string> all;
  for (const Files* files : {&view.frames, &view.trashed}) {
    for (const auto& [name, bytes] : *files) all.push_back(bytes);
  }
  std::sort(all.begin(), all.end());
  return all;
}

// The drawings a view holds, each once: the frames (parked ones too) and
// the trashed files.
std::set<std::string> DistinctDrawings(const View& view) {
  std::set<std::string> all;
  for (const auto& [name, bytes] : view.frames) {
    if (journal::IsStepName(name)) all.insert(bytes);
  }
  for (const auto& [name, bytes] : view.trashed) all.insert(bytes);
  return all;
}

const std::regex kWholeDescription(
    "\\[Trash Info\\]\nPath=[^\n]+\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n");

// What is wrong with the view after the start's recovery, or "".
std::string Judge(const View& now, const View& before, const View& after,
                  const std::optional<SheetRecovery>& said) {
  if (said &&
      (said->kind == SheetRecovery::Kind::kSetAside || said->kind == SheetRecovery::Kind::kStuck)) {
    return "not finished: " + said->line;
  }
  const View* end = now.frames == before.frames  ? &before
                    : now.frames == after.frames ? &after
                                                 : nullptr;
  if (end == nullptr) return "the frames are neither as before nor as after:" + Listing(now.frames);
  if (Drawings(now) != Drawings(*end)) {
    return "a drawing is lost or doubled: trash" + Listing(now.trashed);
  }
  const std::string suffix = ".trashinfo";
  for (const auto& [name, text] : now.descriptions) {
    const std::string file = name.substr(0, name.size() - std::min(name.size(), suffix.size()));
    if (now.trashed.count(file) == 0) return "a description without its file: " + name;
    if (!std::regex_match(text, kWholeDescription)) return "a description cut short: " + name;
  }
  for (const auto& [name, bytes] : now.trashed) {
    if (now.descriptions.count(name + suffix) == 0)
      return "a trashed file without description: " + name;
  }
  return "";
}

// What the start did with a state: what is wrong with the end it reached
// (""), and whether it lost a drawing the cut had left ("").
struct Verdict {
  std::string wrong;
  std::string lost;
};

// What was checked of one operation, by the order the model kept.
struct Tally {
  std::size_t events = 0;
  std::map<Order, std::size_t> cuts;                 // crash points times choices
  std::map<Order, std::set<std::string>> states;     // distinct states
  std::map<Order, std::vector<std::string>> failed;  // what failed where
};

class SheetPowerCutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A memory disk where there is one: every state's recovery flushes.
    const fs::path base =
        access("/dev/shm", W_OK | X_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
    dir_ = fs::canonical(base) / ("kestrin-power-cut-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    if (const char* data = getenv("XDG_DATA_HOME")) old_data_home_ = data;
    // The run's trash is its own, never the user's.
    setenv("XDG_DATA_HOME", Data().c_str(), 1);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    if (old_data_home_) {
      setenv("XDG_DATA_HOME", old_data_home_->c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
  }

  std::string Frames() const { return (dir_ / "run" / "frames").string(); }
  std::string Data() const { return (dir_ / "run" / "data").string(); }
  View Look() const {
    const fs::path trash = fs::path(Data()) / "Trash";
    return {Tree(Frames()), Tree(trash / "files"), Tree(trash / "info")};
  }

  // Runs the steps in a child under the recorder; its log is dir_/log.
  void RunRecorded(const std::vector<SheetStep>& steps) const {
    std::vector<journal::Step> lines;
    for (const SheetStep& step : steps) lines.push_back({step, journal::kNewFile});
    const std::string listed = (dir_ / "steps").string();
    std::ofstream(listed) << journal::Format(lines);
    const std::string log = (dir_ / "log").string();
    const std::string root = (dir_ / "run").string();
    const char* asan = getenv("ASAN_OPTIONS");
    // The recorder is loaded ahead of a sanitizer's runtime.
    const std::string sanitizer = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
    const pid_t child = fork();
    if (child == 0) {
      setenv("LD_PRELOAD", KESTRIN_RECORDER, 1);
      setenv("KESTRIN_RECORD_ROOT", root.c_str(), 1);
      setenv("KESTRIN_RECORD_LOG", log.c_str(), 1);
      setenv("ASAN_OPTIONS", sanitizer.c_str(), 1);
      execl(KESTRIN_SHEET_CHILD, "sheet_child", Frames().c_str(), listed.c_str(), nullptr);
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child failed: " << status;
  }

  // The folder an operation starts from, and its steps.
  std::vector<SheetStep> Prepare(const Row& row) const {
    fs::remove_all(dir_ / "run");
    fs::remove_all(dir_ / "keep");
    fs::remove(dir_ / "log");
    fs::create_directories(Frames());
    fs::create_directories(Data());
    for (const auto& [name, text] : kStart) std::ofstream(fs::path(Frames()) / name) << text;
    if (row.name_in_trash) {
      fs::create_directories(dir_ / "run" / "other");
      std::ofstream(dir_ / "run" / "other" / "003.bmp") << "another C";
      MoveToTrash((dir_ / "run" / "other" / "003.bmp").string());
    }
    if (row.inbetween_to != 0) {
      const std::vector<std::string> listed = ListFiles(Frames(), "*.bmp");
      const int begin = static_cast<int>(row.number);
      std::vector<SheetStep> done;
      if (row.undo)
        return UndoSteps(RunInbetweening(Frames(), listed, begin, row.inbetween_to, done));
      // What RunInbetweening hands the journal.
      std::vector<SheetStep> steps;
      for (const Rename& rename : InbetweenPlan(listed, begin, row.inbetween_to)) {
        steps.push_back({SheetStep::Kind::kRename, rename.from, rename.to, {}});
      }
      return steps;
    }
    std::vector<SheetStep> steps = PlanSheetAction(ListFrames(Frames()), row.action, row.number);
    if (row.undo) steps = UndoSteps(RunSheetSteps(Frames(), steps));
    return steps;
  }

  Tally CutEverywhere(const Row& row) {
    Tally tally;
    const std::vector<SheetStep> steps = Prepare(row);
    const View before = Look();
    pc::Run run({Frames(), Data()}, (dir_ / "keep").string());
    RunRecorded(steps);
    const View after = Look();
    run.ReadLog((dir_ / "log").string());
    const std::vector<pc::Event>& events = run.Events();
    tally.events = events.size();
    // The log replays to the run's own end, and the start is the start.
    pc::Choice everything;
    for (std::size_t i = 0; i < events.size(); ++i) everything.kept.insert(i);
    run.Build(run.StateAt(events.size(), everything));
    EXPECT_EQ(Look(), after) << row.what << ": the log misses a change";
    run.Build(run.Start());
    EXPECT_EQ(Look(), before) << row.what;

    std::map<std::string, Verdict> judged;  // a state's key -> what the start did
    for (std::size_t crash = 0; crash <= events.size(); ++crash) {
      for (const pc::Choice& choice : run.Choices(crash)) {
        const pc::Disk state = run.StateAt(crash, choice);
        const std::string key = run.Key(state);
        ++tally.cuts[choice.order];
        tally.states[choice.order].insert(key);
        auto found = judged.find(key);
        if (found == judged.end()) {
          found = judged.emplace(key, Recover(run, state, before, after)).first;
        }
        // A disk that keeps no order can undo what the steps' journal
        // relies on; the start must still lose nothing.
        const std::string& failure = choice.order == Order::kNoOrder || !found->second.lost.empty()
                                         ? found->second.lost
                                         : found->second.wrong;
        if (failure.empty()) continue;
        tally.failed[choice.order].push_back("cut after #" + std::to_string(crash) + " (" +
                                             (crash == 0 ? "nothing" : Shown(events[crash - 1])) +
                                             "), " + choice.label + ": " + failure);
      }
    }
    return tally;
  }

  // An event as a message shows it: its paths from the folder of the run.
  std::string Shown(const pc::Event& event) const {
    std::string line = event.line;
    const std::string root = (dir_ / "run").string() + "/";
    for (std::size_t at; (at = line.find(root)) != std::string::npos;) line.erase(at, root.size());
    return line.substr(0, 72);
  }

  // Lays the state and runs the start's recovery on it.
  Verdict Recover(const pc::Run& run, const pc::Disk& state, const View& before,
                  const View& after) const {
    run.Build(state);
    const View cut = Look();
    std::optional<SheetRecovery> said;
    try {
      said = RecoverSheetJournal(Frames());
    } catch (const std::exception& e) {
      return {std::string("the recovery failed: ") + e.what(), ""};
    }
    // As the window's start does, before it reads the folder.
    RemoveStaleTemporaryFiles(Frames());
    const View now = Look();
    Verdict verdict{Judge(now, before, after, said), ""};
    const std::set<std::string> left = DistinctDrawings(cut);
    const std::set<std::string> kept = DistinctDrawings(now);
    for (const std::string& drawing : left) {
      if (kept.count(drawing) == 0) verdict.lost = "the start lost the drawing " + drawing;
    }
    return verdict;
  }

  fs::path dir_;
  std::optional<std::string> old_data_home_;
};

TEST_F(SheetPowerCutTest, EveryStateACutCanLeaveIsFinishedOrTakenBack) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    const Tally tally = CutEverywhere(row);
    if (HasFatalFailure()) return;
    std::printf("%-42s %3zu events", row.what, tally.events);
    for (const Order order : {Order::kFlushedOnly, Order::kInOrder, Order::kNoOrder}) {
      const auto cuts = tally.cuts.find(order);
      const auto states = tally.states.find(order);
      const auto failed = tally.failed.find(order);
      std::printf(" | %4zu cuts %3zu states %3zu failed",
                  cuts == tally.cuts.end() ? 0 : cuts->second,
                  states == tally.states.end() ? 0 : states->second.size(),
                  failed == tally.failed.end() ? 0 : failed->second.size());
    }
    std::printf("\n");
    for (const Order order : {Order::kFlushedOnly, Order::kInOrder, Order::kNoOrder}) {
      const auto failed = tally.failed.find(order);
      if (failed == tally.failed.end()) continue;
      for (const std::string& what : failed->second) ADD_FAILURE() << what;
    }
  }
}

// The model itself, on a log written by hand: what a flush makes sure of,
// what a cut may keep of the rest.
TEST(PowerCutModelTest, OnlyWhatWasFlushedIsSure) {
  const fs::path dir = fs::temp_directory_path() / ("kestrin-model-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "f");
  fs::create_directories(dir / "g");
  const std::string f = fs::canonical(dir / "f").string();
  const std::string g = fs::canonical(dir / "g").string();
  pc::Run run({f, g}, (dir / "keep").string());
  std::ofstream(dir / "log") << "create " << f << " a 100\n"                  // #1
                             << "write 100 0 hello\n"                         // #2
                             << "flush-folder " << f << "\n"                  // #3: a is sure
                             << "flush-file 100\n"                            // #4: hello is sure
                             << "rename " << f << " a " << g << " b 100 0\n"  // #5
                             << "create " << f << " c 101\n"                  // #6
                             << "flush-folder " << g << "\n"   // #7: the rename is sure, c not
                             << "write 100 5 %20world\n"       // #8
                             << "remove " << f << " c 101\n";  // #9
  run.ReadLog((dir / "log").string());
  // What a name holds in a state, or "none".
  const auto at = [](const pc::Disk& disk, const std::string& folder, const std::string& name) {
    const auto entries = disk.folders.find(folder);
    if (entries == disk.folders.end() || entries->second.count(name) == 0)
      return std::string("none");
    const auto bytes = disk.bytes.find(entries->second.at(name));
    return bytes == disk.bytes.end() ? std::string() : bytes->second;
  };
  const pc::Choice lost{"lost", Order::kFlushedOnly, {}, {}};
  EXPECT_EQ(at(run.StateAt(2, lost), f, "a"), "none");
  EXPECT_EQ(at(run.StateAt(3, lost), f, "a"), "");
  EXPECT_EQ(at(run.StateAt(4, lost), f, "a"), "hello");
  EXPECT_EQ(at(run.StateAt(7, lost), f, "a"), "none");
  EXPECT_EQ(at(run.StateAt(7, lost), g, "b"), "hello");
  EXPECT_EQ(at(run.StateAt(7, lost), f, "c"), "none");
  EXPECT_EQ(run.Unsure(9), (std::vector<std::size_t>{5, 7, 8}));
  // Every choice after #9 keeps what was sure; all kept is where the run ended.
  std::set<std::string> held_by_c;
  std::set<std::string> held_by_b;
  for (const pc::Choice& choice : run.Choices(9)) {
    const pc::Disk disk = run.StateAt(9, choice);
    EXPECT_EQ(at(disk, f, "a"), "none") << choice.label;
    held_by_c.insert(at(disk, f, "c"));
    held_by_b.insert(at(disk, g, "b"));
    if (choice.label == "all kept") {
      EXPECT_EQ(at(disk, g, "b"), "hello world");
      EXPECT_EQ(at(disk, f, "c"), "none");
    }
  }
  EXPECT_EQ(held_by_c, (std::set<std::string>{"", "none"}));
  EXPECT_EQ(held_by_b, (std::set<std::string>{"hello", "hello wo", "hello world"}));
  // A cut inside the last write keeps part of it.
  std::set<std::string> torn;
  for (const pc::Choice& choice : run.Choices(8)) {
    if (choice.torn) torn.insert(at(run.StateAt(8, choice), g, "b"));
  }
  EXPECT_EQ(torn, (std::set<std::string>{"hello wo"}));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kestrin
