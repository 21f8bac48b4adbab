// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/stroke_log.h"

#include "platform/text.h"

namespace kestrin {

namespace {

using V = PressValues;
using S = StrokeParams;
// Each pen entry pairs a press value with the stroke parameter it becomes, and the order is the
// log line's field order. Eraser and dot entries leave the stroke pointer null.
constexpr ToolField kPenFields[] = {{&V::edge, &S::edge},   {&V::dim, &S::dim},
                                    {&V::width, &S::width}, {&V::wave, &S::wave},
                                    {&V::bend, &S::bend},   {&V::turn, &S::turn}};
constexpr ToolField kEraseFields[] = {{&V::eraser_size}};
constexpr ToolField kDotFields[] = {{&V::edge}, {&V::numbers}, {&V::area}, {&V::dot_size}};

}  // namespace

// The span views a static table. For an unknown tool it is empty, so the line carries only state,
// tool, x and y.
std::span<const ToolField> ToolFields(int tool) {
  switch (tool) {
    case kToolPen:
      return kPenFields;
    case kToolErase:
      return kEraseFields;
    case kToolDot:
      return kDotFields;
    default:
      return {};
  }
}

void ActOnLeftPress(PenLine& line, Canvas& surface, Random& random, const PressValues& v,
                    bool draw) {
  // In state 0 a press only sets the anchor and arms the line, whether or not `draw` is set.
  if (line.LineState == 0) {
    line.Anchor = {v.x, v.y};
    line.LineState = 1;
    return;
  }
  // Any state other than 0 or 1 leaves everything unchanged.
  if (line.LineState != 1) return;
  // A skipped pen press still moves the anchor, so the first drawn stroke after a checkpoint
  // starts where the full replay would.
  if (!draw) {
    if (v.tool == kToolPen) {
      line.PreviousAnchor = line.Anchor;
      line.Anchor = {v.x, v.y};
    }
    return;
  }
  switch (v.tool) {
    case kToolPen: {
      // Each stroke runs from the previous anchor to the press, which becomes the new anchor, so
      // successive pen presses chain into one path.
      line.PreviousAnchor = line.Anchor;
      line.Anchor = {v.x, v.y};
      StrokeParams p;
      p.x0 = line.PreviousAnchor.x;
      p.y0 = line.PreviousAnchor.y;
      p.x1 = line.Anchor.x;
      p.y1 = line.Anchor.y;
      for (const ToolField& field : kPenFields) p.*field.stroke = v.*field.value;
      DrawStroke(surface, random, p);
      break;
    }
    case kToolErase:
      DrawDisc(surface, v.x, v.y, v.eraser_size, -1, -1);
      break;
    case kToolDot:
      SprayDots(surface, random, v.x, v.y, v.edge, v.numbers, v.area, v.dot_size);
      break;
    default:
      break;
  }
}

std::string LogField(long long n) { return IntToStr(n) + ","; }

// An eraser press in state 1 at (10, 20) with size 5 gives "1,1,10,20,5".
std::string FormatLogLine(std::int32_t line_state, const PressValues& v) {
  std::string text = LogField(line_state) + LogField(v.tool) + LogField(v.x) + LogField(v.y);
  // The last field has no "," after it.
  const std::span<const ToolField> fields = ToolFields(v.tool);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const int value = v.*fields[i].value;
    text += i + 1 < fields.size() ? LogField(value) : IntToStr(value);
  }
  return text;
}

namespace {

// Takes the field before the first "," of `rest` and leaves what follows.
int NextField(std::string& rest) {
  // The text after the first "," becomes the new `rest`, and the text before it is converted.
  SplitResult split = SplitFirst(rest, ",");
  rest = std::move(split.after);
  return StrToInt(split.before);
}

}  // namespace

namespace {

// One line of the log, drawn or (without `draw`) only carried.
void ReplayLine(const std::string& text, PenLine& line, Canvas& surface, Random& random,
                PressValues& carried, DrawingScratch& drawing, bool draw) {
  // Drawing lines never read or change `carried` or `line`.
  if (IsDrawingLine(text)) {
    if (draw) DrawDrawingLine(text, surface, drawing);
    return;
  }
  std::string rest = text;
  // Fields are read in FormatLogLine's order. Values of other tools keep what earlier lines set.
  line.LineState = NextField(rest);
  carried.tool = NextField(rest);
  carried.x = NextField(rest);
  carried.y = NextField(rest);
  const std::span<const ToolField> fields = ToolFields(carried.tool);
  for (std::size_t f = 0; f < fields.size(); ++f) {
    // The last field has no comma after it, so it is the whole of the rest.
    carried.*fields[f].value = f + 1 < fields.size() ? NextField(rest) : StrToInt(rest);
  }
  ActOnLeftPress(line, surface, random, carried, draw);
}

}  // namespace

void ReplayLog(const std::vector<std::string>& lines, PenLine& line, Canvas& surface,
               Random& random, PressValues& carried, ReplayScratch& scratch) {
  // Values start at zero on every replay, so the same log always reaches the same state.
  carried = PressValues{};
  const std::size_t count = lines.size();
  // Checkpoints stand for lines drawn over a plain clear.
  std::optional<ColorWord> plain;
  std::vector<std::uint64_t> keys;
  std::size_t start = 0;
  // Checkpoints are used only over a raster of one colour. Otherwise every line is drawn.
  if (surface.HasRaster()) plain = ReplayCheckpoints::PlainColour(surface.Picture());
  if (plain) {
    Raster& picture = surface.Picture();
    keys = ReplayCheckpoints::PrefixKeys(lines, picture, *plain);
    // The lines the restored picture covers still run with draw off, rebuilding the line state and
    // carried values without drawing or drawing random values.
    start = scratch.checkpoints.Restore(keys, picture);
    // The restore replaced every pixel, so the whole picture is touched.
    if (start > 0) surface.Touch({0, 0, picture.Width(), picture.Height()});
  }
  // The seed is compared with this starting value, so once any line moves it, no later checkpoint
  // is kept in this replay.
  const std::uint32_t seed = random.Seed();
  for (std::size_t i = 0; i < count; ++i) {
    ReplayLine(lines[i], line, surface, random, carried, scratch.drawing, i >= start);
    const std::size_t done = i + 1;
    // Up to here nothing drew a random value while the seed stands still.
    if (plain && done > start && random.Seed() == seed &&
        (done % ReplayCheckpoints::kSpacing == 0 || done == count)) {
      // With 70 lines from start 0 and an unmoved seed, checkpoints are kept at 32, 64 and 70.
      scratch.checkpoints.Keep(done, keys[done], surface.Picture());
    }
  }
}

void ReplayLog(const std::vector<std::string>& lines, PenLine& line, Canvas& surface,
               Random& random, PressValues& carried) {
  // The scratch is new on each call, so there are no checkpoints and every line is drawn.
  ReplayScratch scratch;
  carried = PressValues{};
  for (const std::string& text : lines) {
    ReplayLine(text, line, surface, random, carried, scratch.drawing, true);
  }
}

}  // namespace kestrin
