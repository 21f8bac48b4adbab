// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/export.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "export/writers.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/ink_share.h"
#include "platform/safe_output.h"

namespace kestrin::animation {

namespace {

// Why the output could not be written, where the system's error says it
// plainly; nothing where the bare message says enough.
const char* WriteFailureReason(int error_code) {
  switch (error_code) {
    case ENOSPC:
      return "no space left on device";
    case EDQUOT:
      return "disk quota exceeded";
    case EFBIG:
      return "file too large";
    case EROFS:
      return "read-only file system";
    case EACCES:
    case EPERM:
      return "permission denied";
    case EIO:
      return "input/output error";
    case ENAMETOOLONG:
      return "file name too long";
    case ELOOP:
      return "too many levels of symbolic links";
    default:
      return nullptr;
  }
}

}  // namespace

Raster FetchFrame(const FrameSource& frames, int index, const ExportOptions& options) {
  Raster frame = frames.frame(index);
  if (frame.Width() != frames.width || frame.Height() != frames.height) {
    EncoderFailed("frame " + std::to_string(index) + " is " + std::to_string(frame.Width()) +
                  " x " + std::to_string(frame.Height()) + ", not " + std::to_string(frames.width) +
                  " x " + std::to_string(frames.height));
  }
  // A pixel half the background would be a ring of it round every line.
  if (options.transparent && !frame.Empty()) {
    SnapEdgesToKey(frame, frame.Pixel(0, frame.Height() - 1));
  }
  const int scale = options.scale;
  if (scale <= 1) return frame;
  Raster scaled = ScaledUp(frame, scale);
  if (frames.reuse) frames.reuse(std::move(frame));
  return scaled;
}

namespace {

std::unique_ptr<AnimationWriter> MakeWriter(ExportFormat format, const WriterTarget& target) {
  return InfoOf(format).make_writer(target);
}

// Writes the frames into a safe output (which clears what a killed export
// left beside it) and commits it; false when cancelled.
bool WriteAnimation(ExportFormat format, const FrameSource& frames, const std::string& out_path,
                    const ExportOptions& options, const ExportProgress& progress,
                    WriteFaults* faults) {
  // An export is whole or not there: it never rewrites a file in place.
  SafeOutput output({out_path, out_path},
                    {.replace = options.replace_existing, .may_rewrite_in_place = false}, faults);
  const WriterTarget target{&output, frames.width * options.scale, frames.height * options.scale,
                            options};
  const std::unique_ptr<AnimationWriter> writer = MakeWriter(format, target);
  const auto keep_going = [&](int done) { return !progress || progress(done, frames.count); };
  // The survey reads frames without writing any: progress stays at 0, but a
  // cancel is heard.
  const auto reuse = [&](Raster&& spent) {
    if (frames.reuse && !spent.Empty()) frames.reuse(std::move(spent));
  };
  for (int i = 0; i < frames.count && writer->WantsSurvey(); ++i) {
    Raster frame = FetchFrame(frames, i, options);
    writer->Survey(frame);
    reuse(std::move(frame));
    if (!keep_going(0)) return false;
  }
  long long start = 0;
  for (int i = 0; i < frames.count; ++i) {
    const auto at = static_cast<std::size_t>(i);
    const long long length = at < frames.lengths.size() ? std::max(1LL, frames.lengths[at]) : 1;
    writer->Add(FetchFrame(frames, i, options), start, length);
    reuse(writer->TakeSpent());
    start += length;
    if (!keep_going(i + 1)) return false;
  }
  writer->Finish();
  output.Commit();
  return true;
}

}  // namespace

void RaiseOutputError(const OutputError& e, const std::string& shown) {
  if (e.GetStage() == OutputError::Stage::kExists) throw OutputExists(shown);
  std::string message = FormatMessage(kCannotWriteOutput, shown);
  if (const char* reason = WriteFailureReason(e.ErrorCode())) message.append(": ").append(reason);
  throw Error(message);
}

int FrameDelay(int index, int fps, int units_per_second) {
  return DelayOf(index, 1, fps, units_per_second);
}

void EncoderFailed(const std::string& what) { throw Error(FormatMessage(kEncoderFailed, what)); }

bool ExportAnimation(const FrameSource& frames, const std::string& out_path,
                     const ExportOptions& options, const ExportProgress& progress,
                     WriteFaults* faults) {
  const std::optional<ExportFormat> format = ExportFormatFor(out_path);
  if (!format) throw Error(UnknownFormatMessage(out_path));
  if (options.fps < kMinFps || options.fps > kMaxFps) throw Error(kBadFps);
  if (frames.count <= 0 || !frames.frame) throw Error(kNoFramesToExport);
  if (options.scale < kMinScale || options.scale > kMaxScale) throw Error(kBadScale);
  if (options.transparent && !SeeThroughProblem(*format).empty()) {
    throw Error(SeeThroughProblem(*format));
  }
  if (frames.width <= 0 || frames.height <= 0) EncoderFailed("the frames have no size");
  // Unscaled first, so that the scaled size cannot overflow.
  for (const int scale : {1, options.scale}) {
    const std::string too_large =
        FrameSizeProblem(*format, frames.width * scale, frames.height * scale);
    if (!too_large.empty()) throw Error("the frames are " + too_large);
  }
  if (InfoOf(*format).sequence) {
    return WriteSequence(*format, frames, out_path, options, progress, faults);
  }
  struct stat st {};
  // Replacing a folder would fail only once everything is encoded.
  if (stat(out_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    throw Error(FormatMessage(kOutputIsFolder, out_path));
  }
  if (!options.replace_existing && lstat(out_path.c_str(), &st) == 0) {
    throw OutputExists(out_path);
  }

  try {
    return WriteAnimation(*format, frames, out_path, options, progress, faults);
  } catch (const OutputError& e) {
    RaiseOutputError(e, out_path);
  }
}

}  // namespace kestrin::animation
