// SPDX-License-Identifier: GPL-3.0-or-later
#include "animation/timing.h"

#include <algorithm>
#include <iterator>

namespace kestrin::animation {

// Any value other than kHold is named "skip".
const char* TimingName(Timing timing) { return timing == Timing::kHold ? "hold" : "skip"; }

std::optional<Timing> TimingNamed(const std::string& name) {
  if (name == "hold") return Timing::kHold;
  if (name == "skip") return Timing::kSkip;
  return std::nullopt;
}

Timeline::Timeline(std::vector<Shot> shots) : shots_(std::move(shots)) {}

long long Timeline::Length() const {
  // Length is the last shot's start plus its length, since TimeRun lays shots end to end from
  // frame time 0; an empty timeline is 0 long.
  return shots_.empty() ? 0 : shots_.back().start + shots_.back().length;
}

std::size_t Timeline::ShotAt(long long t) const {
  // upper_bound finds the first shot starting after t, so the shot before it is the one showing:
  // with starts 0, 2, 4 and t = 3 it stops at index 2 and returns 1.
  const auto after = std::upper_bound(shots_.begin(), shots_.end(), t,
                                      [](long long time, const Shot& s) { return time < s.start; });
  return after == shots_.begin() ? 0 : static_cast<std::size_t>(after - shots_.begin() - 1);
}

const FrameEntry* DrawingAt(const std::vector<FrameEntry>& frames, long long number,
                            Timing timing) {
  const auto after =
      std::upper_bound(frames.begin(), frames.end(), number,
                       [](long long n, const FrameEntry& frame) { return n < frame.number; });
  if (after == frames.begin()) return nullptr;
  const FrameEntry& before = *std::prev(after);
  // Frames 0, 2, 4 and number 3: `before` is drawing 2, returned under hold timing and null under
  // skip; number 2 returns drawing 2 under either.
  return before.number == number || timing == Timing::kHold ? &before : nullptr;
}

long long SceneLast(const std::vector<FrameEntry>& frames, long long scene_length) {
  // A last drawing numbered 7 with scene_length 12 gives 11; with scene_length 0 it gives 7; no
  // drawings and length 0 give -1.
  return std::max(frames.empty() ? -1 : frames.back().number, scene_length - 1);
}

Timeline TimeRun(const std::vector<FrameEntry>& frames, long long from, long long to, Timing timing,
                 long long scene_length) {
  std::vector<Timeline::Shot> shots;
  const long long last = to < 0 ? SceneLast(frames, scene_length) : to;
  if (frames.empty() || from > last) return Timeline();
  if (timing == Timing::kSkip) {
    for (const FrameEntry& frame : FramesInRange(frames, from, last)) {
      // Under skip each drawing starts one frame time after the last, so its start is its index.
      shots.push_back({frame, static_cast<long long>(shots.size()), 1});
    }
    return Timeline(std::move(shots));
  }
  // The drawing held at `from`: the last one numbered at or below it.
  auto it = std::upper_bound(frames.begin(), frames.end(), from,
                             [](long long n, const FrameEntry& f) { return n < f.number; });
  if (it != frames.begin()) --it;
  // A `from` before the first drawing leaves `it` at that drawing and moves run_start up to it, so
  // the empty times are dropped.
  const long long run_start = std::max(from, it->number);
  for (; it != frames.end() && it->number <= last; ++it) {
    const long long begins = std::max(from, it->number);
    // The last drawing there is holds up to the range's end.
    const long long next = std::next(it) != frames.end() ? std::next(it)->number : last + 1;
    const long long ends = std::min(next, last + 1);
    shots.push_back({*it, begins - run_start, ends - begins});
  }
  return Timeline(std::move(shots));
}

long long FramesCovering(long long samples, int rate, int fps) {
  if (samples <= 0 || rate <= 0) return 0;
  // Rounds up: 1000 samples at 44100 a second and 12 fps give (12000 + 44099) / 44100 = 1 frame
  // time.
  return (samples * fps + rate - 1) / rate;
}

int DelayOf(long long start, long long length, int fps, int units_per_second) {
  // Frame time i starts at round(i * units / fps), halves rounded up.
  const auto at = [&](long long i) { return (2 * i * units_per_second + fps) / (2LL * fps); };
  return static_cast<int>(at(start + length) - at(start));
}

}  // namespace kestrin::animation
