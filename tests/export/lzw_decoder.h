// SPDX-License-Identifier: GPL-3.0-or-later
// A strict reader of GIF image data (the LZW codes without the block
// lengths) for the coder's tests and its fuzz target: the data must start
// with a clear code, use no code the table does not hold yet and end with
// the end code, padded with zero bits, and nothing after it. giflib's reader
// lets more pass.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kestrin::testing {

// Reads codes from the lowest bit up, as GIF packs them.
class LzwCodeReader {
 public:
  explicit LzwCodeReader(const std::vector<std::uint8_t>& data) : data_(data) {}
  std::optional<int> Read(int bits) {
    if (bit_ + static_cast<std::size_t>(bits) > data_.size() * 8) return std::nullopt;
    int code = 0;
    for (int i = 0; i < bits; ++i, ++bit_) code |= ((data_[bit_ / 8] >> (bit_ % 8)) & 1) << i;
    return code;
  }
  // Whether the data ends in the byte of the last code read, padded with
  // zero bits.
  bool EndsHere() const {
    if ((bit_ + 7) / 8 != data_.size()) return false;
    return bit_ % 8 == 0 || (data_.back() >> (bit_ % 8)) == 0;
  }

 private:
  const std::vector<std::uint8_t>& data_;
  std::size_t bit_ = 0;
};

// The indices of data coded for `bits_per_pixel`; none when it breaks a rule.
inline std::optional<std::vector<std::uint8_t>> DecodeLzw(const std::vector<std::uint8_t>& data,
                                                          int bits_per_pixel) {
  const int first_bits = std::max(2, bits_per_pixel) + 1;
  const int clear = 1 << (first_bits - 1);
  constexpr int kCodes = 4096;
  std::vector<int> parent(kCodes, -1);
  std::vector<std::uint8_t> last(kCodes);
  std::vector<std::uint8_t> first(kCodes);
  for (int c = 0; c < clear; ++c) last[c] = first[c] = static_cast<std::uint8_t>(c);
  LzwCodeReader reader(data);
  int size = first_bits;
  int next = clear + 2;
  int prev = -1;
  bool started = false;
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> string;
  for (;;) {
    const std::optional<int> code = reader.Read(size);
    if (!code || (!started && *code != clear)) return std::nullopt;
    started = true;
    if (*code == clear) {
      size = first_bits;
      next = clear + 2;
      prev = -1;
      continue;
    }
    if (*code == clear + 1) break;
    // A code may be the one entry the reader is about to make (the string
    // before and its own first pixel), but no later one.
    if (*code > next || (*code == next && (prev < 0 || next == kCodes))) return std::nullopt;
    string.clear();
    for (int c = *code == next ? prev : *code; c >= 0; c = parent[c]) string.push_back(last[c]);
    std::reverse(string.begin(), string.end());
    if (*code == next) string.push_back(first[prev]);
    if (prev >= 0 && next < kCodes) {
      parent[next] = prev;
      last[next] = string.front();
      first[next] = first[prev];
      ++next;
    }
    out.insert(out.end(), string.begin(), string.end());
    prev = *code;
    if (next == (1 << size) && size < 12) ++size;
  }
  if (!reader.EndsHere()) return std::nullopt;
  return out;
}

}  // namespace kestrin::testing
