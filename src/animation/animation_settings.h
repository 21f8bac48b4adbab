// SPDX-License-Identifier: GPL-3.0-or-later
// The animation's own settings, kept with its frames in a small text file
// of the frames folder (beside Kestrin.ini, never in it): rate, timing,
// range and loop, the export's transparency and scale, and the sound track. The player, the export
// window and `kestrin --export` start from it, so a folder of frames plays and exports alike
// wherever it is opened. One "key=value" a line; lines it does not know are kept when it is written
// again.
#pragma once

#include <string>
#include <vector>

#include "animation/timing.h"
#include "frames/frame_folder.h"

namespace kestrin::animation {

inline constexpr const char* kAnimationSettingsName = "Kestrin-animation.ini";

struct AnimationSettings {
  int fps = kDefaultFps;
  Timing timing = Timing::kSkip;
  long long from = 0;
  long long to = -1;  // -1: up to the last frame
  bool loop = true;
  bool transparent = false;          // the see-through colour made transparent where a format can
  int scale = 1;                     // kMinScale ... kMaxScale
  std::string sound;                 // relative to the frames folder; empty: none
  long long sound_offset = 0;        // the frame number at which the sound starts
  std::vector<std::string> unknown;  // lines of later versions, kept as they were
  bool operator==(const AnimationSettings&) const = default;
};

struct LoadedSettings {
  AnimationSettings settings;
  // Empty, or one line saying what was wrong with the file; the settings
  // then hold the defaults where the file was wrong and its values elsewhere.
  std::string problem;
};

// Reads the settings of a folder. A missing file gives the defaults and no
// problem; a damaged one (a value out of range, a line that is no setting,
// a file too long or unreadable) gives the defaults where it is damaged and
// one line about it. Never throws.
LoadedSettings LoadAnimationSettings(const std::string& directory);

// Writes the settings atomically (a failed write leaves the old file
// whole). Throws Error with the program's file messages.
void SaveAnimationSettings(const std::string& directory, const AnimationSettings& settings);

// The file's text for these settings.
std::string AnimationSettingsText(const AnimationSettings& settings);

// Whether a range's ends reach the ends of the folder's frames (all of
// them, in number order); an empty folder's range reaches both.
struct RangeReach {
  bool first = true;
  bool last = true;
};
RangeReach ReachOf(long long from, long long to, const std::vector<FrameEntry>& frames);

// Keeps a chosen range in the settings: an end that reaches the folder's
// is kept open ("from the first", "to the last"), so that frames drawn
// later beyond it are in the range.
void KeepRange(AnimationSettings& settings, long long from, long long to, RangeReach reach);

}  // namespace kestrin::animation
