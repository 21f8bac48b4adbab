// SPDX-License-Identifier: GPL-3.0-or-later
// A sequence of files, one a frame, written all or none. Every file is
// written through its own safe output and left uncommitted, its hidden
// temporary file locked, until the last frame is done: a cancel, a failure
// or a kill before that leaves none of the sequence's names behind (the
// temporary files go with their outputs, or with the next writer's sweep).
// Only then are they put in place one by one; should one of those fail, the
// files already put there are removed again. Every name is checked before
// the first frame is read, so an existing file stops the export at once.
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "animation/name_pattern.h"
#include "animation/writers.h"
#include "platform/errors.h"

namespace kestrin::animation {

namespace {

// Descriptors kept free for everything else the process opens meanwhile
// (the frame being read, the folder, the window's own).
constexpr rlim_t kSpareDescriptors = 64;

std::vector<std::string> NamesOf(int count, const std::vector<long long>& numbers,
                                 const NamePattern& pattern) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    const auto at = static_cast<std::size_t>(i);
    names.push_back(NameFor(pattern, at < numbers.size() ? numbers[at] : i));
  }
  return names;
}

void CheckTargets(const NamePattern& pattern, const std::vector<std::string>& names, bool replace) {
  CheckFolderOf(pattern);
  struct stat st {};
  for (const std::string& name : names) {
    if (stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      throw Error(FormatMessage(kOutputIsFolder, name));
    }
    if (!replace && lstat(name.c_str(), &st) == 0) throw OutputExists(name);
  }
}

rlim_t OpenDescriptors() {
  rlim_t count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count;
}

// Each file of the sequence holds a descriptor until the end: the soft
// limit (1024 by default) is raised towards the hard one where needed.
void MakeRoomForFiles(int count, const std::string& pattern) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const rlim_t needed = OpenDescriptors() + static_cast<rlim_t>(count) + kSpareDescriptors;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needed) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? needed : std::min(needed, limit.rlim_max);
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needed) {
    throw Error(pattern + ": " + std::to_string(count) +
                " files are more than the system lets the program hold open at once (" +
                std::to_string(limit.rlim_cur) + ")");
  }
}

struct PendingFile {
  std::string name;
  std::unique_ptr<SafeOutput> output;
};

void WriteOne(ExportFormat format, const FrameSource& frames, int index,
              const ExportOptions& options, PendingFile& file, WriteFaults* faults) {
  try {
    file.output = std::make_unique<SafeOutput>(
        FileTarget{file.name, file.name},
        SafeOutput::Options{.replace = options.replace_existing, .may_rewrite_in_place = false},
        faults);
    const WriterTarget target{file.output.get(), frames.width * options.scale,
                              frames.height * options.scale, options};
    const std::unique_ptr<AnimationWriter> writer = InfoOf(format).make_writer(target);
    writer->Add(FetchFrame(frames, index, options.scale), 0, 1);
    writer->Finish();
    Raster spent = writer->TakeSpent();
    if (frames.reuse && !spent.Empty()) frames.reuse(std::move(spent));
  } catch (const OutputError& e) {
    RaiseOutputError(e, file.name);
  }
}

void CommitAll(std::vector<PendingFile>& files) {
  std::size_t done = 0;
  try {
    for (; done < files.size(); ++done) files[done].output->Commit();
  } catch (const OutputError& e) {
    for (std::size_t i = 0; i < done; ++i) unlink(files[i].name.c_str());
    RaiseOutputError(e, files[done].name);
  }
}

}  // namespace

void CheckSequenceTargets(const std::string& pattern, const std::vector<long long>& numbers,
                          bool replace) {
  const NamePattern parsed = ParseNamePattern(pattern);
  CheckTargets(parsed, NamesOf(static_cast<int>(numbers.size()), numbers, parsed), replace);
}

bool WriteSequence(ExportFormat format, const FrameSource& frames, const std::string& pattern,
                   const ExportOptions& options, const ExportProgress& progress,
                   WriteFaults* faults) {
  const NamePattern parsed = ParseNamePattern(pattern);
  const std::vector<std::string> names = NamesOf(frames.count, frames.numbers, parsed);
  CheckTargets(parsed, names, options.replace_existing);
  std::vector<PendingFile> files(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) files[i].name = names[i];
  MakeRoomForFiles(frames.count, pattern);
  for (int i = 0; i < frames.count; ++i) {
    WriteOne(format, frames, i, options, files[static_cast<std::size_t>(i)], faults);
    if (progress && !progress(i + 1, frames.count)) return false;
  }
  CommitAll(files);
  return true;
}

}  // namespace kestrin::animation
