// SPDX-License-Identifier: GPL-3.0-or-later
#include "animation/animation_settings.h"

#include <functional>

#include "animation/frame_steps.h"
#include "frames/frames.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text.h"

namespace kestrin::animation {

namespace {

// A settings file is a few hundred bytes; anything much longer is no
// settings file of ours.
constexpr std::size_t kMaxBytes = 64 * 1024;

// Takes only plain digits, so a sign, a space or an empty value is refused. At most 12 digits
// keeps n below 10^12, so it cannot overflow long long. For example, "007" gives 7, and "-1" gives
// false. The value is written only on success, so a refused value leaves the target as it was.
bool ParseWhole(const std::string& text, long long low, long long high, long long& value) {
  if (text.empty() || text.size() > 12) return false;
  long long n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n < low || n > high) return false;
  value = n;
  return true;
}

// Each key: how to read its value (false: the value is wrong) and write it.
struct Key {
  const char* name;
  // Reads into the settings it is given and returns false on a bad value; it may change them
  // before refusing, which ReadLine's copy makes harmless.
  std::function<bool(const std::string&, AnimationSettings&)> read;
  std::function<std::string(const AnimationSettings&)> write;
  // Left out of the file while it says what the default says (the planes:
  // a folder that never had one keeps the file it had).
  std::function<bool(const AnimationSettings&)> left_out = {};
};

// A default-constructed set of settings, the standard that the left_out tests compare against.
const AnimationSettings kDefaults;

using PlaneOf = PlaneSettings AnimationSettings::*;

// The whole plane is compared, meaning path, opacity and shown together. If any one of them
// differs from the default, all three of its keys are written.
bool PlaneLeftOut(const AnimationSettings& s, PlaneOf plane) {
  return s.*plane == kDefaults.*plane;
}

Key PathKey(const char* name, PlaneOf plane) {
  return {name,
          [plane](const std::string& v, AnimationSettings& s) {
            (s.*plane).path = v;
            return true;
          },
          [plane](const AnimationSettings& s) { return (s.*plane).path; },
          [plane](const AnimationSettings& s) { return PlaneLeftOut(s, plane); }};
}

Key OpacityKey(const char* name, PlaneOf plane) {
  return {name,
          [plane](const std::string& v, AnimationSettings& s) {
            long long opacity = 0;
            if (!ParseWhole(v, 0, 100, opacity)) return false;
            (s.*plane).opacity = static_cast<int>(opacity);
            return true;
          },
          [plane](const AnimationSettings& s) { return std::to_string((s.*plane).opacity); },
          [plane](const AnimationSettings& s) { return PlaneLeftOut(s, plane); }};
}

Key ShownKey(const char* name, PlaneOf plane) {
  return {
      name,
      [plane](const std::string& v, AnimationSettings& s) {
        (s.*plane).shown = v == "yes";
        // Shown is set before the value is checked, so "maybe" stores false and then refuses;
        // ReadLine throws that copy away.
        return v == "yes" || v == "no";
      },
      [plane](const AnimationSettings& s) { return std::string((s.*plane).shown ? "yes" : "no"); },
      [plane](const AnimationSettings& s) { return PlaneLeftOut(s, plane); }};
}

// Built once, on the first call; the order of this list is the order of the keys in a written
// file.
const std::vector<Key>& Keys() {
  static const std::vector<Key> keys = {
      {"rate",
       [](const std::string& v, AnimationSettings& s) {
         long long fps = 0;
         if (!ParseWhole(v, kMinFps, kMaxFps, fps)) return false;
         s.fps = static_cast<int>(fps);
         return true;
       },
       [](const AnimationSettings& s) { return std::to_string(s.fps); }},
      {"timing",
       [](const std::string& v, AnimationSettings& s) {
         const auto timing = TimingNamed(v);
         if (timing) s.timing = *timing;
         return timing.has_value();
       },
       [](const AnimationSettings& s) { return std::string(TimingName(s.timing)); }},
      {"from",
       [](const std::string& v, AnimationSettings& s) {
         return ParseWhole(v, 0, kHighestFrameNumber, s.from);
       },
       [](const AnimationSettings& s) { return std::to_string(s.from); }},
      {"to",
       [](const std::string& v, AnimationSettings& s) {
         // "last" maps to -1, the same open end that a default "to" has.
         if (v == "last") {
           s.to = -1;
           return true;
         }
         return ParseWhole(v, 0, kHighestFrameNumber, s.to);
       },
       [](const AnimationSettings& s) { return s.to < 0 ? "last" : std::to_string(s.to); }},
      {"loop",
       [](const std::string& v, AnimationSettings& s) {
         s.loop = v == "yes";
         return v == "yes" || v == "no";
       },
       [](const AnimationSettings& s) { return std::string(s.loop ? "yes" : "no"); }},
      {"transparent",
       [](const std::string& v, AnimationSettings& s) {
         s.transparent = v == "yes";
         return v == "yes" || v == "no";
       },
       [](const AnimationSettings& s) { return std::string(s.transparent ? "yes" : "no"); }},
      {"scale",
       [](const std::string& v, AnimationSettings& s) {
         long long scale = 0;
         if (!ParseWhole(v, kMinScale, kMaxScale, scale)) return false;
         s.scale = static_cast<int>(scale);
         return true;
       },
       [](const AnimationSettings& s) { return std::to_string(s.scale); }},
      {"sound",
       [](const std::string& v, AnimationSettings& s) {
         s.sound = v;
         return true;
       },
       [](const AnimationSettings& s) { return s.sound; }},
      {"sound_offset",
       [](const std::string& v, AnimationSettings& s) {
         return ParseWhole(v, 0, kHighestFrameNumber, s.sound_offset);
       },
       [](const AnimationSettings& s) { return std::to_string(s.sound_offset); }},
      {"scene_length",
       [](const std::string& v, AnimationSettings& s) {
         if (v == "none") {
           s.scene_length = 0;
           return true;
         }
         // A scene of 0 frames is spelled "none", so a stored number starts at 1; the upper bound
         // allows one more than the highest frame number, as a length counted from frame 000.
         return ParseWhole(v, 1, kHighestFrameNumber + 1, s.scene_length);
       },
       [](const AnimationSettings& s) {
         return s.scene_length > 0 ? std::to_string(s.scene_length) : "none";
       }},
      PathKey("background", &AnimationSettings::background),
      OpacityKey("background_opacity", &AnimationSettings::background),
      ShownKey("background_shown", &AnimationSettings::background),
      PathKey("reference", &AnimationSettings::reference),
      OpacityKey("reference_opacity", &AnimationSettings::reference),
      ShownKey("reference_shown", &AnimationSettings::reference),
      {"export_background",
       [](const std::string& v, AnimationSettings& s) {
         s.export_background = v == "yes";
         return v == "yes" || v == "no";
       },
       [](const AnimationSettings& s) { return std::string(s.export_background ? "yes" : "no"); },
       [](const AnimationSettings& s) { return !s.export_background; }},
  };
  return keys;
}

// Reads one line into the settings; false when it is damaged.
bool ReadLine(const std::string& line, AnimationSettings& settings) {
  // Blank lines and comments are accepted but not kept, so they disappear the next time the file
  // is written.
  if (line.empty() || line[0] == '#') return true;
  const std::size_t equals = line.find('=');
  // A line with no '=' or with an empty name is counted as damaged, not as an unknown setting.
  if (equals == std::string::npos || equals == 0) return false;
  const std::string name = line.substr(0, equals);
  for (const Key& key : Keys()) {
    if (name != key.name) continue;
    // The key reads into a copy, so a refused value leaves the setting as it was, which is the
    // default or an earlier line's value. If a key appears twice and both are valid, the later
    // line wins.
    AnimationSettings tried = settings;
    if (!key.read(line.substr(equals + 1), tried)) return false;
    settings = std::move(tried);
    return true;
  }
  // A later version's setting: kept for it.
  settings.unknown.push_back(line);
  return true;
}

}  // namespace

