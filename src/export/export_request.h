// SPDX-License-Identifier: GPL-3.0-or-later
// One export of a folder's frames, as the export window and
// `kestrin --export` both run it: checks the request, opens the run, writes
// the file and turns whatever stopped it into one line in English.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "animation/animation_settings.h"
#include "animation/messages.h"
#include "export/export.h"
#include "export/export_source.h"

namespace kestrin::animation {

struct FolderExport {
  std::string folder = ".";
  long long from = 0;
  long long to = kLastFrame;
  Timing timing = Timing::kHold;
  long long scene_length = 0;  // frame times from 000 the scene lasts; 0: none
  std::string output;
  ExportOptions options;
  // The sound, starting at frame number `sound_offset`; only a format
  // that carries one (the table's carries_sound) writes it.
  std::shared_ptr<const Sound> sound;
  long long sound_offset = 0;
  // "With background": the folder's background picture held under every
  // frame (no path: none). The frames then come out opaque.
  PlaneSettings background;
};

// The one request both front ends build, from the settings the export
// window's fields or the command line leave (over the folder's
// Kestrin-animation.ini): its range (to -1: up to the scene's end), timing, scene length,
// rate, loop (a format that cannot loop plays once), transparency (only
// where the output's format can keep it), scale and, when the settings say
// so, the background. No sound yet.
FolderExport MakeFolderExport(const std::string& folder, const AnimationSettings& settings,
                              const std::string& output, bool replace_existing);

// Takes the folder's own sound (its Kestrin-animation.ini's) into the
// request when the output's format carries one, as the export window
// exports; a sound that cannot be read is left out, and that line is
// returned (else ""). Reading it through stops when `cancel` says so.
std::string AddFolderSound(FolderExport& request, const SoundCancel& cancel = {});

// Puts the folder's background under the request's frames ("with
// background", `--background`); false when the folder has none set.
bool AddFolderBackground(FolderExport& request, const AnimationSettings& settings);

// The sound's sample frame at the first frame of the run's video: its
// first drawing, or with hold timing `from` when the range starts inside
// a hold.
long long SoundStartOf(const FolderRun& run, long long from, Timing timing, long long sound_offset,
                       int fps);

enum class ExportOutcome { kWritten, kCancelled, kFailed };

struct ExportResult {
  ExportOutcome outcome = ExportOutcome::kFailed;
  // One line, without the program's name: what was written, or what went
  // wrong ("no folder frames", "cannot read frame 005.bmp: ...").
  std::string message;
  // Failed because the output (or a file of a sequence) exists and
  // replacing was not asked.
  bool output_exists = false;
  // Written, but worth a word: the picture ends before the sound does, so
  // the sound is cut there.
  std::optional<Message> short_picture = std::nullopt;
};

// The line that says a video's picture (`frame_times` at `fps`, from the
// sound's sample frame `sound_start`) ends before its sound does and how
// long a scene would hold the last drawing to the sound's end (with hold
// timing); none when the sound ends with the picture or before it.
std::optional<Message> ShortPicture(const Sound& sound, long long sound_start,
                                    long long sound_offset, long long frame_times, int fps,
                                    Timing timing);

// Called once the run is known, before its first frame is read.
using ExportStarting = std::function<void(const FolderRun& run)>;

// Writes the frames `from` to `to` of `folder` to `output` (a name pattern
// for a sequence, each file named by its frame's number). Never throws:
// every failure (Error, a frame's FrameError, running out of memory) is
// the result's message, and nothing is left behind.
ExportResult ExportFolder(const FolderExport& request, const ExportProgress& progress = {},
                          const ExportStarting& starting = {});

}  // namespace kestrin::animation
