// SPDX-License-Identifier: GPL-3.0-or-later
// Speed of saving and loading a 640 x 480 24-bit frame: our codec against
// Qt's BMP handler and stb_image, with a plain copy of the pixel bytes as the
// floor. In memory, and through a file on disk.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <benchmark/benchmark.h>

#include "platform/bmp.h"

namespace {

using kestrin::Raster;

// Times saving and loading one 640 x 480 frame with the kestrin codec, Qt's BMP handler and
// stb_image, each measured against a plain byte copy, first in memory and then through a file in
// the temp directory. The frame, its encoded file, a QImage copy and packed RGB rows are each
// built once on first use by the Shared* helpers, so building them stays out of every timed loop.
// Every benchmark reports throughput as the raster's byte size per iteration through SetBytes, so
// all rates share one unit. The file benchmarks create their file before or inside the loop and
// remove it after.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// A frame with strokes of many colours, so no reader can take shortcuts.
Raster Frame() {
  Raster raster(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // The three channels change along different directions, so neighbouring pixels differ; at x
      // = 1, y = 2 the arguments are 9, 3 and 5.
      raster.SetPixel(x, y, kestrin::RgbWord(x * 7 + y, (x ^ y) & 0xFF, y * 3 - x));
    }
  }
  return raster;
}

const Raster& SharedFrame() {
  // Built on the first call only, and never destroyed, so later calls and calls made during exit
  // see the same frame.
  static const Raster* frame = new Raster(Frame());
  return *frame;
}

const std::vector<std::uint8_t>& SharedFile() {
  // These encoded bytes feed every decode and file-read benchmark, and the raw file floor writes
  // them unchanged.
  static const auto* file =
      new std::vector<std::uint8_t>(kestrin::EncodeBmp(SharedFrame(), kestrin::DefaultBmpLayout()));
  return *file;
}

QImage SharedQImage() {
  const Raster& frame = SharedFrame();
  // The raster's rows are read as blue-green-red bytes with the raster's own stride; copy() gives
  // the QImage pixels it owns, so it no longer points into the shared frame.
  return QImage(frame.Data(), frame.Width(), frame.Height(), frame.Stride(), QImage::Format_BGR888)
      .copy();
}

// stb works on packed RGB rows.
const std::vector<std::uint8_t>& SharedRgb() {
  static const auto* rgb = [] {
    // Packed means no row padding: 640 * 480 * 3 = 921600 bytes, top row first, red then green
    // then blue.
    auto* bytes = new std::vector<std::uint8_t>(std::size_t{kWidth} * kHeight * 3);
    const Raster& frame = SharedFrame();
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const kestrin::ColorWord c = frame.Pixel(x, y);
        // For example, pixel (2, 1) starts at byte (640 * 1 + 2) * 3 = 1926.
        std::uint8_t* p = bytes->data() + (std::size_t{kWidth} * y + x) * 3;
        p[0] = static_cast<std::uint8_t>(kestrin::RedOf(c));
        p[1] = static_cast<std::uint8_t>(kestrin::GreenOf(c));
        p[2] = static_cast<std::uint8_t>(kestrin::BlueOf(c));
      }
    }
    return bytes;
  }();
  return *rgb;
}

std::string TempPath(const char* name) {
  // For example, "raw.bmp" becomes kestrin_bench_raw.bmp in the system temp directory.
  return (std::filesystem::temp_directory_path() / (std::string("kestrin_bench_") + name)).string();
}

