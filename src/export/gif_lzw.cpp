// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/gif_lzw.h"

#include <algorithm>

namespace kestrin::animation {

LzwCoder::LzwCoder(int bits_per_pixel, std::vector<std::uint8_t>* out, Refill refill, Parse parse)
    : clear_code_(1 << std::max(2, bits_per_pixel)),
      first_bits_(std::max(2, bits_per_pixel) + 1),
      out_(out),
      refill_(refill),
      parse_(parse),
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
    // The entry the string written last makes with this one's first pixel
    // is in the table before this string is read back: it continues the
    // string written last by its own first pixel.
    const int coming = pending_ ? next_ : -1;
    const Input in{own + i, free ? free + i : nullptr, n - i, transparent};
    Match match = LongestMatch(in, coming, parse_ == Parse::kLookAhead ? &levels_ : nullptr);
    if (parse_ == Parse::kLookAhead) match = LookAhead(in, match);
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
    // A string ended early can make an entry the table holds already: a
    // reader makes it all the same, but the older code, which has the
    // longer strings, stays the one found.
    std::uint16_t& slot = children_[static_cast<std::size_t>(prefix) * clear_code_ + pixel];
    if (slot == 0) slot = static_cast<std::uint16_t>(code);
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

// The longest string of the table that the pixels can be written as, with
// `coming` (when not -1) the entry the string written last is about to
// make. Among strings of that length the newest wins: it follows what the
// picture has shown most recently (and a lone pixel that may be either is
// written as the transparent index, the highest). `levels`, when given,
// gets the newest string of each shorter length too.
LzwCoder::Match LzwCoder::LongestMatch(const Input& in, int coming, std::vector<int>* levels) {
  const auto child = [&](int code, int pixel) {
    if (code == coming) return -1;  // a string not made yet has no longer ones
    const int longer = Child(code, pixel);
    if (longer >= 0 || code != prefix_ || pixel != first_[code]) return longer;
    return coming;
  };
  // A free pixel whose own index is the transparent one has one choice,
  // not two: followed twice, every string would be reached twice over and
  // the strings reached would double with each pixel.
  const auto has_choice = [&](std::size_t at) {
    return in.free && in.free[at] && in.own[at] != in.transparent;
  };
  reach_.clear();
  reach_.push_back(in.own[0]);
  if (has_choice(0)) reach_.push_back(in.transparent);
  if (levels) levels->assign(1, *std::max_element(reach_.begin(), reach_.end()));
  std::size_t depth = 1;
  while (depth < in.n) {
    if (reach_.size() == 1) {
      // One string so far: follow it while the pixels leave no choice.
      int code = reach_[0];
      for (; depth < in.n && !has_choice(depth); ++depth) {
        const int longer = child(code, in.own[depth]);
        if (longer < 0) break;
        code = longer;
        if (levels) levels->push_back(code);
      }
      reach_[0] = code;
      if (depth == in.n || !has_choice(depth)) break;
    }
    next_reach_.clear();
    for (const int code : reach_) {
      const int own_colour = child(code, in.own[depth]);
      if (own_colour >= 0) next_reach_.push_back(own_colour);
      if (!has_choice(depth)) continue;
      const int see_through = child(code, in.transparent);
      if (see_through >= 0) next_reach_.push_back(see_through);
    }
    if (next_reach_.empty()) break;
    reach_.swap(next_reach_);
    ++depth;
    if (levels) levels->push_back(*std::max_element(reach_.begin(), reach_.end()));
  }
  return {depth, *std::max_element(reach_.begin(), reach_.end())};
}

// Flexible parsing: the longest match is not always the best place to end
// a string. Up to kLookBack pixels sooner, the string after it may reach
// further; a shorter string is taken when the two together then cover at
// least kLookGain pixels more than the longest match and the string after
// it. A run of one colour is never cut (its strings grow by one pixel each
// time it comes; cutting one only slows that).
LzwCoder::Match LzwCoder::LookAhead(const Input& in, const Match& longest) {
  const std::size_t length = longest.length;
  if (length < 2 || length == in.n) return longest;
  if (std::all_of(in.own + 1, in.own + length, [&](std::uint8_t p) { return p == in.own[0]; })) {
    return longest;
  }
  // The strings after are looked for without touching levels_, which holds
  // the shorter strings to end at.
  const auto reach_after = [&](std::size_t at) -> std::size_t {
    if (at >= in.n) return 0;
    const Input rest{in.own + at, in.free ? in.free + at : nullptr, in.n - at, in.transparent};
    return LongestMatch(rest, -1, nullptr).length;
  };
  const std::size_t greedy = length + reach_after(length);
  const std::size_t shortest = length > kLookBack ? length - kLookBack : 1;
  Match best = longest;
  std::size_t best_total = greedy;
  for (std::size_t l = length - 1; l >= shortest; --l) {
    const std::size_t total = l + reach_after(l);
    if (total >= greedy + kLookGain && total > best_total) {
      best_total = total;
      best = {l, levels_[l - 1]};
    }
  }
  return best;
}

}  // namespace kestrin::animation
