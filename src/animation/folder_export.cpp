// SPDX-License-Identifier: GPL-3.0-or-later
#include "animation/folder_export.h"

#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <new>

#include "animation/animation_settings.h"
#include "animation/messages.h"
#include "animation/sequence.h"
#include "platform/errors.h"

namespace kestrin::animation {

namespace {

// Every failure is reported as a result, not thrown.
ExportResult Failed(std::string message) { return {ExportOutcome::kFailed, std::move(message)}; }

// The checks go from cheapest to dearest: the format by name, the output path, then the folder and
// its first frame, all before `starting` is told and before any frame is encoded.
ExportResult Run(const FolderExport& request, const ExportProgress& progress,
                 const ExportStarting& starting) {
  const std::optional<ExportFormat> format = ExportFormatFor(request.output);
  if (!format) return Failed(UnknownFormatMessage(request.output));
  struct stat st {};
  // Before the frames are even looked at: no frame can make this right.
  if (stat(request.output.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    return Failed(FormatMessage(kOutputIsFolder, request.output));
  }
  // May throw Error or FrameError; ExportFolder turns these into results.
  const FolderRun run = OpenFolderRun(request.folder, request.from, request.to, request.timing);
  // Said here, with the frame's name, rather than by the driver's check.
  const std::string too_large = FrameSizeProblem(*format, run.width, run.height);
  // Names the first frame, whose size the whole run takes.
  if (!too_large.empty()) return Failed("frame " + run.frames.front().name + " is " + too_large);
  if (starting) starting(run);
  ExportOptions options = request.options;
  // A sound is attached only when the format can carry one; a GIF or WebP export ignores
  // request.sound.
  if (request.sound && CarriesSound(*format)) {
    options.sound = request.sound;
    options.sound_start =
        SoundStartOf(run, request.from, request.timing, request.sound_offset, options.fps);
  }
  // False means the progress callback asked to stop; nothing is written then.
  if (!ExportAnimation(SourceOf(run), request.output, options, progress)) {
    return {ExportOutcome::kCancelled, "cancelled; nothing was written"};
  }
  return {ExportOutcome::kWritten, "wrote " + request.output};
}

}  // namespace

// Leaves the request unchanged and returns "" when the output has no known format or one without
// sound; otherwise returns the sound loader's problem, or "".
std::string AddFolderSound(FolderExport& request) {
  const std::optional<ExportFormat> format = ExportFormatFor(request.output);
  if (!format || !CarriesSound(*format)) return "";
  const AnimationSettings settings = LoadAnimationSettings(request.folder).settings;
  FolderSound loaded = LoadFolderSound(request.folder, settings.sound, true);
  request.sound = std::move(loaded.sound);
  request.sound_offset = settings.sound_offset;
  return loaded.problem;
}

// Only MP4 carries sound.
bool CarriesSound(ExportFormat format) { return format == ExportFormat::kMp4; }

// The sound starts at the first frame of the run, or at `from` for an empty run; under
// Timing::kHold the start is never earlier than `from`: from 10 with a first frame of 8 gives 10,
// under any other timing 8.
long long SoundStartOf(const FolderRun& run, long long from, Timing timing, long long sound_offset,
                       int fps) {
  long long first = run.frames.empty() ? from : run.frames.front().number;
  if (timing == Timing::kHold) first = std::max(first, from);
  return SampleAtFrame(first, sound_offset, fps);
}

// Never throws for the errors handled below; the narrower kinds are caught first so their messages
// keep the frame's name or the lack of memory.
ExportResult ExportFolder(const FolderExport& request, const ExportProgress& progress,
                          const ExportStarting& starting) {
  try {
    return Run(request, progress, starting);
  } catch (const FrameRefused& e) {
    return Failed(e.Reason());
  } catch (const FrameError& e) {
    if (e.Reason() == kOutOfMemory) return Failed("not enough memory to read frame " + e.Name());
    return Failed("cannot read frame " + e.Name() + ": " + InEnglish(e.Reason()));
  } catch (const Error& e) {
    return Failed(InEnglish(e.what()));
  } catch (const std::bad_alloc&) {
    return Failed("not enough memory for the export");
  } catch (const std::exception& e) {
    return Failed(std::string("the export failed: ") + e.what());
  }
}

}  // namespace kestrin::animation
