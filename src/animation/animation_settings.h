// SPDX-License-Identifier: GPL-3.0-or-later
// The animation's own settings, kept with its frames in a small text file
// of the frames folder (beside Kestrin.ini, never in it): rate, timing,
// range and loop, the export's transparency and scale, the sound track and the scene's length. The
// player, the export
// window and `kestrin --export` start from it, so a folder of frames plays and exports alike
// wherever it is opened. One "key=value" a line; lines it does not know are kept when it is written
// again.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "animation/timing.h"
#include "frames/frame_folder.h"

namespace kestrin::animation {

inline constexpr const char* kAnimationSettingsName = "Kestrin-animation.ini";

// A plane under the drawings (animation/planes.h): a picture file or a
// folder of numbered pictures.
struct PlaneSettings {
  std::string path;   // relative to the frames folder, or absolute; empty: none
  int opacity = 100;  // percent, 0 to 100
  bool shown = true;
  bool operator==(const PlaneSettings&) const = default;
};

// Where the reference lies: "as reference" imports write their pictures there.
inline constexpr const char* kReferenceFolder = "reference";
inline constexpr int kDefaultReferenceOpacity = 50;

struct AnimationSettings {
  int fps = kDefaultFps;
  // A folder whose file says nothing is timed as frame numbers, as an
  // exposure sheet is; one that chose skip keeps it.
  Timing timing = Timing::kHold;
  long long from = 0;
  long long to = -1;  // -1: up to the last frame
  bool loop = true;
  bool transparent = false;    // the see-through colour made transparent where a format can
  int scale = 1;               // kMinScale ... kMaxScale
  std::string sound;           // relative to the frames folder; empty: none
  long long sound_offset = 0;  // the frame number at which the sound starts
  long long scene_length = 0;  // frame times from frame 000 the scene lasts; 0: none
  PlaneSettings background;    // held under every frame
  PlaneSettings reference{kReferenceFolder, kDefaultReferenceOpacity, true};  // the window's alone
  bool export_background = false;    // exports carry the background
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

// Changes the settings as the file holds them now and writes them when
// that changed anything, so that each window writes only what it sets and
// keeps what another wrote meanwhile. Returns the settings as they stand.
// Throws Error as SaveAnimationSettings does.
AnimationSettings UpdateAnimationSettings(const std::string& directory,
                                          const std::function<void(AnimationSettings&)>& change);

// The file's text for these settings.
std::string AnimationSettingsText(const AnimationSettings& settings);

// Whether a range's ends reach the ends of the folder's frames (all of
// them, in number order); an empty folder's range reaches both.
struct RangeReach {
  bool first = true;
  bool last = true;
};
// The folder's end is the scene's last frame (SceneLast).
RangeReach ReachOf(long long from, long long to, const std::vector<FrameEntry>& frames,
                   long long scene_length = 0);

// Keeps a chosen range in the settings: an end that reaches the folder's
// is kept open ("from the first", "to the last"), so that frames drawn
// later beyond it are in the range.
void KeepRange(AnimationSettings& settings, long long from, long long to, RangeReach reach);

}  // namespace kestrin::animation
