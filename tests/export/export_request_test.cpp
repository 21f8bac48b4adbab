// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "export/export_request.h"
#include "export/formats.h"

namespace kestrin::animation {
namespace {

// The settings are built once and only `to` changes from case to case. Each case checks that
// MakeFolderExport carries the folder, output, start, timing, fps and scale through unchanged, and
// that passing true as its last argument gives replace_existing true. A `to` of -1 in the settings
// comes back as kLastFrame, and 9 stays 9.
TEST(ExportRequestTest, TheSettingsAndTheOutputMakeOneRequest) {
  AnimationSettings settings;
  settings.fps = 24;
  settings.timing = Timing::kHold;
  settings.from = 3;
  settings.loop = false;
  settings.transparent = true;
  settings.scale = 2;
  const struct {
    const char* output;
    long long to;  // in the settings
    long long request_to;
    bool loop;  // a format that cannot loop plays once whatever the settings say
    bool transparent;
  } cases[] = {{"a.gif", -1, kLastFrame, false, true},
               {"a.webp", 9, 9, false, true},
               {"a.mp4", 9, 9, true, false},
               {"png/%03d.png", -1, kLastFrame, true, true}};
  // The settings ask for no loop, and .gif and .webp keep that false, while .mp4 and the .png
  // sequence expect loop true. Transparency, asked for, stays on except for .mp4.
  for (const auto& c : cases) {
    settings.to = c.to;
    const FolderExport request = MakeFolderExport("frames", settings, c.output, true);
    EXPECT_EQ(request.folder, "frames");
    EXPECT_EQ(request.output, c.output);
    EXPECT_EQ(request.from, 3);
    EXPECT_EQ(request.to, c.request_to) << c.output;
    EXPECT_EQ(request.timing, Timing::kHold);
    EXPECT_EQ(request.options.fps, 24);
    EXPECT_EQ(request.options.loop, c.loop) << c.output;
    EXPECT_EQ(request.options.transparent, c.transparent) << c.output;
    EXPECT_EQ(request.options.scale, 2);
    EXPECT_TRUE(request.options.replace_existing);
    EXPECT_FALSE(request.sound);
  }
}

TEST(ExportRequestTest, TheTableSaysWhichFormatsCarrySound) {
  // ExtensionsWith joins the extensions of the table rows whose flag is set, with the separator
  // given or, when none is given, with commas. The order of .gif, .webp, .png follows the table's
  // rows.
  EXPECT_EQ(ExtensionsWith(&ExportFormatInfo::carries_sound, " and "), ".mp4");
  EXPECT_EQ(ExtensionsWith(&ExportFormatInfo::see_through), ".gif, .webp, .png");
  EXPECT_EQ(ExtensionsWith(&ExportFormatInfo::loops, " or "), ".gif or .webp");
}

}  // namespace
}  // namespace kestrin::animation
