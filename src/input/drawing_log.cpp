// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/drawing_log.h"

#include <algorithm>
#include <string_view>

#include "platform/errors.h"
#include "platform/text.h"

namespace kestrin {

namespace {

constexpr std::string_view kStrokeWord = "stroke";
constexpr std::string_view kFillWord = "fill";

// A message quotes at most this much of a bad field.
constexpr std::size_t kQuoted = 40;

// The integers after the word of a line; Error for another word or a field
// that is no integer.
std::vector<std::int32_t> ValuesAfter(std::string_view word, std::string_view line) {
  // The word must be exactly the text before the first comma. A line with no comma, or with
  // another word, throws and quotes that leading text.
  const std::size_t comma = line.find(',');
  if (comma == std::string_view::npos || line.substr(0, comma) != word) {
    throw Error(FormatMessage(kNotAnInteger, Abbreviate(line.substr(0, comma), kQuoted)));
  }
  line.remove_prefix(comma + 1);
  std::vector<std::int32_t> values;
  // This is only an estimate of the field count and does not limit it.
  values.reserve(line.size() / 3);
  // Each comma-separated field is converted, and the last runs to the end of the line. A trailing
  // comma passes an empty last field to StrToInt.
  while (true) {
    const std::size_t next = line.find(',');
    values.push_back(StrToInt(line.substr(0, next), kQuoted));
    if (next == std::string_view::npos) break;
    line.remove_prefix(next + 1);
  }
  return values;
}

// Each value becomes "," plus its decimal text after the word. No values give the word alone.
std::string Joined(std::string_view word, const std::vector<long long>& values) {
  std::string text(word);
  for (const long long v : values) {
    text += ',';
    text += IntToStr(v);
  }
  return text;
}

}  // namespace

// Only the first character is checked. Press lines from FormatLogLine begin with the line state
// number, never a letter.
bool IsDrawingLine(const std::string& line) {
  if (line.empty()) return false;
  const char c = line[0];
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string FormatStrokeLine(const StrokeLine& stroke) {
  // Tool 0, colour 255, smoothing on and one point (16, 32, 24) give "stroke,0,255,1,16,32,24".
  std::vector<long long> values = {stroke.tool, static_cast<long long>(stroke.colour),
                                   stroke.smooth ? 1 : 0};
  values.reserve(values.size() + 3 * stroke.points.size());
  for (const PenPoint& p : stroke.points) {
    values.push_back(p.x);
    values.push_back(p.y);
    values.push_back(p.radius);
  }
  return Joined(kStrokeWord, values);
}

std::string FormatFillLine(const FillLine& fill) {
  // The order of these fields must match the indices ParseFillLine reads.
  return Joined(kFillWord,
                {fill.x, fill.y, static_cast<long long>(fill.colour), fill.tolerance, fill.gap});
}

StrokeLine ParseStrokeLine(const std::string& line) {
  const std::vector<std::int32_t> values = ValuesAfter(kStrokeWord, line);
  // Tool, colour, smoothing, then whole points.
  if (values.size() < 3 || (values.size() - 3) % 3 != 0) {
    throw Error(FormatMessage(kNotAnInteger, Abbreviate(line, kQuoted)));
  }
  StrokeLine stroke;
  stroke.tool = values[0];
  // Only the low three bytes are kept, so a field parsed as a negative int32 still yields a colour
  // word.
  stroke.colour = static_cast<ColorWord>(values[1]) & 0xFFFFFFu;
  stroke.smooth = values[2] != 0;
  stroke.points.reserve((values.size() - 3) / 3);
  for (std::size_t i = 3; i + 2 < values.size(); i += 3) {
    stroke.points.push_back({values[i], values[i + 1], values[i + 2]});
  }
  return stroke;
}

FillLine ParseFillLine(const std::string& line) {
  const std::vector<std::int32_t> values = ValuesAfter(kFillWord, line);
  // A fill line has exactly five fields.
  if (values.size() != 5) throw Error(FormatMessage(kNotAnInteger, Abbreviate(line, kQuoted)));
  return {values[0], values[1], static_cast<ColorWord>(values[2]) & 0xFFFFFFu, values[3],
          values[4]};
}

FillRequest FillRequestOf(const FillLine& fill) {
  // Adding 50 before dividing by 100 rounds the scaled tolerance to the nearest value. The gap is
  // clamped separately.
  const int percent = std::clamp(fill.tolerance, 0, kMostFillTolerancePercent);
  return {fill.x, fill.y, fill.colour, (percent * kMostFillTolerance + 50) / 100,
          std::clamp(fill.gap, 0, kMostFillGap)};
}

PixelBox DrawFill(const FillLine& fill, Canvas& surface, Filler& filler) {
  const PixelBox box = filler.Fill(surface.Picture(), FillRequestOf(fill));
  surface.Touch(box);
  return box;
}

PixelBox DrawDrawingLine(const std::string& line, Canvas& surface, DrawingScratch& scratch) {
  // Any line starting with "fill" is parsed as a fill, and everything else as a stroke. An unknown
  // word therefore throws from ValuesAfter inside ParseStrokeLine.
  if (line.starts_with(kFillWord)) return DrawFill(ParseFillLine(line), surface, scratch.filler);
  const StrokeLine stroke = ParseStrokeLine(line);
  PaintPenStroke(surface.Picture(), scratch.pen, stroke.points, stroke.colour, stroke.smooth);
  // The pen is reused from scratch, and Covered, read after painting, is the box of this stroke.
  const PixelBox box = scratch.pen.Covered();
  surface.Touch(box);
  return box;
}

std::optional<PenPoint> LastStrokeEnd(const std::vector<std::string>& lines) {
  // The search runs newest first. Fills, damaged strokes and strokes without points are passed
  // over.
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (!it->starts_with(kStrokeWord)) continue;
    try {
      const StrokeLine stroke = ParseStrokeLine(*it);
      if (!stroke.points.empty()) return stroke.points.back();
    } catch (const Error&) {
      // A damaged line has no end to join to; look further back.
    }
  }
  return std::nullopt;
}

}  // namespace kestrin
