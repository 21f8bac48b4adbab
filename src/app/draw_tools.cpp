// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/draw_tools.h"

#include <algorithm>
#include <cmath>

#include "input/drawing_log.h"
#include "render/surface.h"

namespace kestrin {

namespace {

// A Shift press let go within this many box pixels is a click: it joins
// the last stroke's end.
constexpr double kClickSlop = 2;
// Wheel units for one zoom step; Wheel keeps what is left over between calls.
constexpr int kWheelNotch = 120;

}  // namespace

DrawChoices Clamped(DrawChoices c) {
  c.pen = Clamped(c.pen);
  // Tolerance and gap are held in 0 up to their maximums.
  c.tolerance = std::clamp(c.tolerance, 0, kMostFillTolerancePercent);
  c.gap = std::clamp(c.gap, 0, kMostFillGap);
  // Only the low 24 bits of a colour are kept, here and in every recent entry.
  c.colour &= 0xFFFFFFu;
  std::vector<ColorWord> recent;
  // Recent colours are rebuilt masked, keeping the first of duplicates and at most
  // kMostRecentColours: 0x01FF0000 followed by 0xFF0000 leaves only 0xFF0000.
  for (const ColorWord colour : c.recent) {
    const ColorWord masked = colour & 0xFFFFFFu;
    if (recent.size() < kMostRecentColours &&
        std::find(recent.begin(), recent.end(), masked) == recent.end()) {
      recent.push_back(masked);
    }
  }
  c.recent = std::move(recent);
  return c;
}

DrawTools::DrawTools(TForm1& form)
    : form_(form), view_(form.Image1.geometry.width, form.Image1.geometry.height) {
  FollowPicture();
}

void DrawTools::Changed() {
  // The callback is optional; nothing is told when it is unset.
  if (choices_changed) choices_changed();
}

void DrawTools::SetFreehand(bool on) {
  // Settle first, so a stroke under way ends with the mode it began in and a pan stops.
  Settle();
  freehand_ = on;
}

void DrawTools::SetTool(PressTool tool) {
  Settle();
  tool_ = tool;
}

void DrawTools::SetChoices(const DrawChoices& choices) {
  choices_ = Clamped(choices);
  Changed();
}

void DrawTools::SetColour(ColorWord colour) {
  colour &= 0xFFFFFFu;
  choices_.colour = colour;
  // The colour moves to the front of the recent list with no duplicate, and the list is cut back
  // to kMostRecentColours.
  std::erase(choices_.recent, colour);
  choices_.recent.insert(choices_.recent.begin(), colour);
  if (choices_.recent.size() > kMostRecentColours) choices_.recent.resize(kMostRecentColours);
  Changed();
}

// ---- The view ----

void DrawTools::FollowPicture() {
  const Canvas& canvas = form_.Image1.canvas;
  // Without a raster the control's own size stands as the picture size.
  if (canvas.HasRaster()) {
    view_.SetPicture(canvas.Picture().Width(), canvas.Picture().Height());
  } else {
    view_.SetPicture(canvas.ControlWidth(), canvas.ControlHeight());
  }
}

void DrawTools::ZoomIn() {
  FollowPicture();
  // Zooms about the pointer while it is inside the box, otherwise about the box's centre.
  pointer_inside_ ? view_.ZoomIn(pointer_x_, pointer_y_)
                  : view_.ZoomIn(view_.BoxWidth() / 2.0, view_.BoxHeight() / 2.0);
}

void DrawTools::ZoomOut() {
  FollowPicture();
  pointer_inside_ ? view_.ZoomOut(pointer_x_, pointer_y_)
                  : view_.ZoomOut(view_.BoxWidth() / 2.0, view_.BoxHeight() / 2.0);
}

void DrawTools::Fit() {
  FollowPicture();
  view_.Fit();
}

void DrawTools::ActualSize() {
  FollowPicture();
  view_.ActualSize();
}

bool DrawTools::Wheel(double x, double y, int units, bool ctrl) {
  // False without Ctrl, so the caller deals with the wheel itself.
  if (!ctrl) return false;
  FollowPicture();
  wheel_units_ += units;
  // Two moves of 60 zoom in once at 120; -200 from 0 zooms out once and keeps -80.
  while (wheel_units_ >= kWheelNotch) {
    view_.ZoomIn(x, y);
    wheel_units_ -= kWheelNotch;
  }
  while (wheel_units_ <= -kWheelNotch) {
    view_.ZoomOut(x, y);
    wheel_units_ += kWheelNotch;
  }
  return true;
}

bool DrawTools::SpaceDown() {
  FollowPicture();
  // Space only readies panning when the view can pan; false tells the caller it was not taken.
  if (!view_.CanPan()) return false;
  space_ = true;
  return true;
}

void DrawTools::SpaceUp() { space_ = false; }

// ---- The pointer ----

PointerSample DrawTools::SampleOf(const PointerEvent& e) const {
  return {view_.SurfaceX(e.x), view_.SurfaceY(e.y), e.pressure, e.has_pressure};
}

void DrawTools::Press(const PointerEvent& e) {
  FollowPicture();
  pointer_x_ = e.x;
  pointer_y_ = e.y;
  // A pan starts on the middle button, or on the left one while Space is held.
  const bool pan_press =
      e.button == PointerButton::kMiddle || (e.button == PointerButton::kLeft && space_);
  if (pan_press && view_.CanPan()) {
    Settle();
    panning_ = true;
    pan_x_ = e.x;
    pan_y_ = e.y;
  }
  // With no surface taking the pointer, or a stroke already open, the press goes no further than
  // any pan it began.
  if (!form_.SurfaceReceivesPointer() || stroke_) return;
  // The pen's eraser end always works as the erase tool, whatever the radio group shows.
  const int tool = e.eraser_end ? static_cast<int>(kToolErase) : form_.RadioGroup6.ItemIndex();
  switch (e.button) {
    case PointerButton::kLeft:
      if (panning_) return;
      if (tool_ == PressTool::kEyedropper ||
          (e.alt && (freehand_ || tool_ == PressTool::kBucket))) {
        Pick(e);
      } else if (tool_ == PressTool::kBucket) {
        FillAt(e);
      } else if (freehand_ && (tool == kToolPen || tool == kToolErase)) {
        BeginStroke(e, tool);
      } else {
        // Other left presses go to the form's own click handling.
        form_.Image1MouseDown(MouseButton::kLeft);
      }
      return;
    case PointerButton::kRight:
      // Freehand drawing has no line to start.
      if (!freehand_ && tool_ == PressTool::kDraw) form_.Image1MouseDown(MouseButton::kRight);
      return;
    case PointerButton::kMiddle:
      form_.Image1MouseDown(MouseButton::kMiddle);
      return;
    case PointerButton::kOther:
      return;
  }
}

void DrawTools::Move(const PointerEvent& e) {
  FollowPicture();
  // Whether the pointer is in the box decides the point ZoomIn and ZoomOut zoom about.
  pointer_inside_ = e.x >= 0 && e.y >= 0 && e.x < view_.BoxWidth() && e.y < view_.BoxHeight();
  pointer_x_ = e.x;
  pointer_y_ = e.y;
  if (panning_) {
    // Pans by the distance moved since the previous event.
    view_.PanBy(e.x - pan_x_, e.y - pan_y_);
    pan_x_ = e.x;
    pan_y_ = e.y;
    return;
  }
  if (!form_.SurfaceReceivesPointer()) return;
  // The form is given picture pixel coordinates, not box coordinates.
  form_.Image1MouseMove(view_.PixelX(e.x), view_.PixelY(e.y));
  if (stroke_) ContinueStroke(e);
}

void DrawTools::Release(const PointerEvent& e) {
  // Releasing the middle or left button during a pan only ends the pan; no stroke is ended.
  if (panning_ && (e.button == PointerButton::kMiddle || e.button == PointerButton::kLeft)) {
    panning_ = false;
    return;
  }
  if (stroke_ && e.button == PointerButton::kLeft) EndStroke(e);
}

void DrawTools::Settle() {
  panning_ = false;
  // An open stroke is finished at its last pointer event.
  if (stroke_) EndStroke(stroke_->last);
}

// ---- Strokes ----

PenChoices DrawTools::ChoicesFor(int tool) const {
  PenChoices choices = choices_.pen;
  if (tool == kToolErase) {
    // The eraser's "Size" is its radius, whatever the pressure.
    choices.width = choices.least_width = 2 * form_.SpinEdit9.Value();
  }
  return choices;
}

void DrawTools::PaintSegment(const PenPoint& a, const PenPoint& b) {
  // Hands what the painter's Add returns for the segment to the canvas's Touch.
  form_.Image1.canvas.Touch(painter_.Add(form_.Image1.canvas.Picture(), a, b));
}

void DrawTools::BeginStroke(const PointerEvent& e, int tool) {
  Stroke s;
  s.tool = tool;
  // The eraser paints black, as its click does.
  s.colour = tool == kToolErase ? PaletteColor(0) : choices_.colour;
  s.straight = e.shift;
  s.press = e;
  s.last = e;
  s.builder.Begin(SampleOf(e), ChoicesFor(tool));
  // The stroke's points start from the builder's first point, not from the raw sample.
  s.start = s.builder.Points().front();
  s.points = {s.start};
  painter_.Begin(form_.Image1.canvas.Picture(), s.colour, choices_.smooth);
  stroke_ = std::move(s);
  // A straight line shows once the pointer moves; a Shift+click joins.
  if (!stroke_->straight) PaintSegment(stroke_->start, stroke_->start);
}

void DrawTools::ContinueStroke(const PointerEvent& e) {
  Stroke& s = *stroke_;
  s.last = e;
  if (s.straight) {
    // A rubber band from the press: drawn anew at each move.
    s.moved = s.moved || std::hypot(e.x - s.press.x, e.y - s.press.y) > kClickSlop;
    if (!s.moved) return;
    const PointerSample sample = SampleOf(e);
    // The end is in pen subpixels and keeps the start's radius, so a straight line has one width.
    const PenPoint end{static_cast<std::int32_t>(std::lround(sample.x * kPenSubpixel)),
                       static_cast<std::int32_t>(std::lround(sample.y * kPenSubpixel)),
                       s.start.radius};
    // The last rubber band is cleared before the new one is painted.
    form_.Image1.canvas.Touch(painter_.Clear(form_.Image1.canvas.Picture()));
    s.points = {s.start, end};
    PaintSegment(s.start, s.start);
    PaintSegment(s.start, end);
    return;
  }
  // Each point the builder gives is joined to the one before it and kept for the stroke's line.
  for (const PenPoint& p : s.builder.Move(SampleOf(e))) {
    PaintSegment(s.points.back(), p);
    s.points.push_back(p);
  }
}

void DrawTools::EndStroke(const PointerEvent& e) {
  Stroke& s = *stroke_;
  if (s.straight) {
    // A last move to the release point puts the line at its end.
    ContinueStroke(e);
    if (!s.moved) {
      // Shift+click: a straight line from the last stroke's end, or a dot.
      const std::optional<PenPoint> end = LastStrokeEnd(form_.Memo2.lines);
      s.points = {s.start};
      // The last stroke's end goes in front with this stroke's radius, so the line runs from it to
      // the press.
      if (end) s.points.insert(s.points.begin(), {end->x, end->y, s.start.radius});
      PaintSegment(s.points.front(), s.points.front());
      PaintSegment(s.points.front(), s.points.back());
    }
  } else {
    s.last = e;
    // Finish gives whatever points the builder still holds back.
    for (const PenPoint& p : s.builder.Finish(SampleOf(e))) {
      PaintSegment(s.points.back(), p);
      s.points.push_back(p);
    }
  }
  StrokeLine line{s.tool, s.colour, choices_.smooth, std::move(s.points)};
  // The stroke is cleared before its line is passed to the form.
  stroke_.reset();
  form_.AppendDrawingLine(FormatStrokeLine(line));
}

// ---- The bucket and the eyedropper ----

void DrawTools::Pick(const PointerEvent& e) {
  const Raster& picture = form_.Image1.canvas.Picture();
  const int x = view_.PixelX(e.x), y = view_.PixelY(e.y);
  // A pick outside the picture does nothing.
  if (!picture.Contains(x, y)) return;
  SetColour(picture.Pixel(x, y));
  // The eyedropper's entry takes one colour and hands back to drawing.
  if (tool_ == PressTool::kEyedropper) tool_ = PressTool::kDraw;
}

void DrawTools::FillAt(const PointerEvent& e) {
  const FillLine fill{view_.PixelX(e.x), view_.PixelY(e.y), choices_.colour, choices_.tolerance,
                      choices_.gap};
  // A press outside the picture fills nothing and logs nothing.
  if (!form_.Image1.canvas.Picture().Contains(fill.x, fill.y)) return;
  // A fill that changes nothing is no step of the history.
  if (DrawFill(fill, form_.Image1.canvas, filler_).Empty()) return;
  // Only a fill that changed pixels is added to the drawing's lines.
  form_.AppendDrawingLine(FormatFillLine(fill));
}

}  // namespace kestrin