LoadedSettings LoadAnimationSettings(const std::string& directory) {
  LoadedSettings loaded;
  // ReadTextLines hands each line to ReadLine in file order, so settings are filled one line after
  // another.
  const TextLines read =
      ReadTextLines(PathIn(directory, kAnimationSettingsName), kAnimationSettingsName, kMaxBytes,
                    [&](std::string& line) { return ReadLine(line, loaded.settings); });
  switch (read.outcome) {
    case TextLines::Outcome::kAbsent:
      break;
    case TextLines::Outcome::kUnreadable:
      loaded.problem = read.unreadable;
      break;
    case TextLines::Outcome::kTooLong:
      loaded.problem = std::string(kAnimationSettingsName) + " is too long to be a settings file";
      break;
    case TextLines::Outcome::kRead:
      // Only the first refused line is named, however many were refused.
      if (!read.first_refused.empty()) {
        loaded.problem = std::string(kAnimationSettingsName) + ": " + read.first_refused +
                         " is no setting; the default is used for it";
      }
      break;
  }
  return loaded;
}

// Every key is written in the order of Keys(). Only the plane keys and export_background can be
// left out. Unknown lines come last, in the order they were read.
std::string AnimationSettingsText(const AnimationSettings& settings) {
  std::string text = "# Kestrin: how the frames of this folder play and export\n";
  for (const Key& key : Keys()) {
    if (key.left_out && key.left_out(settings)) continue;
    text += std::string(key.name) + "=" + key.write(settings) + "\n";
  }
  for (const std::string& line : settings.unknown) text += line + "\n";
  return text;
}

void SaveAnimationSettings(const std::string& directory, const AnimationSettings& settings) {
  const std::string text = AnimationSettingsText(settings);
  WriteFileSafely(PathIn(directory, kAnimationSettingsName), kAnimationSettingsName,
                  std::vector<std::uint8_t>(text.begin(), text.end()));
}

AnimationSettings UpdateAnimationSettings(const std::string& directory,
                                          const std::function<void(AnimationSettings&)>& change) {
  // The file is read again on every call, so the change is applied to what is on disk now, not to
  // an earlier copy.
  const LoadedSettings loaded = LoadAnimationSettings(directory);
  AnimationSettings settings = loaded.settings;
  change(settings);
  // Nothing is written when the change leaves the settings equal. In that case a damaged file
  // stays as it was, including its refused lines.
  if (settings != loaded.settings) SaveAnimationSettings(directory, settings);
  return settings;
}

RangeReach ReachOf(long long from, long long to, const std::vector<FrameEntry>& frames,
                   long long scene_length) {
  // An empty folder yields the default RangeReach, in which both ends reach.
  if (frames.empty()) return {};
  // For example, frames 3 to 12 with from=3 and to=10 give first=true (3 ≤ 3) and last=false (10 <
  // 12).
  return {from <= frames.front().number, to >= SceneLast(frames, scene_length)};
}

void KeepRange(AnimationSettings& settings, long long from, long long to, RangeReach reach) {
  // Following that example, the stored range becomes from=0 and to=10, so frames later drawn
  // before 3 fall inside it.
  settings.from = reach.first ? 0 : from;
  settings.to = reach.last ? -1 : to;
}

}  // namespace kestrin::animation
