// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/stroke_log.h"

#include "platform/text.h"

namespace kestrin {

namespace {

using V = PressValues;
using S = StrokeParams;
constexpr ToolField kPenFields[] = {{&V::edge, &S::edge},   {&V::dim, &S::dim},
                                    {&V::width, &S::width}, {&V::wave, &S::wave},
                                    {&V::bend, &S::bend},   {&V::turn, &S::turn}};
constexpr ToolField kEraseFields[] = {{&V::eraser_size}};
constexpr ToolField kDotFields[] = {{&V::edge}, {&V::numbers}, {&V::area}, {&V::dot_size}};

}  // namespace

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

void ActOnLeftPress(PenLine& line, Canvas& surface, Random& random, const PressValues& v) {
  if (line.LineState == 0) {
    line.Anchor = {v.x, v.y};
    line.LineState = 1;
    return;
  }
  if (line.LineState != 1) return;
  switch (v.tool) {
    case kToolPen: {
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
    const std::span<const ToolField> fields = ToolFields(carried.tool);
    for (std::size_t f = 0; f < fields.size(); ++f) {
      carried.*fields[f].value = f + 1 < fields.size() ? NextField(rest) : StrToInt(rest);
    }
    ActOnLeftPress(line, surface, random, carried);
  }
}

}  // namespace kestrin
