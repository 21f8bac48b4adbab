// SPDX-License-Identifier: GPL-3.0-or-later
// Which drawing shows when. Frame numbers are times: with "hold" timing
// frame number N shows at time N / rate and a missing number holds the
// drawing before it, so 000, 002, 004 play on twos and the free numbers
// inbetweening opens play as holds of the keys until the inbetweens are
// drawn. With "skip" timing every drawing shows for one frame time and
// missing numbers are passed over. The player, the export window and the
// command line all time a run here.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "frames/frame_folder.h"

namespace kestrin::animation {

inline constexpr int kMinFps = 1;
inline constexpr int kMaxFps = 60;
inline constexpr int kDefaultFps = 12;

enum class Timing { kHold, kSkip };

// "hold" / "skip", and back (nothing for another word).
const char* TimingName(Timing timing);
std::optional<Timing> TimingNamed(const std::string& name);

// The drawings of a run in the order they show, each with the frame time
// it starts at (counted from the run's start) and how many it lasts.
class Timeline {
 public:
  struct Shot {
    FrameEntry drawing;
    long long start = 0;   // in frame times from the run's start
    long long length = 1;  // frame times, at least 1
    bool operator==(const Shot&) const = default;
  };

  Timeline() = default;
  explicit Timeline(std::vector<Shot> shots);

  const std::vector<Shot>& Shots() const { return shots_; }
  bool Empty() const { return shots_.empty(); }
  // Frame times from the first drawing to the end of the last.
  long long Length() const;
  // The shot showing at frame time t (0 <= t < Length()).
  std::size_t ShotAt(long long t) const;

 private:
  std::vector<Shot> shots_;
};

// The scene's last frame number: the last drawing's, or the frame before
// `scene_length` (a count of frame times from frame 000; 0: none) when the
// scene is set longer. A drawing past the set length lengthens the scene,
// so no drawing is ever cut off. -1 when there is neither.
long long SceneLast(const std::vector<FrameEntry>& frames, long long scene_length);

// Times the frames of a folder (all of them, in number order) between
// frame numbers `from` and `to` (-1: up to the scene's last frame,
// SceneLast). With hold timing a range that starts inside a hold starts
// with the held drawing, a range that ends inside one cuts it at `to`, and
// the last drawing holds up to the range's end: one frame time when the
// scene has no length of its own; the times before the first drawing show
// nothing and are left out. With skip timing the scene length changes
// nothing: every drawing is one frame time.
Timeline TimeRun(const std::vector<FrameEntry>& frames, long long from, long long to, Timing timing,
                 long long scene_length = 0);

// How many frame times at `fps` it takes to cover `samples` sample frames
// at `rate` a second (the last one partly).
long long FramesCovering(long long samples, int rate, int fps);

// The drawing that shows at frame number `number` of `frames` (in number
// order): the one of that number, or under hold timing the one before it.
// Null when none does.
const FrameEntry* DrawingAt(const std::vector<FrameEntry>& frames, long long number, Timing timing);

// The delay of `length` frame times starting at frame time `start`, in a
// format's unit of `units_per_second` (100 for GIF's centiseconds, 1000
// for WebP's milliseconds): each start is rounded from the true time, so
// the delays never drift however many there are.
int DelayOf(long long start, long long length, int fps, int units_per_second);

}  // namespace kestrin::animation
