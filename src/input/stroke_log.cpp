// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/stroke_log.h"

#include "platform/text.h"
#include "render/tools.h"

namespace kestrin {

void ActOnLeftPress(PenLine& line, Canvas& surface, Random& random, const PressValues& v) {
  if (line.LineState == 0) {
    line.Anchor = {v.x, v.y};
    line.LineState = 1;
    return;
  }
  if (line.LineState != 1) return;
  switch (v.tool) {
    case kPen: {
      line.PreviousAnchor = line.Anchor;
      line.Anchor = {v.x, v.y};
      StrokeParams p;
      p.x0 = line.PreviousAnchor.x;
      p.y0 = line.PreviousAnchor.y;
      p.x1 = line.Anchor.x;
      p.y1 = line.Anchor.y;
      p.edge = v.edge;
      p.dim = v.dim;
      p.width = v.width;
      p.wave = v.wave;
      p.bend = v.bend;
      p.turn = v.turn;
      DrawStroke(surface, random, p);
      break;
    }
    case kErase:
      DrawDisc(surface, v.x, v.y, v.eraser_size, -1, -1);
      break;
    case kDot:
      SprayDots(surface, random, v.x, v.y, v.edge, v.numbers, v.area, v.dot_size);
      break;
    default:
      break;
  }
}

std::string LogField(long long n) { return IntToStr(n) + ","; }

std::string FormatLogLine(std::int32_t line_state, const PressValues& v) {
  std::string text = LogField(line_state) + LogField(v.tool) + LogField(v.x) + LogField(v.y);
  switch (v.tool) {
    case kPen:
      text += LogField(v.edge) + LogField(v.dim) + LogField(v.width) + LogField(v.wave) +
              LogField(v.bend) + IntToStr(v.turn);
      break;
    case kErase:
      text += IntToStr(v.eraser_size);
      break;
    case kDot:
      text += LogField(v.edge) + LogField(v.numbers) + LogField(v.area) + IntToStr(v.dot_size);
      break;
    default:
      break;
  }
  return text;
}

namespace {

// Takes the field before the first "," of `rest` and leaves what follows.
int NextField(std::string& rest) {
  SplitResult split = SplitFirst(rest, ",");
  rest = std::move(split.after);
  return StrToInt(split.before);
}

}  // namespace

void ReplayLog(const std::vector<std::string>& lines, PenLine& line, Canvas& surface,
               Random& random, PressValues& carried) {
  carried = PressValues{};
  const std::size_t count = lines.size();
  for (std::size_t i = 0; i < count; ++i) {
    std::string rest = lines[i];
    line.LineState = NextField(rest);
    carried.tool = NextField(rest);
    carried.x = NextField(rest);
    carried.y = NextField(rest);
    switch (carried.tool) {
      case kPen:
        carried.edge = NextField(rest);
        carried.dim = NextField(rest);
        carried.width = NextField(rest);
        carried.wave = NextField(rest);
        carried.bend = NextField(rest);
        carried.turn = StrToInt(rest);
        break;
      case kErase:
        carried.eraser_size = StrToInt(rest);
        break;
      case kDot:
        carried.edge = NextField(rest);
        carried.numbers = NextField(rest);
        carried.area = NextField(rest);
        carried.dot_size = StrToInt(rest);
        break;
      default:
        break;
    }
    ActOnLeftPress(line, surface, random, carried);
  }
}

}  // namespace kestrin
