// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of drawing work: a bare loop doing the least that a given
// number of pixel writes and sine evaluations need, to set a renderer's
// time against in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>

#include "platform/raster.h"
#include "render/tools.h"

namespace kestrin::bench {

// `work.pixel_writes` three-byte stores marching over a raster and
// `work.sines` sines of changing angles.
inline void FloorWork(Raster& raster, const RenderWork& work) {
  std::uint8_t* const data = raster.Data();
  const std::size_t size = raster.ByteSize() - 3;
  std::size_t at = 0;
  for (std::uint64_t n = 0; n < work.pixel_writes; ++n) {
    data[at] = 0xFF;
    data[at + 1] = 0xFF;
    data[at + 2] = static_cast<std::uint8_t>(n);
    at += 3;
    if (at >= size) at = 0;
  }
  benchmark::ClobberMemory();
  double angle = 0.1;
  double sum = 0;
  for (std::uint64_t n = 0; n < work.sines; ++n) {
    sum += std::sin(std::numbers::pi * angle / 801.0);
    angle += 0.5;
  }
  benchmark::DoNotOptimize(sum);
}

}  // namespace kestrin::bench
