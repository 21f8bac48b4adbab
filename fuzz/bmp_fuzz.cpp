// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a BMP file: the reader must read them or refuse them
// with one of its two messages, never anything else; whatever it reads must
// write back in its own layout and read again to the very same pixels. The
// round trip is left out for pictures above about a million pixels: it takes
// seconds there and would starve the run of inputs, and the writer does the
// same per pixel at every size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/bmp.h"
#include "platform/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  kestrin::BmpImage image;
  try {
    image = kestrin::DecodeBmp(bytes);
  } catch (const kestrin::Error& e) {
    const std::string message = e.what();
    if (message != kestrin::kBmpInvalid && message != kestrin::kStreamReadError) std::abort();
    return 0;
  }
  constexpr long long kRoundTripMaxPixels = 1 << 20;
  if (static_cast<long long>(image.raster.Width()) * image.raster.Height() > kRoundTripMaxPixels) {
    return 0;
  }
  // Every layout holds the colours read from it exactly: palette entries,
  // and mask channels that scale back to the same step.
  const kestrin::BmpImage again =
      kestrin::DecodeBmp(kestrin::EncodeBmp(image.raster, image.layout));
  if (!(again.raster == image.raster)) std::abort();
  kestrin::BmpLayout expected = image.layout;
  if (expected.info_header_size == 12) expected.info_header_size = 40;
  if (!(again.layout == expected)) std::abort();
  return 0;
}
