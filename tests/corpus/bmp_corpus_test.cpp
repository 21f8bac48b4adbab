// SPDX-License-Identifier: GPL-3.0-or-later
// The BMP codec against the shared corpus of good, questionable and bad
// files: good ones must give the pixels of their reference pictures, bad ones
// must be refused with one of the codec's two messages.
#include <QImage>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/bmp.h"
#include "platform/errors.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

const fs::path kSuite = KESTRIN_BMPSUITE;

// Files drawn from the same picture as another file's reference.
const std::map<std::string, std::string> kSharedReference = {
    {"pal1wb", "pal1"},          {"pal4rle", "pal4"},
    {"pal8-0", "pal8"},          {"pal8os2", "pal8"},
    {"pal8rle", "pal8"},         {"pal8topdown", "pal8"},
    {"pal8v4", "pal8"},          {"pal8v5", "pal8"},
    {"pal8offs", "pal8"},        {"pal8os2-hs", "pal8"},
    {"pal8os2-sz", "pal8"},      {"pal8os2sp", "pal8"},
    {"pal8oversizepal", "pal8"}, {"rgb16bfdef", "rgb16"},
    {"rgb16faketrns", "rgb16"},  {"rgb16-565pal", "rgb16-565"},
    {"rgb24pal", "rgb24"},       {"rgb24largepal", "rgb24"},
    {"rgb24lprof", "rgb24"},     {"rgb24prof", "rgb24"},
    {"rgb32", "rgb24"},          {"rgb32bfdef", "rgb24"},
    {"rgb32-111110", "rgb24"},   {"rgb32-xbgr", "rgb24"},
    {"rgb32fakealpha", "rgb24"}, {"rgb32h52", "rgb24"},
    {"rgba32-1", "rgba32"},      {"rgba32-2", "rgba32"},
    {"rgba32abf", "rgba32"},     {"rgba32h56", "rgba32"},
};

// Channels wider than 8 bits scale down to within one step of the 8-bit
// picture they were made from.
const std::map<std::string, int> kTolerance = {{"rgb32-111110", 1}};

// Questionable files we refuse: other headers (OS/2 2.x), other compressions
// (Huffman, RLE24, JPEG, PNG) and 64-bit pixels. Every other one must read.
const std::set<std::string> kRefusedQuestionable = {
    "pal1huffmsb", "pal8os2v2", "pal8os2v2-16", "pal8os2v2-sz",
    "rgb24jpeg",   "rgb24png",  "rgb24rle24",   "rgba64",
};

std::vector<std::string> ListBmps(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(kSuite / folder, error)) {
    if (entry.path().extension() == ".bmp") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  // One empty name stands for a missing corpus, so the suite shows a skip.
  if (names.empty()) names.push_back("");
  return names;
}

