// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/sound_sync.h"

#include <gtest/gtest.h>

#include <cmath>

#include "playback/schedule.h"
#include "support/sound_file.h"
#include "support/temp_folder.h"

namespace kestrin::animation {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// A sound whose every sample says which sample of the sound it is (mod
// 32768), so what the feed hands out tells where in the sound it is.
std::vector<std::int16_t> Counting(long long length) {
  std::vector<std::int16_t> samples(static_cast<std::size_t>(length));
  for (long long i = 0; i < length; ++i) samples[i] = static_cast<std::int16_t>(i % 32768);
  return samples;
}

std::shared_ptr<const Sound> CountingSound(long long length) {
  return std::make_shared<Sound>(1, Counting(length));
}

std::vector<std::int16_t> Take(SoundFeed& feed, long long count) {
  std::vector<std::int16_t> out(static_cast<std::size_t>(count));
  feed.Fill(out.data(), count, 1);
  return out;
}

TEST(SoundFeedTest, StartsAtTheFramesTimeAndWrapsWithTheRun) {
  // Frame numbers 10-13 at 24 fps (2000 samples a frame), the sound from 8.
  const SoundPlacement placement{
      .first_number = 10, .length = 4, .fps = 24, .loop = true, .offset = 8};
  SoundFeed feed;
  feed.Start(CountingSound(100000), placement, 1);  // frame 11: sound sample 6000
  std::vector<std::int16_t> got = Take(feed, 6000);
  EXPECT_EQ(got[0], 6000);
  EXPECT_EQ(got[5999], 11999);
  got = Take(feed, 2);  // the run wraps round to frame 10
  EXPECT_EQ(got[0], 4000);
  EXPECT_EQ(got[1], 4001);
}

TEST(SoundFeedTest, OncePlayedWithoutLoopAndASliceAreSilentAfter) {
  const SoundPlacement once{.first_number = 0, .length = 2, .fps = 24, .loop = false, .offset = 0};
  SoundFeed feed;
  feed.Start(CountingSound(100000), once, 1);
  std::vector<std::int16_t> got = Take(feed, 2001);
  EXPECT_EQ(got[1999], 3999);
  EXPECT_EQ(got[2000], 0);
  EXPECT_TRUE(feed.Done());
  feed.StartSlice(CountingSound(100000), SoundPlacement{.length = 10, .fps = 24}, 3);
  got = Take(feed, 2001);
  EXPECT_EQ(got[0], 6000);
  EXPECT_EQ(got[1999], 7999);
  EXPECT_EQ(got[2000], 0);
}

TEST(SoundFeedTest, BeforeTheSoundIsSilence) {
  SoundFeed feed;
  feed.Start(CountingSound(100000), SoundPlacement{.length = 100, .fps = 24, .offset = 2}, 0);
  const std::vector<std::int16_t> got = Take(feed, 4001);
  EXPECT_EQ(got[3999], 0);
  EXPECT_EQ(got[4000], 0);  // the sound's own first sample is 0
  EXPECT_EQ(Take(feed, 1)[0], 1);
}

// The same counting sound as a WAV file, played through the supply that
// decodes it ahead on its own thread.
class FileFeedTest : public testing::TempFolderTest {
 protected:
  std::shared_ptr<const Sound> CountingFile(long long length) {
    Write("count.wav", testing::WavBytes(kSoundRate, 1, Counting(length)));
    return OpenSound(P("count.wav")).sound;
  }
};

TEST_F(FileFeedTest, AFilesSoundIsDecodedAheadAlongTheRunAndWrapsWithIt) {
  // Frame numbers 10-13 at 24 fps, the sound from 8: the run is sound
  // samples 4000-11999, looping.
  const SoundPlacement placement{
      .first_number = 10, .length = 4, .fps = 24, .loop = true, .offset = 8};
  SoundFeed feed;
  feed.Start(CountingFile(100000), placement, 1);
  ASSERT_NE(feed.Supply(), nullptr);
  feed.Supply()->WaitUntilReady();
  std::vector<std::int16_t> got = Take(feed, 6002);
  EXPECT_EQ(got[0], 6000);
  EXPECT_EQ(got[5999], 11999);
  EXPECT_EQ(got[6000], 4000);  // round to the run's start
  EXPECT_EQ(got[6001], 4001);
  EXPECT_EQ(feed.Missed(), 0);
}

TEST_F(FileFeedTest, WhatIsNotDecodedInTimeIsSilenceInItsPlace) {
  // A sound far longer than the supply keeps: a jump to its middle finds
  // nothing decoded at first, and plays silence there, counted, until the
  // block is there; then the samples are those of their place.
  const std::shared_ptr<const Sound> sound = CountingFile(30 * kSoundRate);
  const SoundPlacement placement{.length = 30 * 24, .fps = 24, .loop = false};
  SoundFeed feed;
  feed.Start(sound, placement, 0);
  feed.Supply()->WaitUntilReady();
  feed.Start(sound, placement, 600);  // 25 s: sample 1,200,000
  const std::vector<std::int16_t> first = Take(feed, 10);
  feed.Supply()->WaitUntilReady();
  const std::vector<std::int16_t> later = Take(feed, 10);
  EXPECT_EQ(later[0], static_cast<std::int16_t>((1'200'000 + 10) % 32768));
  if (feed.Missed() > 0) {
    EXPECT_EQ(first, std::vector<std::int16_t>(10, 0));
    EXPECT_EQ(feed.Missed(), 10);
  }
}

TEST_F(FileFeedTest, ACueGetsTheSoundReadyWithoutChangingWhatPlays) {
  const std::shared_ptr<const Sound> sound = CountingFile(30 * kSoundRate);
  const SoundPlacement placement{.length = 30 * 24, .fps = 24, .loop = false};
  SoundFeed feed;
  feed.StartSlice(sound, placement, 2);
  feed.Cue(sound, placement, 480);  // 20 s
  feed.Supply()->WaitUntilReady();
  EXPECT_EQ(Take(feed, 1)[0], 4000);  // the slice plays on
  feed.StartSlice(sound, placement, 480);
  EXPECT_EQ(Take(feed, 1)[0], static_cast<std::int16_t>(960'000 % 32768));
  EXPECT_EQ(feed.Missed(), 0);
}

TEST(SoundClockTest, ContinuousAcrossFollowAndRelease) {
  SoundClock clock;
  const TimePoint t0{};
  EXPECT_EQ(clock.Now(t0 + milliseconds(5)), t0 + milliseconds(5));
  clock.Follow(t0 + milliseconds(10));
  // The output has played nothing yet; its clock starts where steady was.
  EXPECT_EQ(clock.Now(t0 + milliseconds(10), microseconds(0)), t0 + milliseconds(10));
  EXPECT_EQ(clock.Now(t0 + milliseconds(30), microseconds(10000)), t0 + milliseconds(20));
  clock.Release(t0 + milliseconds(30));
  EXPECT_EQ(clock.Now(t0 + milliseconds(40)), t0 + milliseconds(30));
}

TEST(SoundClockTest, RunsOnBetweenReportsButNeverBackNorFarAhead) {
  SoundClock clock;
  const TimePoint t0{};
  clock.Follow(t0);
  EXPECT_EQ(clock.Now(t0 + milliseconds(10), microseconds(10000)), t0 + milliseconds(10));
  // No new report for 5 ms: it runs on with the steady clock.
  EXPECT_EQ(clock.Now(t0 + milliseconds(15), microseconds(10000)), t0 + milliseconds(15));
  // A stalled output holds it 50 ms after its last report.
  EXPECT_EQ(clock.Now(t0 + milliseconds(500), microseconds(10000)), t0 + milliseconds(60));
  // A report behind the time given keeps the time given.
  EXPECT_EQ(clock.Now(t0 + milliseconds(501), microseconds(20000)), t0 + milliseconds(60));
}

// The run plays with the schedule on the sound's clock while a simulated
// output plays at `speed` times the steady clock, reporting every 10 ms.
// Returns how far, at worst, the sound heard lies outside the frame shown
// (in frames; 0 when it is always under it).
double WorstDistance(double speed, bool follow_sound) {
  constexpr int kFps = 24;
  constexpr int kLength = 50;
  const TimePoint t0{};
  SoundClock clock;
  PlaybackSchedule schedule(kFps);
  schedule.SetLength(kLength, t0);
  schedule.Play(t0);
  if (follow_sound) clock.Follow(t0);
  double worst = 0;
  for (int ms = 0; ms <= 60000; ++ms) {
    const auto steady = t0 + milliseconds(ms);
    const double heard = ms * speed / 1000.0;  // seconds of sound played
    const auto reported = microseconds(static_cast<long long>(std::floor(ms * speed / 10)) * 10000);
    const TimePoint now = follow_sound ? clock.Now(steady, reported) : steady;
    const int shown = schedule.FrameAt(now);
    if (ms % kLength == 0) schedule.SetLength(kLength, now);  // the player looks at the folder
    double distance = std::fmod(heard * kFps, kLength) - shown;
    if (distance > kLength / 2.0) distance -= kLength;
    if (distance < -kLength / 2.0) distance += kLength;
    // Under the frame shown the distance is 0 to 1.
    worst = std::max({worst, -distance, distance - 1});
  }
  return worst;
}

TEST(SoundSyncTest, TheFrameFollowsAnOutputThatRunsSlowOrFast) {
  for (const double speed : {0.98, 0.995, 1.0, 1.005, 1.02}) {
    EXPECT_LT(WorstDistance(speed, true), 0.05) << "output at " << speed;
  }
  // On the steady clock alone the picture would drift away from it.
  EXPECT_GT(WorstDistance(1.02, false), 20.0);
}

TEST(ScheduleTest, ALookAtTheFolderKeepsTheBeat) {
  const TimePoint t0{};
  PlaybackSchedule schedule(10);
  schedule.SetLength(100, t0);
  schedule.Play(t0);
  // Looked at 30 ms into frame 3: frame 4 is still due at 400 ms.
  schedule.SetLength(100, t0 + milliseconds(330));
  EXPECT_EQ(schedule.FrameAt(t0 + milliseconds(399)), 3);
  EXPECT_EQ(schedule.FrameAt(t0 + milliseconds(400)), 4);
}

}  // namespace
}  // namespace kestrin::animation
