// SPDX-License-Identifier: GPL-3.0-or-later
// The LZW coder of GIF image data. giflib's own writes every pixel through
// its coder, which starts afresh as soon as its string table is full; this
// one, like gifsicle's, keeps using a full table for as long as it packs as
// well as it did while filling, which suits frames that repeat the same
// strokes. It can also choose pixels: where a pixel may be written either
// as its own colour or as the transparent index (the frame before shows it
// already), it takes whichever makes the longer strings. And it can end a
// string before its longest match when the string after it then reaches
// further (flexible parsing, looking one string ahead).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrin::animation {

class LzwCoder {
 public:
  // When a full string table is emptied: once it packs worse than it did
  // while filling (drawn frames, which repeat their strokes), or as soon as
  // it is full, as giflib does (noise and dithering, where old strings
  // rarely come again).
  enum class Refill { kWhenWorse, kWhenFull };

  // Where FeedChoosing ends each string: at the longest the table holds,
  // or, looking one string ahead, a little sooner when the string after it
  // then reaches further (flexible parsing).
  enum class Parse { kLongest, kLookAhead };

  // A coder for indices of `bits_per_pixel` bits. It appends the bytes of
  // the data (without the code size and the block lengths) to `out`; with
  // no output it only counts the bits.
  LzwCoder(int bits_per_pixel, std::vector<std::uint8_t>* out, Refill refill = Refill::kWhenWorse,
           Parse parse = Parse::kLongest);

  // Codes the next pixel.
  void Feed(int pixel);

  // Codes `n` pixels, each `own[i]` or, where `free[i]` is set, either that
  // or `transparent`, whichever makes the longer string. `free` may be null:
  // every pixel is then its own index.
  void FeedChoosing(const std::uint8_t* own, const std::uint8_t* free, std::size_t n,
                    int transparent);

  // Ends the data: the last string and the end code.
  void Finish();

  // Whether the string table has been full at some point: only then can
  // the ways of refilling it differ.
  bool EverFull() const { return ever_full_; }

  // The bits of everything coded so far, with the last string and the end code.
  std::size_t Bits() const { return bits_ + 2 * static_cast<std::size_t>(code_bits_); }

 private:
  static constexpr int kFull = 4095;
  static constexpr std::size_t kWindow = 8192;
  static constexpr std::uint32_t kSlots = 8192;

  // Up to this many roots the table is an array of each code's children.
  static constexpr int kDenseRoots = 32;

  static std::uint32_t KeyOf(int prefix, int pixel) {
    return (static_cast<std::uint32_t>(prefix) << 8) | static_cast<std::uint32_t>(pixel);
  }
  static std::uint32_t Hash(std::uint32_t key) { return (key * 2654435761u) >> 19; }
  // The code of the string `prefix` and one more pixel; -1 when the table
  // does not hold it.
  int Child(int prefix, int pixel) const {
    if (dense_) {
      const int code = children_[static_cast<std::size_t>(prefix) * clear_code_ + pixel];
      return code != 0 ? code : -1;
    }
    return Find(KeyOf(prefix, pixel));
  }
  int Find(std::uint32_t key) const;
  void Insert(int prefix, int pixel, int code);
  void Emit(int code);
  void Clear();
  void EndString();
  void StartString(int pixel);
  // How far LookAhead may end a string before its longest match, and how
  // many pixels further the next string must then reach.
  static constexpr std::size_t kLookBack = 2;
  static constexpr std::size_t kLookGain = 1;

  // Pixels still to code, as FeedChoosing takes them.
  struct Input {
    const std::uint8_t* own;
    const std::uint8_t* free;  // null when no pixel has a choice
    std::size_t n;
    int transparent;
  };
  // A string of the table the next pixels can be written as.
  struct Match {
    std::size_t length;
    int code;
  };
  Match LongestMatch(const Input& in, int coming, std::vector<int>* levels);
  Match LookAhead(const Input& in, const Match& longest);

  // The code that empties the table; the end code is the next one up and
  // the table's own strings start two above it.
  int clear_code_;
  // The width of a code right after a clear: one bit more than a pixel.
  int first_bits_;
  std::vector<std::uint8_t>* out_;  // null when only counting
  Refill refill_;
  Parse parse_;
  // The width the next code is written with: it grows by one bit once the
  // table holds a code that needs it, exactly when a reader's table does.
  int code_bits_ = 0;
  int next_ = 0;          // the code the next table entry gets; kFull once full
  int prefix_ = -1;       // the current string's code; -1 before the first pixel
  bool pending_ = false;  // whether the next string's first pixel makes a new entry
  bool ever_full_ = false;
  std::size_t bits_ = 0;    // written (or counted) so far
  std::size_t pixels_ = 0;  // fed so far
  // How well a full table still packs: bits and pixels where the table was
  // last emptied, and from there until it filled (the rate to keep up).
  // A full table is measured over windows of kWindow pixels from the
  // marks below and emptied once a window packs worse than the filling did.
  std::size_t clear_bits_at_ = 0, clear_pixels_at_ = 0;
  std::size_t fill_bits_ = 0, fill_pixels_ = 1;
  std::size_t window_bits_at_ = 0, window_pixels_at_ = 0;
  // Bits of codes not yet making a whole byte: GIF packs codes from the
  // lowest bit up, so a code can end mid-byte.
  std::uint32_t held_ = 0;
  int held_bits_ = 0;
  // The string table: (prefix code, pixel) -> code, and each code's string
  // as its parent's and one more pixel. With few roots it is an array of
  // each code's children (0 for none: no string's code is 0), a row cleared
  // when its code is made and the roots' rows at each clear. Otherwise it is
  // a hash, whose slots count only while they hold the current stamp, so a
  // clear empties it by taking a new stamp instead of wiping 8192 slots.
  // first_ (each string's first pixel) gives LongestMatch the entry a string
  // will make before the table holds it.
  bool dense_;
  std::vector<std::uint16_t> children_;
  std::uint32_t stamp_ = 0;
  std::vector<std::uint32_t> stamps_;
  std::vector<std::uint32_t> keys_;
  std::vector<std::uint16_t> codes_;
  std::array<std::uint8_t, kFull> first_{};
  // LongestMatch's scratch: the strings reached so far; the newest string
  // of each length of the last match, for LookAhead.
  std::vector<int> reach_, next_reach_, levels_;
};

}  // namespace kestrin::animation
