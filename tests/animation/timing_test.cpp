// SPDX-License-Identifier: GPL-3.0-or-later
#include "animation/timing.h"

#include <gtest/gtest.h>

#include <tuple>

#include "frames/frames.h"

namespace kestrin::animation {
namespace {

// Tests how numbered drawings become shown frame times. A case lists drawing numbers, a from/to
// range (to of -1 meaning open) and hold or skip timing, optionally with a scene length. Frames
// builds the entries and Of flattens the Timeline's shots into (number, start, length) tuples so
// whole timelines compare at once. Under hold a drawing stays until the next one; under skip each
// drawing takes one frame time. Further checks cover the lookup by frame number, FramesCovering
// and SceneLast, per-hold delays and timing names.
std::vector<FrameEntry> Frames(std::initializer_list<long long> numbers) {
  std::vector<FrameEntry> frames;
  for (const long long n : numbers) frames.push_back({n, FrameFileName(n)});
  return frames;
}

// (number, start, length) of each shot.
using Shots = std::vector<std::tuple<long long, long long, long long>>;

Shots Of(const Timeline& timeline) {
  Shots shots;
  for (const Timeline::Shot& s : timeline.Shots())
    shots.emplace_back(s.drawing.number, s.start, s.length);
  return shots;
}

// Starts are counted from `from`, not from frame 0: in "a range inside a hold", drawing 2 covers
// frames 3 and 4 and is shot {2, 0, 2}.
TEST(TimingTest, HoldAndSkipTable) {
  const struct {
    const char* what;
    std::vector<FrameEntry> frames;
    long long from, to;
    Timing timing;
    Shots shots;
  } cases[] = {
      {"gaps hold the drawing before",
       Frames({0, 2, 5}),
       0,
       -1,
       Timing::kHold,
       {{0, 0, 2}, {2, 2, 3}, {5, 5, 1}}},
      {"gaps are passed over",
       Frames({0, 2, 5}),
       0,
       -1,
       Timing::kSkip,
       {{0, 0, 1}, {2, 1, 1}, {5, 2, 1}}},
      {"on twos",
       Frames({0, 2, 4, 6}),
       0,
       -1,
       Timing::kHold,
       {{0, 0, 2}, {2, 2, 2}, {4, 4, 2}, {6, 6, 1}}},
      {"a leading gap shows nothing", Frames({3, 4}), 0, -1, Timing::kHold, {{3, 0, 1}, {4, 1, 1}}},
      {"a range inside a hold", Frames({2, 5}), 3, 4, Timing::kHold, {{2, 0, 2}}},
      {"a range from inside a hold",
       Frames({0, 4, 6}),
       2,
       -1,
       Timing::kHold,
       {{0, 0, 2}, {4, 2, 2}, {6, 4, 1}}},
      {"a range to inside a hold", Frames({0, 4}), 0, 2, Timing::kHold, {{0, 0, 3}}},
      {"a range past the last drawing holds it",
       Frames({0, 1}),
       0,
       4,
       Timing::kHold,
       {{0, 0, 1}, {1, 1, 4}}},
      {"a single drawing", Frames({7}), 0, -1, Timing::kHold, {{7, 0, 1}}},
      {"skip in a range", Frames({0, 2, 5, 9}), 1, 5, Timing::kSkip, {{2, 0, 1}, {5, 1, 1}}},
      {"a range above every drawing", Frames({0, 2}), 3, -1, Timing::kHold, {}},
      {"a range below every drawing", Frames({5, 6}), 0, 4, Timing::kHold, {}},
      {"no drawings", Frames({}), 0, -1, Timing::kHold, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Of(TimeRun(c.frames, c.from, c.to, c.timing)), c.shots) << c.what;
  }
}

// The hold cases show a drawing staying in force past the last one, so 9 shows 5. Skip shows a
// drawing only at its own number, so 1 and 9 show none, and -1 lies before every drawing.
TEST(TimingTest, DrawingAtAFrameNumberTable) {
  const auto frames = Frames({0, 2, 5});
  const struct {
    long long number;
    Timing timing;
    long long shown;  // -1: none
  } cases[] = {{0, Timing::kHold, 0},   {1, Timing::kHold, 0}, {1, Timing::kSkip, -1},
               {2, Timing::kSkip, 2},   {4, Timing::kHold, 2}, {9, Timing::kHold, 5},
               {-1, Timing::kHold, -1}, {9, Timing::kSkip, -1}};
  for (const auto& c : cases) {
    const FrameEntry* shown = DrawingAt(frames, c.number, c.timing);
    EXPECT_EQ(shown ? shown->number : -1, c.shown) << c.number;
  }
  EXPECT_EQ(DrawingAt({}, 3, Timing::kHold), nullptr);
}

// For {0, 2, 5} with a scene length of 12, drawing 5 holds frames 5 to 11, a length of 7. Drawing
// 9 past a length of 4 lengthens the scene instead.
TEST(TimingTest, TheLastDrawingHoldsToTheSceneLength) {
  const struct {
    const char* what;
    std::vector<FrameEntry> frames;
    long long from, to, scene_length;
    Timing timing;
    Shots shots;
  } cases[] = {
      {"held to the scene's end",
       Frames({0, 2, 5}),
       0,
       -1,
       12,
       Timing::kHold,
       {{0, 0, 2}, {2, 2, 3}, {5, 5, 7}}},
      {"a length that ends with the last drawing",
       Frames({0, 2, 5}),
       0,
       -1,
       6,
       Timing::kHold,
       {{0, 0, 2}, {2, 2, 3}, {5, 5, 1}}},
      {"a drawing past the length lengthens the scene",
       Frames({0, 9}),
       0,
       -1,
       4,
       Timing::kHold,
       {{0, 0, 9}, {9, 9, 1}}},
      {"a range's own end cuts the scene",
       Frames({0, 2}),
       0,
       5,
       12,
       Timing::kHold,
       {{0, 0, 2}, {2, 2, 4}}},
      {"skip timing takes no length",
       Frames({0, 2}),
       0,
       -1,
       12,
       Timing::kSkip,
       {{0, 0, 1}, {2, 1, 1}}},
      {"a range from inside the scene's tail",
       Frames({0, 2}),
       6,
       -1,
       12,
       Timing::kHold,
       {{2, 0, 6}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Of(TimeRun(c.frames, c.from, c.to, c.timing, c.scene_length)), c.shots) << c.what;
  }
  // A 2 s sound at 12 fps is 24 frame times; a little more takes a 25th.
  EXPECT_EQ(FramesCovering(96'000, 48'000, 12), 24);
  // 96,001 samples at 48 kHz run just past 2 s, so they need a 25th frame time. The count rounds
  // up.
  EXPECT_EQ(FramesCovering(96'001, 48'000, 12), 25);
  EXPECT_EQ(FramesCovering(0, 48'000, 12), 0);
  // With no drawings the scene's last frame is length - 1, so 23 for 24 and -1 for 0. Drawing 30
  // past 24 makes 30 the last.
  EXPECT_EQ(SceneLast(Frames({}), 24), 23);
  EXPECT_EQ(SceneLast(Frames({}), 0), -1);
  EXPECT_EQ(SceneLast(Frames({3, 30}), 24), 30);
}

TEST(TimingTest, ShotAtFindsTheDrawingOfEveryFrameTime) {
  const Timeline timeline = TimeRun(Frames({0, 2, 5}), 0, -1, Timing::kHold);
  // Holds of 2, 3 and 1 give 6 frame times, and ShotAt returns the shot's index, not the drawing's
  // number.
  ASSERT_EQ(timeline.Length(), 6);
  const std::size_t expected[] = {0, 0, 1, 1, 1, 2};
  for (long long t = 0; t < 6; ++t) EXPECT_EQ(timeline.ShotAt(t), expected[t]) << t;
}

TEST(TimingTest, DelaysOfHoldsAddUpWithoutDrift) {
  // 000, 002, 005 at 12 fps in hundredths: 2, 3 and 1 frame times.
  EXPECT_EQ(DelayOf(0, 2, 12, 100), 17);
  // The expected delays are differences of rounded end times in hundredths: 100·5/12 ≈ 42 minus 17
  // gives 25, then 50 - 42 gives 8. That is why they sum to 50 exactly.
  EXPECT_EQ(DelayOf(2, 3, 12, 100), 25);
  EXPECT_EQ(DelayOf(5, 1, 12, 100), 8);
  // However a long run is cut into holds, the delays add up to its true length.
  long long total = 0;
  // Steps alternate 1 and 2 from starts 0, 1, 3, 4, …, ending at exactly 12,000 frames. That is
  // 100,000 hundredths at 12 fps.
  for (long long start = 0; start < 12'000; start += 1 + start % 3) {
    total += DelayOf(start, 1 + start % 3, 12, 100);
  }
  EXPECT_NEAR(static_cast<double>(total), 12'000 * 100.0 / 12, 1.0);
  EXPECT_EQ(TimingNamed(TimingName(Timing::kHold)), Timing::kHold);
  EXPECT_EQ(TimingNamed("skip"), Timing::kSkip);
  // Names are matched exactly, so "Hold" is rejected.
  EXPECT_FALSE(TimingNamed("Hold").has_value());
}

}  // namespace
}  // namespace kestrin::animation