std::string TestName(const testing::TestParamInfo<std::string>& info) {
  std::string name = info.param.empty() ? "corpus_missing" : info.param;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

std::vector<std::uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Where the raster differs from the picture by more than the tolerance, or ""
// when it does not; pixels the picture leaves fully transparent are skipped.
std::string Difference(const Raster& raster, const QImage& picture, int tolerance) {
  const QImage expected = picture.convertToFormat(QImage::Format_ARGB32);
  if (raster.Width() != expected.width() || raster.Height() != expected.height()) {
    return "size " + std::to_string(raster.Width()) + "x" + std::to_string(raster.Height()) +
           ", expected " + std::to_string(expected.width()) + "x" +
           std::to_string(expected.height());
  }
  for (int y = 0; y < raster.Height(); ++y) {
    for (int x = 0; x < raster.Width(); ++x) {
      const QRgb want = expected.pixel(x, y);
      if (qAlpha(want) == 0) continue;
      const ColorWord got = raster.Pixel(x, y);
      if (std::abs(RedOf(got) - qRed(want)) > tolerance ||
          std::abs(GreenOf(got) - qGreen(want)) > tolerance ||
          std::abs(BlueOf(got) - qBlue(want)) > tolerance) {
        return "pixel (" + std::to_string(x) + "," + std::to_string(y) + ") is " +
               std::to_string(RedOf(got)) + "," + std::to_string(GreenOf(got)) + "," +
               std::to_string(BlueOf(got)) + ", expected " + std::to_string(qRed(want)) + "," +
               std::to_string(qGreen(want)) + "," + std::to_string(qBlue(want));
      }
    }
  }
  return "";
}

int ToleranceFor(const std::string& name) {
  const auto found = kTolerance.find(name);
  return found == kTolerance.end() ? 0 : found->second;
}

// The reference picture of a file: its own (with undefined RLE pixels as
// colour 0 of the palette, as we read them) or one it shares. Null if none.
QImage Reference(const std::string& name) {
  const fs::path refs = kSuite / "ref";
  std::vector<fs::path> candidates = {refs / (name + "-0.png"), refs / (name + ".png")};
  const auto shared = kSharedReference.find(name);
  if (shared != kSharedReference.end()) candidates.push_back(refs / (shared->second + ".png"));
  for (const auto& path : candidates) {
    if (fs::exists(path)) return QImage(QString::fromStdString(path.string()));
  }
  return QImage();
}

// Saving in the layout read and reading back changes nothing.
void ExpectRoundTrip(const BmpImage& image) {
  const BmpImage again = DecodeBmp(EncodeBmp(image.raster, image.layout));
  EXPECT_TRUE(again.raster == image.raster);
  BmpLayout expected = image.layout;
  if (expected.info_header_size == 12) expected.info_header_size = 40;
  EXPECT_EQ(again.layout, expected);
}

void ExpectCleanRefusal(const std::vector<std::uint8_t>& bytes) {
  try {
    DecodeBmp(bytes);
    ADD_FAILURE() << "read without complaint";
  } catch (const Error& e) {
    const std::string message = e.what();
    EXPECT_TRUE(message == kBmpInvalid || message == kStreamReadError) << message;
  }
}

class GoodBmp : public testing::TestWithParam<std::string> {};

TEST_P(GoodBmp, ReadsReferencePixelsAndWritesBackAlike) {
  if (GetParam().empty()) GTEST_SKIP() << "BMP corpus not found at " << kSuite;
  BmpImage image;
  ASSERT_NO_THROW(image = DecodeBmp(ReadFile(kSuite / "g" / (GetParam() + ".bmp"))));
  // Without a reference picture Qt's own reading of the file stands in.
  QImage reference = Reference(GetParam());
  if (reference.isNull()) {
    reference = QImage(QString::fromStdString((kSuite / "g" / (GetParam() + ".bmp")).string()));
  }
  ASSERT_FALSE(reference.isNull());
  EXPECT_EQ(Difference(image.raster, reference, ToleranceFor(GetParam())), "");
  ExpectRoundTrip(image);
}

INSTANTIATE_TEST_SUITE_P(Corpus, GoodBmp, testing::ValuesIn(ListBmps("g")), TestName);

class QuestionableBmp : public testing::TestWithParam<std::string> {};

TEST_P(QuestionableBmp, ReadsSensiblyOrIsRefused) {
  if (GetParam().empty()) GTEST_SKIP() << "BMP corpus not found at " << kSuite;
  const auto bytes = ReadFile(kSuite / "q" / (GetParam() + ".bmp"));
  if (kRefusedQuestionable.count(GetParam()) != 0) {
    ExpectCleanRefusal(bytes);
    return;
  }
  BmpImage image;
  ASSERT_NO_THROW(image = DecodeBmp(bytes));
  EXPECT_EQ(image.raster.Width(), 127);
  EXPECT_EQ(image.raster.Height(), 64);
  const QImage reference = Reference(GetParam());
  if (!reference.isNull()) {
    EXPECT_EQ(Difference(image.raster, reference, ToleranceFor(GetParam())), "");
  }
  ExpectRoundTrip(image);
}

INSTANTIATE_TEST_SUITE_P(Corpus, QuestionableBmp, testing::ValuesIn(ListBmps("q")), TestName);

// Bad files whose only fault is an RLE run built to overrun its row or the
// picture: the run is cut at the row end, or the picture ends where it would
// leave the last row, so they show a clipped picture instead of a message
// (their damage starts early, so little of it resembles anything). Every
// other bad file is refused.
const std::set<std::string> kShownClipped = {"badrle", "badrlebis", "badrle4", "badrle4bis"};

class BadBmp : public testing::TestWithParam<std::string> {};

TEST_P(BadBmp, IsRefusedOrShownClipped) {
  if (GetParam().empty()) GTEST_SKIP() << "BMP corpus not found at " << kSuite;
  const auto bytes = ReadFile(kSuite / "b" / (GetParam() + ".bmp"));
  if (kShownClipped.count(GetParam()) == 0) {
    ExpectCleanRefusal(bytes);
    return;
  }
  BmpImage image;
  ASSERT_NO_THROW(image = DecodeBmp(bytes));
  EXPECT_EQ(image.raster.Width(), 127);
  EXPECT_EQ(image.raster.Height(), 64);
  ExpectRoundTrip(image);
}

INSTANTIATE_TEST_SUITE_P(Corpus, BadBmp, testing::ValuesIn(ListBmps("b")), TestName);

}  // namespace
}  // namespace kestrin
