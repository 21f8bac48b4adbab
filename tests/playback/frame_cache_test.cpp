// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/frame_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <new>
#include <stdexcept>

#include "animation/messages.h"
#include "platform/bmp.h"
#include "playback/packed_frame.h"
#include "support/temp_folder.h"

namespace kestrin::animation {
namespace {

namespace fs = std::filesystem;

// A picture whose colours change at every pixel: it packs worse than it is.
Raster Checkered(int width, int height, ColorWord a, ColorWord b) {
  Raster picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) picture.SetPixel(x, y, (x + y) % 2 ? a : b);
  }
  return picture;
}

std::vector<FrameEntry> Names(int count) {
  std::vector<FrameEntry> frames;
  for (int i = 0; i < count; ++i)
    frames.push_back({i, std::to_string(1000 + i).substr(1) + ".bmp"});
  return frames;
}

// Frame n of a made-up folder: its number in the first pixel.
Raster Made(const std::string& name) {
  return Checkered(32, 32, static_cast<ColorWord>(std::stoi(name)), 0xFFFFFF);
}

TEST(PackedFrameTest, APictureThatPacksBadlyIsKeptAsItIs) {
  const Raster picture = Checkered(101, 7, 0x123456, 0x654321);
  const PackedFrame packed{Raster(picture)};
  EXPECT_TRUE(packed.Raw());
  EXPECT_EQ(packed.Size(), picture.ByteSize());
  EXPECT_EQ(packed.Unpacked(), picture);
  Raster into(101, 7);
  packed.UnpackInto(into);
  EXPECT_EQ(into, picture);
  // A picture of long runs is packed.
  Raster plain(640, 480);
  EXPECT_FALSE(PackedFrame(plain).Raw());
  EXPECT_EQ(PackedFrame(plain).Unpacked(), plain);
}

class FrameCacheTest : public testing::TempFolderTest {};

TEST_F(FrameCacheTest, ReadsAheadAndRereadsAChangedFrame) {
  auto frame = [this](const std::string& name, int size, ColorWord colour) {
    Raster raster(size, size);
    for (int y = 0; y < size; ++y) raster.FillSpan(y, 0, size, colour);
    Write(name, EncodeBmp(raster, DefaultBmpLayout()));
  };
  frame("000.bmp", 2, 0x000001);
  frame("001.bmp", 2, 0x000002);
  Write("002.bmp", {'x'});
  FrameCache cache(Dir());
  cache.Want(ListFrames(Dir()));
  cache.WaitUntilIdle();
  EXPECT_EQ(cache.ReadyCount(), 3);
  EXPECT_EQ(cache.Get("001.bmp").picture->Unpacked().Pixel(0, 0), 0x000002u);
  EXPECT_EQ(cache.Get("002.bmp").picture, nullptr);
  EXPECT_FALSE(cache.Get("002.bmp").error.empty());
  EXPECT_FALSE(cache.Get("003.bmp").ready);

  // A frame saved again (a new file renamed over the old) is read again; the
  // others are kept as they were.
  const auto kept = cache.Get("000.bmp").picture;
  frame("001.bmp.new", 3, 0x000009);
  fs::rename(dir_ / "001.bmp.new", dir_ / "001.bmp");
  fs::remove(dir_ / "002.bmp");
  cache.Want(ListFrames(Dir()));
  cache.WaitUntilIdle();
  EXPECT_EQ(cache.WantedCount(), 2);
  EXPECT_EQ(cache.Get("000.bmp").picture, kept);
  EXPECT_EQ(cache.Get("001.bmp").picture->Width(), 3);
  EXPECT_FALSE(cache.Get("002.bmp").ready);
}

