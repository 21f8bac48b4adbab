// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/schedule.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrin::animation {
namespace {

using std::chrono::milliseconds;

// A hand-set clock: the schedule never reads the time itself.
const TimePoint kStart = TimePoint{} + std::chrono::hours(1);
// Script times are milliseconds after kStart.
TimePoint At(long long ms) { return kStart + milliseconds(ms); }

// Play comes last, after length and loop are set, so frame 0 is due at kStart and frame k is due k
// / fps seconds later.
PlaybackSchedule Playing(int count, int fps, bool loop) {
  PlaybackSchedule schedule(fps);
  schedule.SetLength(count, kStart);
  schedule.SetLoop(loop, kStart);
  schedule.Play(kStart);
  return schedule;
}

// The run of 1000 frames is long enough that no case wraps. At 60 fps frame 1 is due at 16.67 ms,
// so 16 ms still shows frame 0 and 17 ms shows frame 1.
TEST(PlaybackScheduleTest, FramesFollowTheRateFromOneStart) {
  struct Case {
    int fps;
    long long ms;
    int frame;
  };
  // 12 fps: frame k is due at k * 83.33 ms; 24 fps at k * 41.67 ms.
  const Case cases[] = {{12, 0, 0},    {12, 83, 0},    {12, 84, 1}, {12, 166, 1}, {12, 167, 2},
                        {12, 999, 11}, {12, 1000, 12}, {24, 41, 0}, {24, 42, 1},  {24, 1000, 24},
                        {1, 999, 0},   {1, 1000, 1},   {60, 17, 1}, {60, 16, 0}};
  for (const Case& c : cases) {
    PlaybackSchedule schedule = Playing(1000, c.fps, true);
    EXPECT_EQ(schedule.FrameAt(At(c.ms)), c.frame) << c.fps << " fps at " << c.ms << " ms";
  }
}

TEST(PlaybackScheduleTest, ALateTickDropsFramesInsteadOfDrifting) {
  PlaybackSchedule schedule = Playing(100, 10, true);
  EXPECT_EQ(schedule.FrameAt(At(100)), 1);
  // The next tick comes 350 ms late: frames 2 to 4 are dropped, and the
  // frames after it are due when they always were.
  EXPECT_EQ(schedule.FrameAt(At(550)), 5);
  // The next frame is due at 600 ms, on the original beat, not 100 ms after the late tick.
  EXPECT_EQ(schedule.NextDue(At(550)), At(600));
  EXPECT_EQ(schedule.FrameAt(At(600)), 6);
  // Thirty thousand frames later, read at uneven ticks, the 30-fps rhythm has
  // not moved by a nanosecond.
  PlaybackSchedule long_run = Playing(1'000'000, 30, true);
  for (long long ms = 0; ms < 1'000'000; ms += 97) long_run.FrameAt(At(ms));
  // At 1000 s and 30 fps, frame 30,000 is shown. Frame 30,001 is due at 1000.0333... s, which
  // rounds up to 33,333,334 ns after the read. About ten thousand uneven reads come before it.
  EXPECT_EQ(long_run.FrameAt(At(1'000'000)), 30'000);
  EXPECT_EQ(long_run.NextDue(At(1'000'000)), At(1'000'000) + std::chrono::nanoseconds(33'333'334));
}

// Five frames at 10 fps last 500 ms. 1230 ms is frame time 12, which is frame 2 of the third pass,
// after two wraps.
TEST(PlaybackScheduleTest, LoopWrapsAndCountsPasses) {
  PlaybackSchedule schedule = Playing(5, 10, true);
  EXPECT_EQ(schedule.FrameAt(At(450)), 4);
  EXPECT_EQ(schedule.Passes(), 0);
  EXPECT_EQ(schedule.FrameAt(At(500)), 0);
  EXPECT_EQ(schedule.Passes(), 1);
  EXPECT_EQ(schedule.FrameAt(At(1230)), 2);
  EXPECT_EQ(schedule.Passes(), 2);
  EXPECT_TRUE(schedule.Playing());
}

// Without loop, 2000 ms is well past the run's 500 ms, so the schedule rests on frame 4 and stops
// playing.
TEST(PlaybackScheduleTest, WithoutLoopPlaysOnceAndRestsOnTheLast) {
  PlaybackSchedule schedule = Playing(5, 10, false);
  EXPECT_EQ(schedule.FrameAt(At(450)), 4);
  EXPECT_TRUE(schedule.Playing());
  EXPECT_EQ(schedule.FrameAt(At(2000)), 4);
  EXPECT_FALSE(schedule.Playing());
  // Play again starts from the first frame.
  schedule.Play(At(3000));
  EXPECT_EQ(schedule.FrameAt(At(3000)), 0);
  EXPECT_EQ(schedule.FrameAt(At(3100)), 1);
}

// Paused at 350 ms on frame 3. After Play at 5000 ms, frame 4 is due a full frame time later, at
// 5100 ms.
TEST(PlaybackScheduleTest, PauseHoldsTheFrameAndPlayGoesOnFromIt) {
  PlaybackSchedule schedule = Playing(100, 10, true);
  schedule.Pause(At(350));
  EXPECT_FALSE(schedule.Playing());
  EXPECT_EQ(schedule.FrameAt(At(5000)), 3);
  schedule.Play(At(5000));
  EXPECT_EQ(schedule.FrameAt(At(5099)), 3);
  EXPECT_EQ(schedule.FrameAt(At(5100)), 4);
}

// Each case seeks, steps, and reads long after. Nothing plays, so the frame stays put. Looping
// wraps 4 + 1 to 0 and 0 - 1 to 4; playing once clamps, so 2 + 7 gives 4.
TEST(PlaybackScheduleTest, StepsAndSeeksWhilePausedOrPlaying) {
  struct Case {
    bool loop;
    int from;
    int delta;
    int to;
  };
  const Case cases[] = {{true, 0, 1, 1},   {true, 4, 1, 0},  {true, 0, -1, 4}, {false, 4, 1, 4},
                        {false, 0, -1, 0}, {true, 2, -1, 1}, {false, 2, 7, 4}};
  for (const Case& c : cases) {
    PlaybackSchedule schedule(12);
    schedule.SetLength(5, kStart);
    schedule.SetLoop(c.loop, kStart);
    schedule.Seek(c.from, kStart);
    schedule.Step(c.delta, At(10));
    EXPECT_EQ(schedule.FrameAt(At(10'000)), c.to)
        << (c.loop ? "loop " : "once ") << c.from << " " << c.delta;
  }
  PlaybackSchedule playing = Playing(100, 10, true);
  playing.Seek(50, At(1234));
  // After a seek at 1234 ms while playing, frame 51 is due one frame time later, at 1334 ms.
  EXPECT_EQ(playing.FrameAt(At(1333)), 50);
  EXPECT_EQ(playing.FrameAt(At(1334)), 51);
}

// At 250 ms, 10 fps shows frame 2. After the switch to 20 fps, frame 3 is due at 300 ms. The rate
// is clamped to 1 to 60 fps: 0 becomes 1 and 500 becomes 60.
TEST(PlaybackScheduleTest, ARateChangeKeepsTheFrameShown) {
  PlaybackSchedule schedule = Playing(100, 10, true);
  schedule.SetFps(20, At(250));
  EXPECT_EQ(schedule.FrameAt(At(250)), 2);
  EXPECT_EQ(schedule.FrameAt(At(299)), 2);
  EXPECT_EQ(schedule.FrameAt(At(300)), 3);
  schedule.SetFps(0, At(300));
  EXPECT_EQ(schedule.Fps(), 1);
  schedule.SetFps(500, At(300));
  EXPECT_EQ(schedule.Fps(), 60);
}

// Paused at 850 ms on frame 8. Shrinking the run to 4 frames moves the position to 3, the last
// frame. An empty run gives 0, and Play leaves it not playing.
TEST(PlaybackScheduleTest, ARunThatShrinksKeepsThePositionInside) {
  PlaybackSchedule schedule = Playing(10, 10, true);
  schedule.Pause(At(850));
  schedule.SetLength(4, At(900));
  EXPECT_EQ(schedule.FrameAt(At(900)), 3);
  schedule.SetLength(0, At(900));
  EXPECT_EQ(schedule.FrameAt(At(900)), 0);
  schedule.Play(At(900));
  EXPECT_FALSE(schedule.Playing());
}

}  // namespace
}  // namespace kestrin::animation
