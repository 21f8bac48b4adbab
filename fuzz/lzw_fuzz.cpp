// SPDX-License-Identifier: GPL-3.0-or-later
// The GIF writer's LZW coder on pixels made from arbitrary bytes: runs,
// repeats and noise of few or many colours, long enough to fill the string
// table and keep coding with it full. Where pixels may also be written as
// the transparent index, the coder is fed through FeedChoosing (alone, or
// between plain Feed calls); it parses greedily or flexibly, and may get
// pieces without free pixels as no mask at all. What it writes must decode, with the tests'
// strict reader (tests/animation/lzw_decoder.h) and with giflib, to exactly
// the pixels fed (a free pixel to its own colour or the transparent index);
// a coder that only counts must count what the writing one writes.
#include <gif_lib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "export/gif_lzw.h"
#include "export/lzw_decoder.h"

namespace {

using kestrin::animation::LzwCoder;

// Enough to fill the string table and code on with it full for a few of the
// coder's windows at every width; more would only slow the run down.
constexpr std::size_t kMostPixels = 60'000;

// A piece of the pixels and how the coder is to take it.
struct Piece {
  std::size_t begin = 0, end = 0;
  bool choosing = false;
};

struct Pixels {
  int bits = 1;
  int transparent = 0;
  LzwCoder::Parse parse = LzwCoder::Parse::kLongest;
  bool no_mask = false;  // pieces with no free pixel are fed with no mask
  std::vector<std::uint8_t> own;
  std::vector<std::uint8_t> free;
  std::vector<Piece> pieces;
};

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  int Next() { return at_ < size_ ? data_[at_++] : 0; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

std::uint32_t XorShift(std::uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

// Appends one piece: a literal string, a repeat of what came last, noise of
// a few colours, or a run of one colour; its free pixels none, all or some.
void AddPiece(Bytes& in, Pixels& p, bool mixed) {
  const int op = in.Next();
  const int mask = (1 << p.bits) - 1;
  const std::size_t begin = p.own.size();
  switch (op & 3) {
    case 0:
      for (int n = in.Next() % 32 + 1; n > 0; --n) p.own.push_back(in.Next() & mask);
      break;
    case 1: {
      const std::size_t back = std::min<std::size_t>(in.Next() % 64 + 1, begin);
      const int times = in.Next() + 1;
      for (int t = 0; t < times && back > 0; ++t) {
        for (std::size_t i = begin - back; i < begin; ++i) p.own.push_back(p.own[i]);
      }
      break;
    }
    case 2: {
      const int colours = in.Next() % (mask + 1) + 1;
      std::uint32_t state = static_cast<std::uint32_t>(in.Next() << 8 | in.Next()) | 1;
      for (int n = (in.Next() + 1) * 64; n > 0; --n) {
        p.own.push_back(static_cast<std::uint8_t>(XorShift(state) % colours));
      }
      break;
    }
    default:
      p.own.insert(p.own.end(), (in.Next() + 1) * 16, static_cast<std::uint8_t>(in.Next() & mask));
      break;
  }
  if (p.own.size() > kMostPixels) p.own.resize(std::max(begin, kMostPixels));
  const std::size_t end = p.own.size();
  std::uint32_t state = static_cast<std::uint32_t>(op) * 2654435761u | 1;
  const int density = in.Next();
  for (std::size_t i = begin; i < end; ++i) {
    switch ((op >> 2) & 3) {
      case 0:
        p.free.push_back(0);
        break;
      case 1:
        p.free.push_back(1);
        break;
      default:
        p.free.push_back((XorShift(state) & 0xFF) < static_cast<std::uint32_t>(density));
        break;
    }
  }
  if (end > begin) p.pieces.push_back({begin, end, !mixed || (op & 16) != 0});
}

Pixels PixelsOf(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  Pixels p;
  const int head = in.Next();
  p.bits = head % 8 + 1;
  const bool choosing = (head & 8) != 0;
  const bool mixed = (head & 16) != 0;
  if ((head & 32) != 0) p.parse = LzwCoder::Parse::kLookAhead;
  p.no_mask = (head & 64) != 0;
  p.transparent = in.Next() & ((1 << p.bits) - 1);
  while (!in.Empty() && p.own.size() < kMostPixels) AddPiece(in, p, mixed);
  if (!choosing) {
    for (Piece& piece : p.pieces) piece.choosing = false;
  }
  return p;
}

void Code(const Pixels& p, LzwCoder& coder) {
  for (const Piece& piece : p.pieces) {
    if (piece.choosing) {
      const std::uint8_t* free = p.free.data() + piece.begin;
      const bool none_free = std::none_of(free, free + (piece.end - piece.begin),
                                          [](std::uint8_t f) { return f != 0; });
      coder.FeedChoosing(p.own.data() + piece.begin, p.no_mask && none_free ? nullptr : free,
                         piece.end - piece.begin, p.transparent);
    } else {
      for (std::size_t i = piece.begin; i < piece.end; ++i) coder.Feed(p.own[i]);
    }
  }
}

struct Memory {
  const std::vector<std::uint8_t>* bytes;
  std::size_t at = 0;
};

int ReadMemory(GifFileType* gif, GifByteType* into, int n) {
  auto* memory = static_cast<Memory*>(gif->UserData);
  const std::size_t count = std::min<std::size_t>(n, memory->bytes->size() - memory->at);
  std::memcpy(into, memory->bytes->data() + memory->at, count);
  memory->at += count;
  return static_cast<int>(count);
}

void PutShort(std::vector<std::uint8_t>& gif, std::size_t value) {
  gif.push_back(static_cast<std::uint8_t>(value));
  gif.push_back(static_cast<std::uint8_t>(value >> 8));
}

// The data as the one image (count x 1) of a GIF, read back by giflib.
std::optional<std::vector<std::uint8_t>> DecodeWithGiflib(const std::vector<std::uint8_t>& data,
                                                          int bits, std::size_t count) {
  std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a'};
  PutShort(gif, count);
  PutShort(gif, 1);
  gif.push_back(static_cast<std::uint8_t>(0xF0 | (bits - 1)));
  gif.push_back(0);
  gif.push_back(0);
  gif.insert(gif.end(), 3 * (std::size_t{1} << bits), 0);
  gif.push_back(0x2C);
  for (const int v : {0, 0}) PutShort(gif, v);
  PutShort(gif, count);
  PutShort(gif, 1);
  gif.push_back(0);
  gif.push_back(static_cast<std::uint8_t>(std::max(2, bits)));
  for (std::size_t at = 0; at < data.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, data.size() - at);
    gif.push_back(static_cast<std::uint8_t>(n));
    gif.insert(gif.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
               data.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  gif.push_back(0);
  gif.push_back(0x3B);
  Memory memory{&gif};
  int error = 0;
  GifFileType* file = DGifOpen(&memory, ReadMemory, &error);
  if (!file) return std::nullopt;
  std::optional<std::vector<std::uint8_t>> pixels;
  if (DGifSlurp(file) == GIF_OK && file->ImageCount == 1) {
    const GifByteType* raster = file->SavedImages[0].RasterBits;
    pixels.emplace(raster, raster + count);
  }
  DGifCloseFile(file, &error);
  return pixels;
}

bool Matches(const Pixels& p, const std::vector<std::uint8_t>& decoded) {
  if (decoded.size() != p.own.size()) return false;
  for (const Piece& piece : p.pieces) {
    for (std::size_t i = piece.begin; i < piece.end; ++i) {
      const bool see_through = piece.choosing && p.free[i] && decoded[i] == p.transparent;
      if (decoded[i] != p.own[i] && !see_through) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Pixels p = PixelsOf(data, size);
  std::vector<std::uint8_t> coded;
  LzwCoder coder(p.bits, &coded, LzwCoder::Refill::kWhenWorse, p.parse);
  LzwCoder counter(p.bits, nullptr, LzwCoder::Refill::kWhenWorse, p.parse);
  Code(p, coder);
  Code(p, counter);
  const std::size_t bits = coder.Bits();
  if (counter.Bits() != bits) std::abort();
  coder.Finish();
  // The count holds the last string and the end code, one bit short at most
  // when the last code widens the end code (with no pixels there is no last
  // string, and the count holds a code too many).
  const bool counted = p.own.empty()
                           ? coded.size() <= (bits + 7) / 8
                           : coded.size() >= (bits + 7) / 8 && coded.size() <= (bits + 8) / 8;
  if (!counted) std::abort();

  const std::optional<std::vector<std::uint8_t>> decoded =
      kestrin::testing::DecodeLzw(coded, p.bits);
  if (!decoded || !Matches(p, *decoded)) std::abort();
  constexpr std::size_t kWidest = 65535;  // a GIF image's widest
  if (!p.own.empty() && p.own.size() <= kWidest) {
    const std::optional<std::vector<std::uint8_t>> by_giflib =
        DecodeWithGiflib(coded, p.bits, p.own.size());
    if (!by_giflib || *by_giflib != *decoded) std::abort();
  }
  return 0;
}
