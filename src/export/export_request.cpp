// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/export_request.h"

#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <new>

#include "animation/animation_settings.h"
#include "animation/frame_steps.h"
#include "animation/messages.h"
#include "animation/planes.h"
#include "export/name_pattern.h"
#include "platform/errors.h"

namespace kestrin::animation {

namespace {

// The run's frames over the background, each laid for its see-through
// colour (a layer kept for the last one met).
FrameSource OverBackground(FrameSource source, const FolderExport& request) {
  // With no background path the source is returned untouched, so no plane store is opened and
  // frames pass through as read.
  if (request.background.path.empty()) return source;
  // State the frame function keeps between calls: the folder's planes, settings holding only the
  // background, the layer last built, and whether any layer has been built yet.
  struct Planes {
    PlaneStore store;
    AnimationSettings settings;
    UnderLayer under;
    bool laid = false;
  };
  // Held by a shared pointer so that every copy of the returned frame function shares one store
  // and one cached layer.
  auto planes = std::make_shared<Planes>(Planes{PlaneStore(request.folder), {}, {}, false});
  planes->settings.background = request.background;
  const int width = source.width;
  const int height = source.height;
  source.frame = [inner = std::move(source.frame), planes, width, height](int index) {
    Raster frame = inner(index);
    const std::uint32_t key = SeeThroughColour(frame);
    // The layer is rebuilt only on the first frame or when the see-through colour changes: frames
    // 0 to 4 with colour A and frame 5 with B build it at 0 and 5, and a return to A at 6 builds
    // it again.
    if (!planes->laid || planes->under.background != key) {
      planes->under = BackgroundUnder(planes->store, planes->settings, key, width, height);
      planes->laid = true;
      // An empty layer is only an error when the store reports a problem; an empty layer without
      // one is composed as it is.
      if (planes->under.Empty() && !planes->store.Problem().empty()) {
        throw Error("cannot read the background " + planes->store.Problem());
      }
    }
    ComposeOver(frame, planes->under);
    return frame;
  };
  return source;
}

ExportResult Failed(std::string message) { return {ExportOutcome::kFailed, std::move(message)}; }

// "walk.gif", or a sequence's "12 files, png/000.png to png/011.png".
std::string WrittenNames(ExportFormat format, const std::string& output, const FolderRun& run) {
  // A single file is named by the output as given.
  if (!InfoOf(format).sequence) return output;
  const NamePattern pattern = ParseNamePattern(output);
  // The first and last frames' own numbers name the files, so a run numbered 12 to 30 shows those
  // names whatever the count; this reads front() and back() without checking that the run has
  // frames.
  const std::string first = NameFor(pattern, run.frames.front().number);
  if (run.frames.size() == 1) return "1 file, " + first;
  return std::to_string(run.frames.size()) + " files, " + first + " to " +
         NameFor(pattern, run.frames.back().number);
}

// Checks run cheapest first and return Failed directly; the helpers it calls throw instead, and
// ExportFolder turns those into results.
ExportResult Run(const FolderExport& request, const ExportProgress& progress,
                 const ExportStarting& starting) {
  const std::optional<ExportFormat> format = ExportFormatFor(request.output);
  if (!format) return Failed(UnknownFormatMessage(request.output));
  struct stat st {};
  // Before the frames are even looked at: no frame can make this right.
  if (stat(request.output.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    return Failed(FormatMessage(kOutputIsFolder, request.output));
  }
  const ExportOptions& wanted = request.options;
  if (wanted.scale < kMinScale || wanted.scale > kMaxScale) return Failed(kBadScale);
  if (wanted.transparent && !SeeThroughProblem(*format).empty()) {
    return Failed(SeeThroughProblem(*format));
  }
  // For a sequence, the pattern's folder is checked before any frame is opened.
  if (InfoOf(*format).sequence) CheckFolderOf(ParseNamePattern(request.output));
  const FolderRun run =
      OpenFolderRun(request.folder, request.from, request.to, request.timing, request.scene_length);
  // Said here, with the frame's name, rather than by the driver's check.
  const std::string too_large =
      FrameSizeProblem(*format, run.width * wanted.scale, run.height * wanted.scale);
  // The first frame's name stands for all of them, since every frame shares the run's size; with
  // scale 3 this reads "frame X scaled by 3 is ...".
  if (!too_large.empty()) {
    return Failed("frame " + run.frames.front().name +
                  (wanted.scale > 1 ? " scaled by " + std::to_string(wanted.scale) : "") + " is " +
                  too_large);
  }
  // Every name is known now: one taken is said before anything else is.
  if (InfoOf(*format).sequence) {
    // Every frame's own number, so the check sees exactly the names the sequence will write.
    std::vector<long long> numbers;
    for (const FrameEntry& frame : run.frames) numbers.push_back(frame.number);
    CheckSequenceTargets(request.output, numbers, wanted.replace_existing);
  }
  // Called only after every check has passed and before any frame is written.
  if (starting) starting(run);
  ExportOptions options = request.options;
  std::optional<Message> short_picture;
  // Without sound, or for a format that carries none, the options keep the request's own sound
  // fields.
  if (request.sound && InfoOf(*format).carries_sound) {
    options.sound = request.sound;
    options.sound_start =
        SoundStartOf(run, request.from, request.timing, request.sound_offset, options.fps);
    // Held drawings count once per frame time they show, so this is the picture's true length.
    long long frame_times = 0;
    for (const long long length : run.lengths) frame_times += length;
    short_picture = ShortPicture(*request.sound, options.sound_start, request.sound_offset,
                                 frame_times, options.fps, request.timing);
  }
  // A false return means the progress callback cancelled, and ExportAnimation has left nothing
  // behind.
  if (!ExportAnimation(OverBackground(SourceOf(run), request), request.output, options, progress)) {
    return {ExportOutcome::kCancelled, "cancelled; nothing was written"};
  }
  ExportResult written{ExportOutcome::kWritten,
                       "wrote " + WrittenNames(*format, request.output, run)};
  written.short_picture = std::move(short_picture);
  return written;
}

}  // namespace

FolderExport MakeFolderExport(const std::string& folder, const AnimationSettings& settings,
                              const std::string& output, bool replace_existing) {
  FolderExport request;
  request.folder = folder;
  request.from = settings.from;
  // A negative end means up to the last frame.
  request.to = settings.to < 0 ? kLastFrame : settings.to;
  request.timing = settings.timing;
  request.scene_length = settings.scene_length;
  request.output = output;
  const std::optional<ExportFormat> format = ExportFormatFor(output);
  ExportOptions& options = request.options;
  options.fps = settings.fps;
  // For a format that does not loop, loop is set whatever the settings say; an unknown extension
  // keeps the setting.
  options.loop = settings.loop || (format && !InfoOf(*format).loops);
  // Transparency is kept only for a format that can show it, so the export does not refuse it
  // later.
  options.transparent = settings.transparent && format && InfoOf(*format).see_through;
  options.scale = settings.scale;
  options.replace_existing = replace_existing;
  // Added last because it clears the transparency set just above.
  if (settings.export_background) AddFolderBackground(request, settings);
  return request;
}

bool AddFolderBackground(FolderExport& request, const AnimationSettings& settings) {
  // No background named: the request is left as it was.
  if (settings.background.path.empty()) return false;
  request.background = settings.background;
  // Asked for, it shows even while the window hides it.
  request.background.shown = true;
  // A background lies wherever the frame is see-through.
  request.options.transparent = false;
  return true;
}

std::string AddFolderSound(FolderExport& request, const SoundCancel& cancel) {
  const std::optional<ExportFormat> format = ExportFormatFor(request.output);
  // "" means nothing to report, and the request keeps no sound for a format that cannot carry one.
  if (!format || !InfoOf(*format).carries_sound) return "";
  // The sound and its offset come from the folder's saved settings, not from the request.
  const AnimationSettings settings = LoadAnimationSettings(request.folder).settings;
  FolderSound loaded = LoadFolderSound(request.folder, settings.sound, 0, cancel);
  request.sound = std::move(loaded.sound);
  request.sound_offset = settings.sound_offset;
  // The sound is taken even when a problem is reported; the problem's English text goes back to
  // the caller.
  return loaded.problem ? loaded.problem->InEnglish() : "";
}

long long SoundStartOf(const FolderRun& run, long long from, Timing timing, long long sound_offset,
                       int fps) {
  // An empty run falls back to `from`; under hold timing the start is never before `from`.
  long long first = run.frames.empty() ? from : run.frames.front().number;
  if (timing == Timing::kHold) first = std::max(first, from);
  return SampleAtFrame(first, sound_offset, fps);
}

std::optional<Message> ShortPicture(const Sound& sound, long long sound_start,
                                    long long sound_offset, long long frame_times, int fps,
                                    Timing timing) {
  const long long picture = SampleAtFrame(frame_times, 0, fps);
  const long long heard = sound.Length() - std::max(sound_start, 0LL);
  // A sound no longer than the picture needs no message.
  if (heard <= picture) return std::nullopt;
  const auto seconds = [](long long samples) {
    // Hundredths, rounded: "1.08".
    const long long cs = (samples * 100 + kSoundRate / 2) / kSoundRate;
    const std::string tail = std::to_string(cs % 100);
    return std::to_string(cs / 100) + "." + (tail.size() < 2 ? "0" : "") + tail;
  };
  // The scene length that covers the whole sound, counted from the frame where it starts.
  const long long scene = sound_offset + FramesCovering(sound.Length(), kSoundRate, fps);
  const char* text =
      timing == Timing::kSkip
          ? KESTRIN_TEXT("kestrin::Export",
                         "The picture (%1 s) is shorter than the sound (%2 s): the sound is cut "
                         "where the picture ends. Hold timing and a scene length of %3 frames "
                         "(the sheet's \"As long as the sound\") hold the last drawing to its "
                         "end.")
          : KESTRIN_TEXT("kestrin::Export",
                         "The picture (%1 s) is shorter than the sound (%2 s): the sound is cut "
                         "where the picture ends. A scene length of %3 frames (the sheet's \"As "
                         "long as the sound\") holds the last drawing to its end.");
  return Message{
      "kestrin::Export", text, {seconds(picture), seconds(heard), std::to_string(scene)}};
}

ExportResult ExportFolder(const FolderExport& request, const ExportProgress& progress,
                          const ExportStarting& starting) {
  // OutputExists is caught before Error, which it derives from; output_exists lets the caller tell
  // this failure apart.
  try {
    return Run(request, progress, starting);
  } catch (const OutputExists& e) {
    ExportResult result = Failed(InEnglish(e.what()));
    result.output_exists = true;
    return result;
  } catch (const FrameRefused& e) {
    return Failed(e.Reason());
  } catch (const FrameError& e) {
    // Running out of memory is named plainly, without the reason's text.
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
