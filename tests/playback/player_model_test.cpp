// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/player_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace kestrin::animation {
namespace {

using std::chrono::milliseconds;

// A hand-set clock: the model never reads the time itself.
const TimePoint kStart = TimePoint{} + std::chrono::hours(1);
// Script times are milliseconds after kStart, so At(150) is kStart plus 150 ms.
TimePoint At(long long ms) { return kStart + milliseconds(ms); }

// Gives three-digit zero-padded names for numbers 0 to 999: 7 becomes "1007", then "007.bmp".
std::string NameOf(long long number) { return std::to_string(1000 + number).substr(1) + ".bmp"; }

// A made-up folder of numbered frames; frame n reads as a picture with n
// in its first pixel.
class Folder {
 public:
  explicit Folder(std::vector<long long> numbers) : numbers_(std::move(numbers)) {}
  // Both lambdas in Options lock the same mutex, so a listing or read made by the cache never sees
  // the list half replaced.
  void Set(std::vector<long long> numbers) {
    const std::lock_guard lock(mutex_);
    numbers_ = std::move(numbers);
  }
  // Reads use one worker. The read and list lambdas capture this, so the Folder must outlive any
  // model built from these options.
  PlayerModel::Options Options(std::size_t budget = kDefaultFrameBudget) {
    PlayerModel::Options options;
    options.cache.workers = 1;
    options.cache.budget = budget;
    // std::stoll stops at the dot, so "007.bmp" parses as 7. A number not in the folder throws
    // FrameError, the way a file removed between a listing and a read would fail. Otherwise the
    // picture is 4 x 2 with the number in pixel (0, 0), which the tests compare with ShownNumber.
    options.cache.read = [this](const std::string&, const std::string& name) {
      const std::lock_guard lock(mutex_);
      const long long number = std::stoll(name);
      if (std::find(numbers_.begin(), numbers_.end(), number) == numbers_.end()) {
        throw FrameError(name, "gone");
      }
      Raster picture(4, 2);
      picture.SetPixel(0, 0, static_cast<ColorWord>(number));
      return picture;
    };
    // Lists the current numbers as entries sorted by number, whatever order Set was given them in.
    options.list = [this](const std::string&) {
      const std::lock_guard lock(mutex_);
      std::vector<FrameEntry> frames;
      for (long long n : numbers_) frames.push_back({n, NameOf(n)});
      std::sort(frames.begin(), frames.end(),
                [](const FrameEntry& a, const FrameEntry& b) { return a.number < b.number; });
      return frames;
    };
    return options;
  }