void WriteWhole(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // Mode "wb" truncates the file, so each call rewrites it whole.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

std::vector<std::uint8_t> ReadWhole(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  std::fseek(f, 0, SEEK_END);
  // The file's length in bytes is found by seeking to its end and asking for the position.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::ftell(f)));
  std::fseek(f, 0, SEEK_SET);
  // After a short read the result is empty, so a decoder gets no bytes at all rather than a
  // partial file.
  if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
  std::fclose(f);
  return bytes;
}

void SetBytes(benchmark::State& state) {
  // The raster's byte size is counted even when the timed work handles the encoded file, so every
  // benchmark reports in the same unit.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(SharedFrame().ByteSize()));
}

// ---------------------------------------------------------------------------
// In memory.

void BM_Memcpy(benchmark::State& state) {
  const Raster& frame = SharedFrame();
  std::vector<std::uint8_t> copy(frame.ByteSize());
  for (auto _ : state) {
    std::memcpy(copy.data(), frame.Data(), frame.ByteSize());
    benchmark::DoNotOptimize(copy.data());
    // These two calls keep the compiler from dropping the copy as unused.
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}
BENCHMARK(BM_Memcpy);

void BM_EncodeKestrin(benchmark::State& state) {
  const Raster& frame = SharedFrame();
  for (auto _ : state) {
    auto file = kestrin::EncodeBmp(frame, kestrin::DefaultBmpLayout());
    benchmark::DoNotOptimize(file.data());
  }
  SetBytes(state);
}
BENCHMARK(BM_EncodeKestrin);

void BM_EncodeQt(benchmark::State& state) {
  const QImage image = SharedQImage();
  for (auto _ : state) {
    // A new buffer is made in each iteration, so the time includes growing the output as well as
    // encoding.
    QByteArray file;
    QBuffer buffer(&file);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    benchmark::DoNotOptimize(file.data());
  }
  SetBytes(state);
}
BENCHMARK(BM_EncodeQt);

// stb's write callback: it appends each chunk stb hands over to the vector passed as context.
void AppendToVector(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

void BM_EncodeStb(benchmark::State& state) {
  const auto& rgb = SharedRgb();
  for (auto _ : state) {
    std::vector<std::uint8_t> file;
    // The file grows chunk by chunk through AppendToVector, from three-channel rows.
    stbi_write_bmp_to_func(AppendToVector, &file, kWidth, kHeight, 3, rgb.data());
    benchmark::DoNotOptimize(file.data());
  }
  SetBytes(state);
}
BENCHMARK(BM_EncodeStb);

void BM_DecodeKestrin(benchmark::State& state) {
  const auto& file = SharedFile();
  for (auto _ : state) {
    auto image = kestrin::DecodeBmp(file);
    benchmark::DoNotOptimize(image.raster.Data());
  }
  SetBytes(state);
}
BENCHMARK(BM_DecodeKestrin);

void BM_DecodeQt(benchmark::State& state) {
  const auto& file = SharedFile();
  for (auto _ : state) {
    QImage image;
    image.loadFromData(file.data(), static_cast<int>(file.size()), "BMP");
    benchmark::DoNotOptimize(image.constBits());
  }
  SetBytes(state);
}
BENCHMARK(BM_DecodeQt);

void BM_DecodeStb(benchmark::State& state) {
  const auto& file = SharedFile();
  for (auto _ : state) {
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width,
                                            &height, &channels, 3);
    benchmark::DoNotOptimize(pixels);
    // Freeing inside the loop keeps memory from piling up, and it counts freeing as part of a
    // decode.
    stbi_image_free(pixels);
  }
  SetBytes(state);
}
BENCHMARK(BM_DecodeStb);

// ---------------------------------------------------------------------------
// Through a file. The floor writes and reads the finished bytes.

void BM_WriteFileRaw(benchmark::State& state) {
  const std::string path = TempPath("raw.bmp");
  const auto& file = SharedFile();
  // This is the floor for writing: only file output is timed, with no encoding.
  for (auto _ : state) WriteWhole(path, file);
  std::filesystem::remove(path);
  SetBytes(state);
}
BENCHMARK(BM_WriteFileRaw);

void BM_WriteFileKestrin(benchmark::State& state) {
  const std::string path = TempPath("ours.bmp");
  const Raster& frame = SharedFrame();
  // Encoding and writing are timed together in each iteration.
  for (auto _ : state) WriteWhole(path, kestrin::EncodeBmp(frame, kestrin::DefaultBmpLayout()));
  std::filesystem::remove(path);
  SetBytes(state);
}
BENCHMARK(BM_WriteFileKestrin);

void BM_WriteFileQt(benchmark::State& state) {
  const QString path = QString::fromStdString(TempPath("qt.bmp"));
  const QImage image = SharedQImage();
  for (auto _ : state) image.save(path, "BMP");
  std::filesystem::remove(path.toStdString());
  SetBytes(state);
}
BENCHMARK(BM_WriteFileQt);

void BM_WriteFileStb(benchmark::State& state) {
  const std::string path = TempPath("stb.bmp");
  const auto& rgb = SharedRgb();
  for (auto _ : state) stbi_write_bmp(path.c_str(), kWidth, kHeight, 3, rgb.data());
  std::filesystem::remove(path);
  SetBytes(state);
}
BENCHMARK(BM_WriteFileStb);

void BM_ReadFileRaw(benchmark::State& state) {
  const std::string path = TempPath("read.bmp");
  // The file is written once before the loop, so only reading is timed. Each read benchmark writes
  // and removes read.bmp itself, so none depends on another's file.
  WriteWhole(path, SharedFile());
  for (auto _ : state) {
    auto bytes = ReadWhole(path);
    benchmark::DoNotOptimize(bytes.data());
  }
  std::filesystem::remove(path);
  SetBytes(state);
}
BENCHMARK(BM_ReadFileRaw);

void BM_ReadFileKestrin(benchmark::State& state) {
  const std::string path = TempPath("read.bmp");
  WriteWhole(path, SharedFile());
  for (auto _ : state) {
    // Reading and decoding are timed together in each iteration.
    auto image = kestrin::DecodeBmp(ReadWhole(path));
    benchmark::DoNotOptimize(image.raster.Data());
  }
  std::filesystem::remove(path);
  SetBytes(state);
}
BENCHMARK(BM_ReadFileKestrin);

void BM_ReadFileQt(benchmark::State& state) {
  const std::string path = TempPath("read.bmp");
  WriteWhole(path, SharedFile());
  const QString qpath = QString::fromStdString(path);
  for (auto _ : state) {
    // The constructor loads the file from its path.
    QImage image(qpath, "BMP");
    benchmark::DoNotOptimize(image.constBits());
  }
  std::filesystem::remove(path);
  SetBytes(state);
}
BENCHMARK(BM_ReadFileQt);

void BM_ReadFileStb(benchmark::State& state) {
  const std::string path = TempPath("read.bmp");
  WriteWhole(path, SharedFile());
  for (auto _ : state) {
    int width = 0;
    int height = 0;
    int channels = 0;
    // Asking for 3 channels returns packed RGB however the file stores its pixels.
    stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &channels, 3);
    benchmark::DoNotOptimize(pixels);
    stbi_image_free(pixels);
  }
  std::filesystem::remove(path);
  SetBytes(state);
}
BENCHMARK(BM_ReadFileStb);

}  // namespace

// This defines main, which runs every benchmark registered above.
BENCHMARK_MAIN();
