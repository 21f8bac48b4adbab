// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/gif_lzw.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "lzw_decoder.h"

namespace kestrin::animation {
namespace {

using testing::DecodeLzw;

using Parse = LzwCoder::Parse;
using Refill = LzwCoder::Refill;

// The pixels as they are, a pixel at a time or, with flexible parsing, all
// at once.
std::vector<std::uint8_t> CodePlainly(const std::vector<std::uint8_t>& pixels, int bits,
                                      Parse parse = Parse::kLongest,
                                      Refill refill = Refill::kWhenWorse) {
  std::vector<std::uint8_t> data;
  LzwCoder coder(bits, &data, refill, parse);
  if (parse == Parse::kLongest) {
    for (const std::uint8_t pixel : pixels) coder.Feed(pixel);
  } else {
    coder.FeedChoosing(pixels.data(), nullptr, pixels.size(), 0);
  }
  coder.Finish();
  return data;
}

std::vector<std::uint8_t> CodeChoosing(const std::vector<std::uint8_t>& own,
                                       const std::vector<std::uint8_t>& free, int bits,
                                       int transparent, Parse parse = Parse::kLongest) {
  std::vector<std::uint8_t> data;
  LzwCoder coder(bits, &data, Refill::kWhenWorse, parse);
  coder.FeedChoosing(own.data(), free.data(), own.size(), transparent);
  coder.Finish();
  return data;
}

// Noise of `colours` colours: it fills the string table many times over.
std::vector<std::uint8_t> Noise(std::size_t n, int colours, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> pixels(n);
  for (std::uint8_t& p : pixels) p = static_cast<std::uint8_t>(random() % colours);
  return pixels;
}

// Diagonal stripes of seven colours, row after row: strings that repeat,
// where flexible parsing ends strings early, long enough to fill the table.
std::vector<std::uint8_t> Stripes(int width, int height) {
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      pixels.push_back(static_cast<std::uint8_t>((x / 3 + y / 5) % 7));
  }
  return pixels;
}

TEST(LzwCoder, WritesWhatAStrictReaderReadsBackAtEveryIndexWidth) {
  struct Case {
    std::string name;
    int bits;
    std::vector<std::uint8_t> pixels;
  };
  const Case cases[] = {
      {"one pixel", 1, {1}},
      {"a run", 4, std::vector<std::uint8_t>(5000, 9)},
      {"two-colour noise past a full table", 1, Noise(60000, 2, 1)},
      {"stripes past a full table", 3, Stripes(300, 200)},
      {"stripes at the widest table of children", 5, Stripes(300, 200)},
      {"stripes coded with a hash", 6, Stripes(300, 200)},
      {"few colours of eight bits", 8, Noise(40000, 3, 2)},
      {"all the colours", 8, Noise(40000, 256, 3)},
  };
  // Every way of parsing and of refilling a full table: a string ended
  // early makes an entry the table may hold already, which the reader makes
  // too, and the codes must still widen where the reader's do.
  for (const Case& c : cases) {
    for (const Parse parse : {Parse::kLongest, Parse::kLookAhead}) {
      for (const Refill refill : {Refill::kWhenWorse, Refill::kWhenFull}) {
        EXPECT_EQ(DecodeLzw(CodePlainly(c.pixels, c.bits, parse, refill), c.bits), c.pixels)
            << c.name << (parse == Parse::kLookAhead ? ", flexible" : "")
            << (refill == Refill::kWhenFull ? ", refilled when full" : "");
      }
    }
  }
}

// "10111" again and again: the longest match splits the repeats badly;
// ending a string one pixel sooner lets the next reach further, and the
// table then holds the repeats whole.
TEST(LzwCoder, FlexibleParsingEndsAStringSoonerWhenTheNextThenReachesFurther) {
  std::vector<std::uint8_t> pixels;
  for (int i = 0; i < 8; ++i) pixels.insert(pixels.end(), {1, 0, 1, 1, 1});
  const std::vector<std::uint8_t> greedy = CodePlainly(pixels, 1);
  const std::vector<std::uint8_t> flexible = CodePlainly(pixels, 1, Parse::kLookAhead);
  EXPECT_EQ(DecodeLzw(flexible, 1), pixels);
  EXPECT_LT(flexible.size(), greedy.size());
}

TEST(LzwCoder, FlexibleParsingOfFreePixelsKeepsEveryPixelItsColourOrTransparent) {
  // A drawn-over noise of few colours, some pixels free, past a full table.
  const std::vector<std::uint8_t> own = Noise(30000, 5, 7);
  std::vector<std::uint8_t> free(own.size());
  std::mt19937 random(8);
  for (std::uint8_t& f : free) f = random() % 3 != 0;
  for (const int bits : {3, 6}) {  // a table of each code's children, and a hash
    const std::optional<std::vector<std::uint8_t>> read =
        DecodeLzw(CodeChoosing(own, free, bits, 5, Parse::kLookAhead), bits);
    ASSERT_TRUE(read.has_value()) << bits << " bits";
    ASSERT_EQ(read->size(), own.size());
    for (std::size_t i = 0; i < own.size(); ++i) {
      ASSERT_TRUE((*read)[i] == own[i] || (free[i] && (*read)[i] == 5)) << "pixel " << i;
    }
  }
}

TEST(LzwCoder, WritesFreePixelsAsTheirColourOrTheTransparentIndexWhicheverPacksBetter) {
  // A noisy picture drawn over only at its middle: the rest may be left
  // see-through, which packs far better than the noise.
  const std::vector<std::uint8_t> own = Noise(3000, 15, 4);
  std::vector<std::uint8_t> free(own.size(), 1);
  for (std::size_t i = 1400; i < 1600; ++i) free[i] = 0;
  const int transparent = 15;
  const std::vector<std::uint8_t> data = CodeChoosing(own, free, 4, transparent);
  const std::optional<std::vector<std::uint8_t>> read = DecodeLzw(data, 4);
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->size(), own.size());
  for (std::size_t i = 0; i < own.size(); ++i) {
    ASSERT_TRUE((*read)[i] == own[i] || (free[i] && (*read)[i] == transparent)) << "pixel " << i;
  }
  EXPECT_LT(data.size() * 4, CodePlainly(own, 4).size());
}

// A free pixel whose own index is the transparent one has no choice: it is
// coded as plainly. Followed as two choices, the strings reached doubled
// with each such pixel, and a long run of them took all memory; the run is
// coded in a child limited to 1 GB, so that would fail the test, not the
// machine. (The sanitizers need far more address space; they get the run
// without the limit and only short.)
TEST(LzwCoderDeathTest, AFreePixelOfTheTransparentIndexIsCodedAsPlainly) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr bool kLimited = false;
#elif defined(__has_feature)
  constexpr bool kLimited = !__has_feature(address_sanitizer);
#else
  constexpr bool kLimited = true;
#endif
  // Runs of the transparent index, all free, between pixels of another
  // colour that must stay.
  std::vector<std::uint8_t> own(kLimited ? 4000 : 200, 7);
  std::vector<std::uint8_t> free(own.size(), 1);
  for (std::size_t i = 0; i < own.size(); i += 37) own[i] = 3, free[i] = 0;
  const auto code_within_limit = [&] {
    if (kLimited) {
      const rlimit limit{std::size_t{1} << 30, std::size_t{1} << 30};
      setrlimit(RLIMIT_AS, &limit);
    }
    std::exit(CodeChoosing(own, free, 3, 7) == CodePlainly(own, 3) ? 0 : 1);
  };
  EXPECT_EXIT(code_within_limit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kestrin::animation
