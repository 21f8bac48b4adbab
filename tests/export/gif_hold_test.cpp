// SPDX-License-Identifier: GPL-3.0-or-later
// A GIF frame shown for longer than one image's delay can say (655.35 s):
// the writer carries the rest in an image that changes nothing.
#include <gtest/gtest.h>
#include <malloc.h>

#include <string>
#include <vector>

#include "export/export.h"
#include "support/decoders.h"
#include "support/temp_folder.h"

namespace kestrin::animation {
namespace {

class GifHoldTest : public testing::TempFolderTest {
 protected:
  // At 1 fps: a first picture, held for 700 frames (700 s), then a second.
  // Both have two colours, so the file has one palette for all.
  void SetUp() override {
    TempFolderTest::SetUp();
    Raster first(6, 4);
    first.FillSpan(1, 1, 5, RgbWord(200, 30, 30));
    Raster second = first;
    second.SetPixel(0, 3, RgbWord(200, 30, 30));
    frames_.assign(700, first);
    frames_.push_back(second);
  }

  void Export() const {
    const FrameSource source{static_cast<int>(frames_.size()),
                             6,
                             4,
                             [this](int i) { return frames_.at(i); },
                             {},
                             {},
                             {}};
    ExportOptions options;
    options.fps = 1;
    options.replace_existing = true;
    ASSERT_TRUE(ExportAnimation(source, P("held.gif"), options));
  }

  std::vector<Raster> frames_;
};

TEST_F(GifHoldTest, CarriesTheRestOfALongHoldInAnImageThatChangesNothing) {
  Export();
  const testing::DecodedGif gif = testing::DecodeGif(P("held.gif"));
  EXPECT_TRUE(gif.global_palette);
  ASSERT_EQ(gif.frames.size(), 3u);
  EXPECT_EQ(gif.frames[0].duration, 65500);  // the most whole seconds one delay holds
  EXPECT_EQ(gif.frames[1].duration, 4500);
  EXPECT_EQ(gif.frames[2].duration, 100);
  EXPECT_TRUE(gif.frames[0].picture == frames_.front());
  EXPECT_TRUE(gif.frames[1].picture == frames_.front());
  EXPECT_TRUE(gif.frames[2].picture == frames_.back());
}

// The image that carries the hold has a palette of its own and the next has
// none; giflib keeps a copy of the first and, given none, forgot it without
// freeing it: two blocks, 64 bytes or more, an export. Forty exports in a row
// must take no more memory than a block apiece (the allocator's own caches
// keep a few hundred bytes, however many). The sanitizers' allocator is not
// the one counted here; their own leak check runs in the GIF fuzz target.
TEST_F(GifHoldTest, FreesEverythingItTookForTheImageThatCarriesTheHold) {
  constexpr long kExports = 40;
  Export();  // anything allocated once, for good, is taken now
  const auto before = static_cast<long>(mallinfo2().uordblks);
  for (long i = 0; i < kExports; ++i) Export();
  const auto after = static_cast<long>(mallinfo2().uordblks);
  EXPECT_LT(after - before, kExports * 32);
}

}  // namespace
}  // namespace kestrin::animation
