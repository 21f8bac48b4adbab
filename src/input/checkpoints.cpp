// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/checkpoints.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>

namespace kestrin {

namespace {

std::uint64_t Mix(std::uint64_t key, std::uint64_t value) {
  // The 64-bit finaliser of MurmurHash3 over the running key.
  std::uint64_t h = key ^ (value + 0x9E3779B97F4A7C15ull + (key << 6) + (key >> 2));
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

}  // namespace

// Key 0 folds in only the picture's width, height and plain colour, so a checkpoint taken over a
// clear of another size or colour never matches. Each later key folds in the hash of one more
// line, so keys[k] depends on the first k lines in order. Three lines give four keys.
std::vector<std::uint64_t> ReplayCheckpoints::PrefixKeys(const std::vector<std::string>& lines,
                                                         const Raster& picture, ColorWord plain) {
  std::vector<std::uint64_t> keys;
  keys.reserve(lines.size() + 1);
  std::uint64_t key =
      Mix(Mix(static_cast<std::uint64_t>(picture.Width()), picture.Height()), plain);
  keys.push_back(key);
  const std::hash<std::string_view> hash;
  for (const std::string& line : lines) {
    key = Mix(key, hash(line));
    keys.push_back(key);
  }
  return keys;
}

// The first pixel's three bytes are compared with every other pixel of row 0, then each later row
// with row 0 byte for byte. For a 2x2 picture, row_bytes is 6: offset 3 is compared, then row 1
// with row 0.
std::optional<ColorWord> ReplayCheckpoints::PlainColour(const Raster& picture) {
  if (picture.Empty()) return std::nullopt;
  const ColorWord colour = picture.Pixel(0, 0);
  const std::uint8_t* first = picture.Row(0);
  const std::size_t row_bytes = static_cast<std::size_t>(picture.Width()) * 3;
  for (std::size_t i = 3; i < row_bytes; i += 3) {
    if (std::memcmp(first, first + i, 3) != 0) return std::nullopt;
  }
  for (int y = 1; y < picture.Height(); ++y) {
    if (std::memcmp(first, picture.Row(y), row_bytes) != 0) return std::nullopt;
  }
  return colour;
}

std::size_t ReplayCheckpoints::Restore(const std::vector<std::uint64_t>& keys, Raster& picture) {
  // Key 0 stands for no lines, so keys.size() - 1 lines are covered. Empty keys count as zero
  // lines.
  const std::size_t lines = keys.empty() ? 0 : keys.size() - 1;
  // What stands for lines that are there no longer (the log changed under
  // it) can never match again.
  std::erase_if(kept_,
                [&](const Checkpoint& c) { return c.count <= lines && c.key != keys[c.count]; });
  // kept_ is ordered by count, so scanning from the back finds the checkpoint covering the most
  // lines. Those past the end of a shorter log are skipped but kept, since their keys cannot be
  // checked against it.
  for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
    if (it->count > lines || it->bytes.size() != picture.ByteSize()) continue;
    std::memcpy(picture.Data(), it->bytes.data(), it->bytes.size());
    // The caller skips drawing this many lines.
    return it->count;
  }
  return 0;
}

void ReplayCheckpoints::Keep(std::size_t count, std::uint64_t key, const Raster& picture) {
  // This is the first checkpoint whose count is not below `count`, where the new one belongs.
  auto at = std::lower_bound(kept_.begin(), kept_.end(), count,
                             [](const Checkpoint& c, std::size_t n) { return c.count < n; });
  // The same count and key means this picture is already held.
  if (at != kept_.end() && at->count == count && at->key == key) return;
  std::vector<std::uint8_t> bytes;
  if (kept_.size() >= kMost) {
    // The one nearest its predecessor goes, so they thin out evenly and
    // the latest stay.
    std::size_t drop = 1;
    // Only indices 1 to size-2 are candidates, so the first and the latest checkpoints always
    // stay. A tie keeps the earlier index, because the comparison is strict.
    for (std::size_t i = 2; i + 1 < kept_.size(); ++i) {
      if (kept_[i].count - kept_[i - 1].count < kept_[drop].count - kept_[drop - 1].count) drop = i;
    }
    // The dropped picture's buffer is taken over, so the assign below can reuse its storage.
    bytes = std::move(kept_[drop].bytes);
    kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(drop));
    // Erasing shifted the elements, so `at` is searched for again.
    at = std::lower_bound(kept_.begin(), kept_.end(), count,
                          [](const Checkpoint& c, std::size_t n) { return c.count < n; });
  }
  bytes.assign(picture.Data(), picture.Data() + picture.ByteSize());
  // The same count with a different key means the lines changed, and the picture there is
  // replaced.
  if (at != kept_.end() && at->count == count) {
    at->key = key;
    at->bytes = std::move(bytes);
    return;
  }
  kept_.insert(at, {count, key, std::move(bytes)});
}

}  // namespace kestrin
