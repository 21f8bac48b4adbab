// SPDX-License-Identifier: GPL-3.0-or-later
// BMP files as GIMP, ImageMagick and Pillow write them (made by
// tests/bmp-writers/make-corpus.sh from few-colour source pictures): each
// must read to its source picture, within the steps of its channel depth.
#include <QImage>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/bmp.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

const fs::path kFiles = fs::path(KESTRIN_SOURCE_DIR) / "tests" / "bmp-writers" / "files";

std::vector<std::string> WrittenFiles() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(kFiles)) {
    if (entry.path().extension() == ".bmp") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool Has(const std::string& name, const char* part) { return name.find(part) != std::string::npos; }

// The source a file was written from: two colours for the 1-bit and grey
// files, 24 colours for the 8-bit ones of GIMP and ImageMagick, 16 for the
// rest (those with alpha come from the same colours, all opaque).
std::string SourceOf(const std::string& name) {
  const std::string size = name.substr(name.rfind('-') + 1);
  if (Has(name, "1bit") || Has(name, "grey")) return "src2-" + size;
  if (Has(name, "gimp-8bit") || Has(name, "gimp-rle8") || Has(name, "im-8bit") ||
      Has(name, "im-rle8")) {
    return "src24-" + size;
  }
  return "src16-" + size;
}

// How far a channel may be from the source: one step of its depth.
int ToleranceOf(const std::string& name) {
  if (Has(name, "4444")) return 17;
  if (Has(name, "565") || Has(name, "555") || Has(name, "5551") || Has(name, "1555")) return 8;
  return 0;
}

class WrittenBmp : public testing::TestWithParam<std::string> {};

TEST_P(WrittenBmp, ReadsAsItsWriterMeantIt) {
  std::ifstream in(kFiles / (GetParam() + ".bmp"), std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  BmpImage image;
  ASSERT_NO_THROW(image = DecodeBmp(bytes));
  const QImage source =
      QImage(QString::fromStdString((kFiles / (SourceOf(GetParam()) + ".png")).string()))
          .convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(source.isNull());
  ASSERT_EQ(image.raster.Width(), source.width());
  ASSERT_EQ(image.raster.Height(), source.height());
  const int tolerance = ToleranceOf(GetParam());
  int wrong = 0;
  for (int y = 0; y < source.height(); ++y) {
    for (int x = 0; x < source.width(); ++x) {
      const QRgb want = source.pixel(x, y);
      const ColorWord got = image.raster.Pixel(x, y);
      const bool near = std::abs(RedOf(got) - qRed(want)) <= tolerance &&
                        std::abs(GreenOf(got) - qGreen(want)) <= tolerance &&
                        std::abs(BlueOf(got) - qBlue(want)) <= tolerance;
      if (!near && wrong++ == 0) {
        ADD_FAILURE() << "pixel (" << x << "," << y << ") is " << RedOf(got) << "," << GreenOf(got)
                      << "," << BlueOf(got) << ", expected " << qRed(want) << "," << qGreen(want)
                      << "," << qBlue(want);
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Writers, WrittenBmp, testing::ValuesIn(WrittenFiles()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace kestrin