 private:
  // Guards numbers_ against the test thread and the cache's reads at the same time.
  std::mutex mutex_;
  std::vector<long long> numbers_;
};

// Each op but kNone and kFolder names one PlayerModel call made by Apply. kNone only moves the
// clock. kFolder changes the made-up folder without telling the model; kChanged is what tells it.
enum class Op {
  kNone,
  kPlay,
  kStep,
  kSeek,
  kLast,
  kFps,
  kLoop,
  kFrom,
  kTo,
  kFolder,
  kChanged,
  kTiming,  // value 1: hold, 0: skip
  kScene,   // the scene's length
};

// value depends on op: a rate for kFps, a signed count for kStep, a position in the run for kSeek,
// a frame number for kFrom and kTo, and 0 or 1 for kLoop and kTiming.
struct Input {
  long long ms;
  Op op;
  long long value = 0;
  std::vector<long long> folder = {};  // for kFolder
};

// shown is -1 when the model shows no frame, as when the folder is empty.
struct Expect {
  long long shown;
  int run = -1;  // the run's length, when it matters
};

struct Case {
  const char* what;
  std::vector<long long> folder;
  std::vector<std::pair<Input, Expect>> script;
};

// Performs one scripted input at its time, then lets the model settle before the expectations are
// checked.
void Apply(PlayerModel& model, Folder& folder, const Input& in) {
  const TimePoint now = At(in.ms);
  switch (in.op) {
    case Op::kNone:
      break;
    case Op::kPlay:
      model.TogglePlay(now);
      break;
    case Op::kStep:
      model.Step(static_cast<int>(in.value), now);
      break;
    case Op::kSeek:
      model.Seek(static_cast<int>(in.value), now);
      break;
    case Op::kLast:
      model.SeekLast(now);
      break;
    case Op::kFps:
      model.SetFps(static_cast<int>(in.value), now);
      break;
    case Op::kLoop:
      model.SetLoop(in.value != 0, now);
      break;
    case Op::kFrom:
      model.SetFrom(in.value, now);
      break;
    case Op::kTo:
      model.SetTo(in.value, now);
      break;
    case Op::kFolder:
      folder.Set(in.folder);
      break;
    case Op::kChanged:
      model.FolderChanged(now);
      break;
    case Op::kTiming:
      model.SetTiming(in.value != 0 ? Timing::kHold : Timing::kSkip, now);
      break;
    case Op::kScene:
      model.SetSceneLength(in.value, now);
      break;
  }
  // As the window does while frames are read: look again once they are.
  model.Cache().WaitUntilIdle();
  model.Advance(now);
  model.Cache().WaitUntilIdle();
  model.Advance(now);
}

TEST(PlayerModelTest, PlaysStepsAndFollowsTheFolder) {
  // At 10 fps each frame lasts 100 ms, so in the first case 399 ms is frame 3 and 650 ms is frame
  // time 6, and 6 mod 4 gives 2. In the second and third cases the run keeps its old length until
  // the next wrap. In the third, no kChanged is sent, yet at the wrap at 200 ms the run has 3
  // frames and 4 plays first. In the range case, From 5 crossing To 3 drags To to 5, leaving a run
  // of one.
  const Case cases[] = {
      {"plays at the rate and wraps round",
       {0, 1, 2, 3},
       {{{0, Op::kFps, 10}, {0, 4}},
        {{0, Op::kPlay}, {0}},
        {{100, Op::kNone}, {1}},
        {{399, Op::kNone}, {3}},
        {{400, Op::kNone}, {0}},
        {{650, Op::kNone}, {2}}}},
      {"a frame added at the end joins at the next pass",
       {0, 1, 2},
       {{{0, Op::kFps, 10}, {0}},
        {{0, Op::kPlay}, {0}},
        {{150, Op::kFolder, 0, {0, 1, 2, 3}}, {1, 3}},
        {{160, Op::kChanged}, {1, 3}},
        {{300, Op::kNone}, {0, 4}},
        {{600, Op::kNone}, {3, 4}}}},
      {"a frame added at the start joins at the next pass and plays first",
       {5, 6},
       {{{0, Op::kFps, 10}, {5}},
        {{0, Op::kPlay}, {5}},
        {{50, Op::kFolder, 0, {4, 5, 6}}, {5, 2}},
        {{200, Op::kNone}, {4, 3}}}},
      {"while paused a removed frame gives way to the next",
       {0, 1, 2, 3},
       {{{0, Op::kSeek, 1}, {1}},
        {{10, Op::kFolder, 0, {0, 2, 3}}, {1}},
        {{20, Op::kChanged}, {2, 3}}}},
      {"the last frame removed gives way to the one before",
       {0, 1, 2},
       {{{0, Op::kLast}, {2}}, {{10, Op::kFolder, 0, {0, 1}}, {2}}, {{20, Op::kChanged}, {1, 2}}}},
      {"a frame renumbered stays in place by number",
       {0, 3, 6},
       {{{0, Op::kSeek, 1}, {3}},
        {{10, Op::kFolder, 0, {0, 4, 6}}, {3}},
        {{20, Op::kChanged}, {4}}}},
      {"every frame gone, then back",
       {0, 1},
       {{{0, Op::kStep, 1}, {1}},
        {{10, Op::kFolder, 0, {}}, {1}},
        {{20, Op::kChanged}, {-1, 0}},
        {{30, Op::kFolder, 0, {7}}, {-1}},
        {{40, Op::kChanged}, {7, 1}}}},
      {"steps wrap round when looping and stop at the ends when not",
       {0, 2, 4},
       {{{0, Op::kStep, -1}, {4}},
        {{0, Op::kStep, 1}, {0}},
        {{0, Op::kLoop, 0}, {0}},
        {{0, Op::kStep, -1}, {0}},
        {{0, Op::kLast}, {4}},
        {{0, Op::kStep, 1}, {4}}}},
      {"without loop playing rests on the last frame",
       {0, 1, 2},
       {{{0, Op::kLoop, 0}, {0}},
        {{0, Op::kFps, 10}, {0}},
        {{0, Op::kPlay}, {0}},
        {{5000, Op::kNone}, {2}},
        {{5050, Op::kPlay}, {0}},
        {{5150, Op::kNone}, {1}}}},
      {"a range within the folder plays only its frames",
       {0, 1, 2, 3, 4, 5},
       {{{0, Op::kFrom, 2}, {2, 4}},
        {{0, Op::kTo, 3}, {2, 2}},
        {{0, Op::kStep, 1}, {3}},
        {{0, Op::kStep, 1}, {2}},
        // The other bound follows when one crosses it.
        {{0, Op::kFrom, 5}, {5, 1}},
        {{0, Op::kTo, 1}, {1, 1}}}},
  };
  // Each case gets a fresh folder and model. The folder is declared first so that it is destroyed
  // after the model, as its captured lambdas require. The first wait and Advance show the first
  // frame before the script starts.
  for (const Case& c : cases) {
    Folder folder(c.folder);
    PlayerModel model("made-up", kStart, folder.Options());
    model.Cache().WaitUntilIdle();
    model.Advance(kStart);
    int line = 0;
    // line counts from 1 and names the failing script line in messages.
    for (const auto& [input, expect] : c.script) {
      Apply(model, folder, input);
      ++line;
      EXPECT_EQ(model.ShownNumber(), expect.shown) << c.what << ", line " << line;
      if (expect.run >= 0) {
        EXPECT_EQ(static_cast<int>(model.Run().size()), expect.run) << c.what << ", line " << line;
      }
      // Only checked when a picture is there. Pixel (0, 0) holds the number that read put into it.
      if (model.ShownPicture()) {
        EXPECT_EQ(model.ShownPicture()->Unpacked().Pixel(0, 0),
                  static_cast<ColorWord>(model.ShownNumber()))
            << c.what << ", line " << line;
      }
    }
  }
}

// Frame numbers as times: at 10 fps each frame time is 100 ms; `shown` is
// the drawing, `time` the frame number whose time it is.
TEST(PlayerModelTest, HoldTimingPlaysFrameNumbersAsTimes) {
  // shown is the drawing's number and time is the frame time it is shown at; in skip timing the
  // two are equal.
  struct Step {
    Input in;
    long long shown;
    long long time;
    long long length = -1;  // the run's length in frame times, when it matters
  };
  struct TimingCase {
    const char* what;
    std::vector<long long> folder;
    std::vector<Step> script;
  };
  // With hold timing {0, 2, 5} spans frame times 0 to 5, the last drawing holding one frame time,
  // so its length is 6. At 12 fps a frame time is 83.33 ms, so 166 ms is time 1, 167 ms is time 2,
  // and 584 ms passes time 7 and wraps. With a scene length of 10, From 3 leaves times 3 to 9, a
  // length of 7, with drawing 2 held at time 3. Scene 0 cuts this to times 3 to 5.
  const TimingCase cases[] = {
      {"gaps hold the drawing before them",
       {0, 2, 5},
       {{{0, Op::kTiming, 1}, 0, 0, 6},
        {{0, Op::kPlay}, 0, 0},
        {{150, Op::kNone}, 0, 1},
        {{200, Op::kNone}, 2, 2},
        {{499, Op::kNone}, 2, 4},
        {{500, Op::kNone}, 5, 5},
        {{600, Op::kNone}, 0, 0}}},
      {"skip timing plays the same folder one drawing a frame time",
       {0, 2, 5},
       {{{0, Op::kPlay}, 0, 0, 3}, {{100, Op::kNone}, 2, 2}, {{200, Op::kNone}, 5, 5}}},
      {"steps go from drawing to drawing, to the start of each hold",
       {0, 2, 5},
       {{{0, Op::kTiming, 1}, 0, 0},
        {{0, Op::kStep, 1}, 2, 2},
        {{0, Op::kStep, 1}, 5, 5},
        {{0, Op::kStep, 1}, 0, 0},
        {{0, Op::kStep, -1}, 5, 5},
        {{0, Op::kSeek, 1}, 2, 2},
        {{0, Op::kLast}, 5, 5}}},
      {"a range that starts inside a hold starts with the held drawing",
       {0, 4, 8},
       {{{0, Op::kTiming, 1}, 0, 0, 9},
        {{0, Op::kFrom, 2}, 0, 2},
        {{0, Op::kTo, 5}, 0, 2, 4},
        {{0, Op::kPlay}, 0, 2},
        {{200, Op::kNone}, 4, 4},
        {{399, Op::kNone}, 4, 5},
        {{400, Op::kNone}, 0, 2}}},
      {"on twos at 12 fps each drawing lasts two frame times (the last one)",
       {0, 2, 4, 6},
       {{{0, Op::kTiming, 1}, 0, 0, 7},
        {{0, Op::kFps, 12}, 0, 0},
        {{0, Op::kPlay}, 0, 0},
        {{166, Op::kNone}, 0, 1},
        {{167, Op::kNone}, 2, 2},
        {{583, Op::kNone}, 6, 6},
        {{584, Op::kNone}, 0, 0}}},
      {"a single drawing is one frame time",
       {7},
       {{{0, Op::kTiming, 1}, 7, 7, 1},
        {{0, Op::kPlay}, 7, 7},
        {{250, Op::kNone}, 7, 7},
        {{0, Op::kStep, 1}, 7, 7}}},
      {"the last drawing holds to the scene's length, and a range to the last reaches it",
       {0, 2, 5},
       {{{0, Op::kTiming, 1}, 0, 0, 6},
        {{0, Op::kScene, 10}, 0, 0, 10},
        {{0, Op::kPlay}, 0, 0},
        {{550, Op::kNone}, 5, 5},
        {{999, Op::kNone}, 5, 9},
        {{1000, Op::kNone}, 0, 0},
        {{1000, Op::kFrom, 3}, 2, 3, 7},
        {{1000, Op::kScene, 0}, 2, 3, 3}}},
      {"skip timing plays no longer for a scene length",
       {0, 2, 5},
       {{{0, Op::kScene, 10}, 0, 0, 3}, {{0, Op::kLast}, 5, 5}}},
      {"switching back to skip stays on the drawing",
       {0, 3, 6},
       {{{0, Op::kTiming, 1}, 0, 0, 7},
        {{0, Op::kStep, 1}, 3, 3},
        {{0, Op::kTiming, 0}, 3, 3, 3},
        {{0, Op::kStep, 1}, 6, 6}}},
  };
  // Each case runs at 10 fps unless its script opens by setting the rate itself.
  for (const TimingCase& c : cases) {
    Folder folder(c.folder);
    PlayerModel model("made-up", kStart, folder.Options());
    model.Cache().WaitUntilIdle();
    model.Advance(kStart);
    if (c.script.front().in.op != Op::kFps) model.SetFps(10, kStart);
    int line = 0;
    for (const Step& step : c.script) {
      Apply(model, folder, step.in);
      ++line;
      EXPECT_EQ(model.ShownNumber(), step.shown) << c.what << ", line " << line;
      // In hold timing the frame time can run ahead of the drawing, as at 150 ms in the first
      // case: time 1 still shows drawing 0.
      EXPECT_EQ(model.ShownTime(), step.time) << c.what << ", line " << line;
      if (step.length >= 0) {
        // Length counts frame times, not drawings.
        EXPECT_EQ(model.Times().Length(), step.length) << c.what << ", line " << line;
      }
    }
  }
}

TEST(PlayerModelTest, ARangeAtAnEndGrowsWithTheFolderAndOneInsideDoesNot) {
  struct Case {
    const char* what;
    long long from;
    long long to;
    long long from_after;  // once 0 and 9 are added to 2..7
    long long to_after;
  };
  // The folder starts as 2 to 7 and gains 0 and 9. A bound on the folder's first or last frame
  // moves to the new end; a bound inside stays where it is.
  const Case cases[] = {
      {"the whole folder", 2, 7, 0, 9},
      {"from the first", 2, 5, 0, 5},
      {"to the last", 4, 7, 4, 9},
      {"inside", 3, 6, 3, 6},
      // A range past the last frame reaches the last.
      {"beyond the last", 2, 20, 0, 9},
  };
  for (const Case& c : cases) {
    Folder folder({2, 3, 4, 5, 6, 7});
    PlayerModel model("made-up", kStart, folder.Options());
    // Each from is at most its to, so setting To first and From second never makes one bound cross
    // the other.
    model.SetTo(c.to, kStart);
    model.SetFrom(c.from, kStart);
    EXPECT_EQ(model.From(), c.from) << c.what;
    // To is clamped to the last frame, so 20 becomes 7. Being on the last frame, it then follows
    // the folder to 9.
    EXPECT_EQ(model.To(), std::min(c.to, 7LL)) << c.what;
    folder.Set({0, 2, 3, 4, 5, 6, 7, 9});
    // Rescan reads the new listing at once, without waiting for a wrap.
    model.Rescan(At(10));
    EXPECT_EQ(model.From(), c.from_after) << c.what;
    EXPECT_EQ(model.To(), c.to_after) << c.what;
  }
}

// At 60 fps a frame lasts 16.67 ms, longer than the 5 ms tick, so no frame can be skipped. Ticks
// up to 995 ms reach frame time 59, giving 60 frames.
TEST(PlayerModelTest, PlaysEveryFrameWithABudgetOfThreeFrames) {
  std::vector<long long> numbers;
  for (int i = 0; i < 30; ++i) numbers.push_back(i);
  Folder folder(numbers);
  // The made-up frames pack into 8 or 12 bytes: a budget of a few frames.
  PlayerModel model("made-up", kStart, folder.Options(3 * 24));
  model.SetFps(60, kStart);
  model.TogglePlay(kStart);
  std::vector<long long> shown;
  for (long long ms = 0; ms < 1000; ms += 5) {
    model.Cache().WaitUntilIdle();
    model.Advance(At(ms));
    // Records changes only, so a frame held over several ticks counts once.
    if (shown.empty() || shown.back() != model.ShownNumber()) shown.push_back(model.ShownNumber());
    // The budget must hold at every tick, not just at the end.
    EXPECT_LE(model.Cache().ResidentBytes(), 3u * 24);
  }
  // A pass and a half at 60 fps: 0 to 29, then 0 to 29 again.
  ASSERT_EQ(shown.size(), 60u);
  // Frame 30 of the sequence is 0 again: the run of 30 wrapped.
  for (std::size_t i = 0; i < shown.size(); ++i)
    EXPECT_EQ(shown[i], static_cast<long long>(i % 30));
}

}  // namespace
}  // namespace kestrin::animation
