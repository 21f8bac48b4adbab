// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/export_source.h"

#include <memory>
#include <new>

#include "frames/frames.h"
#include "platform/bmp.h"
#include "platform/errors.h"

namespace kestrin::animation {

namespace {

std::string NoFramesMessage(const std::string& directory, const std::vector<FrameEntry>& all,
                            long long from, long long to) {
  const std::string shown = ShownFolder(directory);
  if (all.empty()) return "no frames in " + shown;
  const auto number = [](long long n) { return PadNumber(n, 3); };
  const std::string range = from == to ? "frame " + number(from)
                            : to == kLastFrame
                                ? "frames from " + number(from) + " on"
                                : "frames from " + number(from) + " to " + number(to);
  const std::string has = all.size() == 1
                              ? "only " + number(all.front().number)
                              : number(all.front().number) + " to " + number(all.back().number);
  return "no " + range + " in " + shown + " (it has " + has + ")";
}

// The size a frame's header declares, refused beyond what an export takes;
// only the header is read. (A frame file may change while an export runs,
// so each is checked again before it is decoded.)
BmpSize CheckedFrameSize(const std::string& directory, const std::string& name) {
  const BmpSize size = ReadFrameSize(directory, name);
  const std::string too_large = ExportSizeProblem(size.width, size.height);
  if (!too_large.empty()) throw FrameRefused(name, "frame " + name + " is " + too_large);
  return size;
}

// What reading one frame after another keeps: the file's bytes and the
// decoded picture, whose storage serves the next frame of the same size.
struct RunReader {
  std::vector<std::uint8_t> file_bytes;
  Raster picture;
};

Raster ReadRunFrame(const FolderRun& run, const std::string& name, RunReader& reader) {
  CheckedFrameSize(run.directory, name);
  try {
    ReadFrameFileInto(run.directory, name, reader.file_bytes, reader.picture);
    return FitToSize(std::move(reader.picture), run.width, run.height);
  } catch (const std::bad_alloc&) {
    throw FrameError(name, kOutOfMemory);
  }
}

}  // namespace

FolderRun OpenFolderRun(const std::string& directory, long long from, long long to, Timing timing,
                        long long scene_length) {
  // The listing takes a folder it cannot open as an empty one; an export
  // says what is wrong instead.
  CheckFrameFolder(directory);
  const std::vector<FrameEntry> all = ListFrames(directory);
  FolderRun run;
  run.directory = directory;
  const Timeline timeline = TimeRun(all, from, to == kLastFrame ? -1 : to, timing, scene_length);
  for (const Timeline::Shot& shot : timeline.Shots()) {
    run.frames.push_back(shot.drawing);
    run.lengths.push_back(shot.length);
  }
  if (run.frames.empty()) throw Error(NoFramesMessage(directory, all, from, to));
  // Every header is read now (a few hundred bytes each), so that a frame
  // too large is refused before anything is encoded.
  const BmpSize first = CheckedFrameSize(directory, run.frames.front().name);
  for (std::size_t i = 1; i < run.frames.size(); ++i)
    CheckedFrameSize(directory, run.frames[i].name);
  run.width = first.width;
  run.height = first.height;
  return run;
}

FrameSource SourceOf(const FolderRun& run) {
  FrameSource source;
  source.count = static_cast<int>(run.frames.size());
  source.width = run.width;
  source.height = run.height;
  source.lengths = run.lengths;
  for (const FrameEntry& frame : run.frames) source.numbers.push_back(frame.number);
  auto reader = std::make_shared<RunReader>();
  source.frame = [run, reader](int index) {
    return ReadRunFrame(run, run.frames.at(static_cast<std::size_t>(index)).name, *reader);
  };
  source.reuse = [reader](Raster&& spent) {
    if (reader->picture.ByteSize() < spent.ByteSize()) reader->picture = std::move(spent);
  };
  return source;
}

}  // namespace kestrin::animation