TEST(FrameCacheBudgetTest, EveryFrameShowsWithinABudgetSmallerThanTheRun) {
  constexpr int kFrames = 20;
  const std::size_t frame_bytes = Made("000").ByteSize();
  struct Case {
    int frames_in_budget;
    int workers;
  };
  // No room at all (the frame shown is kept all the same), room for the
  // frame shown alone, for it and the next, for a few; one worker or two
  // racing.
  for (const Case c : {Case{0, 2}, Case{1, 1}, Case{2, 2}, Case{3, 1}, Case{5, 2}}) {
    std::atomic<int> reads = 0;
    FrameCache::Options options;
    options.workers = c.workers;
    options.budget = frame_bytes * c.frames_in_budget;
    options.read = [&reads](const std::string&, const std::string& name) {
      ++reads;
      return Made(name);
    };
    FrameCache cache("made-up", options);
    const auto frames = Names(kFrames);
    cache.Want(frames);
    // Two passes round the run, as a loop plays it, then some steps back.
    std::vector<int> positions;
    for (int i = 0; i < 2 * kFrames; ++i) positions.push_back(i % kFrames);
    for (int i : {5, 4, 3, 19, 0}) positions.push_back(i);
    for (int i : positions) {
      cache.SetPosition(static_cast<std::size_t>(i));
      cache.WaitUntilIdle();
      const auto frame = cache.Get(frames[static_cast<std::size_t>(i)].name);
      ASSERT_TRUE(frame.ready) << "frame " << i;
      EXPECT_EQ(frame.picture->Unpacked().Pixel(0, 1), static_cast<ColorWord>(i));
      if (c.frames_in_budget > 1) {
        EXPECT_TRUE(cache.Get(frames[static_cast<std::size_t>((i + 1) % kFrames)].name).ready);
      }
      EXPECT_LE(cache.ResidentBytes(), std::max(options.budget, frame_bytes));
    }
    EXPECT_LE(cache.PeakResidentBytes(), std::max(options.budget, frame_bytes))
        << c.frames_in_budget;
    EXPECT_EQ(cache.ReadyCount(), kFrames);
    // Frames are read again as they come near, not over and over.
    EXPECT_LT(reads.load(), 5 * kFrames) << c.frames_in_budget;
  }
}

TEST(FrameCacheBudgetTest, AFrameNearerThanAllKeptIsReadWhenTheBudgetIsFull) {
  FrameCache::Options options;
  options.workers = 1;
  options.budget = Made("000").ByteSize() * 4;
  options.read = [](const std::string&, const std::string& name) { return Made(name); };
  FrameCache cache("made-up", options);
  const auto frames = Names(10);
  cache.Want(frames);
  cache.WaitUntilIdle();
  // Frames 0 to 3 fill the budget; the rest wait.
  EXPECT_TRUE(cache.Get("003.bmp").ready);
  EXPECT_FALSE(cache.Get("004.bmp").ready);
  EXPECT_FALSE(cache.Busy());
  // Seeking to 7: 7 and 8 are read; 0 to 3 (farthest ahead now) go first.
  cache.SetPosition(7);
  cache.WaitUntilIdle();
  EXPECT_TRUE(cache.Get("007.bmp").ready);
  EXPECT_TRUE(cache.Get("008.bmp").ready);
  EXPECT_TRUE(cache.Get("009.bmp").ready);
  EXPECT_TRUE(cache.Get("000.bmp").ready);
  EXPECT_FALSE(cache.Get("003.bmp").ready);
  // A frame let go keeps its size known.
  EXPECT_EQ(cache.Get("003.bmp").width, 32);
}

TEST(FrameCacheFaultTest, RunningOutOfMemoryOnAFrameBecomesItsMessage) {
  struct Case {
    const char* what;
    std::function<void()> fail;
    std::string error;
  };
  const Case cases[] = {
      {"allocation", [] { throw std::bad_alloc(); }, kOutOfMemory},
      {"other", [] { throw std::runtime_error("odd"); }, "odd"},
      {"frame", [] { throw FrameError("001.bmp", "broken"); }, "broken"},
  };
  for (const Case& c : cases) {
    std::atomic<bool> fail = true;
    FrameCache::Options options;
    options.read = [&](const std::string&, const std::string& name) {
      if (name == "001.bmp" && fail) c.fail();
      return Made(name);
    };
    FrameCache cache("made-up", options);
    const auto frames = Names(3);
    cache.Want(frames);
    cache.WaitUntilIdle();
    const auto failed = cache.Get("001.bmp");
    EXPECT_TRUE(failed.ready) << c.what;
    EXPECT_EQ(failed.picture, nullptr) << c.what;
    EXPECT_EQ(failed.error, c.error) << c.what;
    EXPECT_NE(cache.Get("002.bmp").picture, nullptr) << c.what;
    // Memory may be there at the next look at the folder; a broken file
    // stays broken until it changes.
    fail = false;
    cache.Want(frames);
    cache.WaitUntilIdle();
    EXPECT_EQ(cache.Get("001.bmp").picture != nullptr, c.error == kOutOfMemory) << c.what;
  }
}

}  // namespace
}  // namespace kestrin::animation
