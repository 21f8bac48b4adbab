// SPDX-License-Identifier: GPL-3.0-or-later
#include "animation/gif_lzw.h"

#include <algorithm>

namespace kestrin::animation {

LzwCoder::LzwCoder(int bits_per_pixel, std::vector<std::uint8_t>* out, Refill refill)
    : clear_code_(1 << std::max(2, bits_per_pixel)),
      first_bits_(std::max(2, bits_per_pixel) + 1),
      out_(out),
      refill_(refill),
      dense_(clear_code_ <= kDenseRoots) {
  if (dense_) {
    children_.resize(static_cast<std::size_t>(kFull) * clear_code_);
  } else {
    stamps_.assign(kSlots, 0);
    keys_.resize(kSlots);
    codes_.resize(kSlots);
  }
  code_bits_ = first_bits_;
  for (int root = 0; root < clear_code_; ++root) first_[root] = static_cast<std::uint8_t>(root);
  Clear();
}

void LzwCoder::Feed(int pixel) {
  ++pixels_;
  if (prefix_ >= 0) {
    const int code = Child(prefix_, pixel);
    if (code >= 0) {
      prefix_ = code;
      return;
    }
    EndString();
  }
  StartString(pixel);
}

void LzwCoder::FeedChoosing(const std::uint8_t* own, const std::uint8_t* free, std::size_t n,
                            int transparent) {
  for (std::size_t i = 0; i < n;) {
    ++pixels_;
    if (prefix_ >= 0) EndString();
    const Match match = LongestMatch(own + i, free + i, n - i, transparent);
    // The string's first pixel, and through it the entry the string
    // written last makes, before the string itself is taken.
    const int coming = pending_ ? next_ : -1;
    StartString(match.code == coming ? first_[prefix_] : first_[match.code]);
    prefix_ = match.code;
    pixels_ += match.length - 1;
    i += match.length;
  }
}

void LzwCoder::Finish() {
  if (prefix_ >= 0) {
    Emit(prefix_);
    if (next_ >= (1 << code_bits_) && code_bits_ < 12) ++code_bits_;
  }
  Emit(clear_code_ + 1);
  if (out_ && held_bits_ > 0) out_->push_back(static_cast<std::uint8_t>(held_));
}

int LzwCoder::Find(std::uint32_t key) const {
  for (std::uint32_t s = Hash(key);; s = (s + 1) & (kSlots - 1)) {
    if (stamps_[s] != stamp_) return -1;
    if (keys_[s] == key) return codes_[s];
  }
}

void LzwCoder::Insert(int prefix, int pixel, int code) {
  first_[code] = first_[prefix];
  if (dense_) {
    children_[static_cast<std::size_t>(prefix) * clear_code_ + pixel] =
        static_cast<std::uint16_t>(code);
    std::fill_n(children_.begin() + static_cast<std::ptrdiff_t>(code) * clear_code_, clear_code_,
                std::uint16_t{0});
    return;
  }
  const std::uint32_t key = KeyOf(prefix, pixel);
  std::uint32_t s = Hash(key);
  while (stamps_[s] == stamp_) s = (s + 1) & (kSlots - 1);
  stamps_[s] = stamp_;
  keys_[s] = key;
  codes_[s] = static_cast<std::uint16_t>(code);
}

void LzwCoder::Emit(int code) {
  bits_ += static_cast<std::size_t>(code_bits_);
  if (!out_) return;
  held_ |= static_cast<std::uint32_t>(code) << held_bits_;
  held_bits_ += code_bits_;
  while (held_bits_ >= 8) {
    out_->push_back(static_cast<std::uint8_t>(held_));
    held_ >>= 8;
    held_bits_ -= 8;
  }
}

// A clear code, and the table starts afresh.
void LzwCoder::Clear() {
  Emit(clear_code_);
  code_bits_ = first_bits_;
  next_ = clear_code_ + 2;
  pending_ = false;
  if (dense_) {
    std::fill_n(children_.begin(), clear_code_ * clear_code_, std::uint16_t{0});
  } else {
    ++stamp_;
  }
  clear_bits_at_ = bits_;
  clear_pixels_at_ = pixels_;
}

// Writes the current string's code. Once the table is full it starts
// afresh when the full table packs worse than it did while filling.
void LzwCoder::EndString() {
  Emit(prefix_);
  if (next_ >= (1 << code_bits_) && code_bits_ < 12) ++code_bits_;
  pending_ = next_ < kFull;
  if (!pending_ && refill_ == Refill::kWhenFull) {
    Clear();
    return;
  }
  if (pending_ || pixels_ - window_pixels_at_ < kWindow) return;
  if ((bits_ - window_bits_at_) * fill_pixels_ > fill_bits_ * (pixels_ - window_pixels_at_)) {
    Clear();
  } else {
    window_bits_at_ = bits_;
    window_pixels_at_ = pixels_;
  }
}

// The string written last and this pixel make the next entry of the table.
void LzwCoder::StartString(int pixel) {
  if (pending_) {
    Insert(prefix_, pixel, next_++);
    if (next_ == kFull) {
      ever_full_ = true;
      fill_bits_ = bits_ - clear_bits_at_;
      fill_pixels_ = pixels_ - clear_pixels_at_;
      window_bits_at_ = bits_;
      window_pixels_at_ = pixels_;
    }
  }
  pending_ = false;
  prefix_ = pixel;
}

// The longest string of the table that the pixels can be written as.
// Among strings of that length the newest wins: it follows what the
// picture has shown most recently (and a lone pixel that may be either is
// written as the transparent index, the highest).
LzwCoder::Match LzwCoder::LongestMatch(const std::uint8_t* own, const std::uint8_t* free,
                                       std::size_t n, int transparent) {
  // The entry the string written last makes with this one's first pixel
  // is in the table before this string is read back: it continues the
  // string written last by its own first pixel.
  const int coming = pending_ ? next_ : -1;
  const auto child = [&](int code, int pixel) {
    if (code == prefix_ && pixel == first_[code]) return coming;
    if (code == coming) return -1;  // a string not made yet has no longer ones
    return Child(code, pixel);
  };
  // A free pixel whose own index is the transparent one has one choice,
  // not two: followed twice, every string would be reached twice over and
  // the strings reached would double with each pixel.
  const auto has_choice = [&](std::size_t at) { return free[at] && own[at] != transparent; };
  reach_.clear();
  reach_.push_back(own[0]);
  if (has_choice(0)) reach_.push_back(transparent);
  std::size_t depth = 1;
  while (depth < n) {
    if (reach_.size() == 1) {
      // One string so far: follow it while the pixels leave no choice.
      int code = reach_[0];
      for (; depth < n && !has_choice(depth); ++depth) {
        const int longer = child(code, own[depth]);
        if (longer < 0) break;
        code = longer;
      }
      reach_[0] = code;
      if (depth == n || !has_choice(depth)) break;
    }
    next_reach_.clear();
    for (const int code : reach_) {
      const int own_colour = child(code, own[depth]);
      if (own_colour >= 0) next_reach_.push_back(own_colour);
      if (!has_choice(depth)) continue;
      const int see_through = child(code, transparent);
      if (see_through >= 0) next_reach_.push_back(see_through);
    }
    if (next_reach_.empty()) break;
    reach_.swap(next_reach_);
    ++depth;
  }
  return {depth, *std::max_element(reach_.begin(), reach_.end())};
}

}  // namespace kestrin::animation
