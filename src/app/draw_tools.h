// SPDX-License-Identifier: GPL-3.0-or-later
// The Draw menu as a model: the freehand switch, the bucket and the
// eyedropper, the colour and the recent ones, the pen's and the bucket's
// choices, and how the surface is shown (zoom and pan). The window forwards
// the pointer here. With the freehand switch, the bucket and the eyedropper
// off (as at every start) a press and a move reach the form's own handlers
// as they always did, and zoom and pan only change how the surface shows.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/form.h"
#include "input/drawing_log.h"
#include "input/freehand.h"
#include "input/viewport.h"

namespace kestrin {

inline constexpr std::size_t kMostRecentColours = 10;

// What the user chose, remembered from one run to the next.
struct DrawChoices {
  PenChoices pen;
  bool smooth = true;  // smoothed edges
  int tolerance = 0;   // the bucket's, in percent
  int gap = 0;         // the widest gap the bucket closes, in pixels
  ColorWord colour = 0xFFFFFF;
  std::vector<ColorWord> recent;  // the latest first
  bool operator==(const DrawChoices&) const = default;
};

// The same choices within their ranges (settings read back may be damaged).
DrawChoices Clamped(DrawChoices choices);

// A press takes the bucket or the eyedropper instead of drawing.
enum class PressTool { kDraw, kBucket, kEyedropper };

enum class PointerButton { kLeft, kRight, kMiddle, kOther };

// A pointer event as the window reports it: the position in the surface's
// box (a box pixel being 1 wide), the button pressed or let go (for a move
// kOther) and the keys held.
struct PointerEvent {
  double x = 0, y = 0;
  PointerButton button = PointerButton::kOther;
  bool shift = false;
  bool alt = false;
  double pressure = 1;
  bool has_pressure = false;
  bool eraser_end = false;  // a tablet pen turned round: it erases
};

class DrawTools {
 public:
  // The form must outlive it.
  explicit DrawTools(TForm1& form);

  bool Freehand() const { return freehand_; }
  void SetFreehand(bool on);
  PressTool Tool() const { return tool_; }
  void SetTool(PressTool tool);
  const DrawChoices& Choices() const { return choices_; }
  void SetChoices(const DrawChoices& choices);
  // The colour of the freehand pen and the bucket; it leads the recent ones.
  void SetColour(ColorWord colour);

  const Viewport& View() const { return view_; }
  // Follows the size of the surface's picture (a frame opened may have
  // another): the pan stays within it.
  void FollowPicture();
  // Zoom steps around the pointer when it is over the surface, else around
  // the box's centre; Fit and 100 %.
  void ZoomIn();
  void ZoomOut();
  void Fit();
  void ActualSize();

  // The pointer over the surface. Each runs the form's handlers where a
  // click would, so it runs inside the form's dispatch.
  void Press(const PointerEvent& e);
  void Move(const PointerEvent& e);
  void Release(const PointerEvent& e);
  // The pointer left the box (zoom keys then zoom around the centre).
  void Leave() { pointer_inside_ = false; }
  // The wheel: with Ctrl, a step of zoom for each notch (120 units) around
  // the pointer. Returns whether it took the wheel.
  bool Wheel(double x, double y, int units, bool ctrl);
  // Space held turns a left drag into a pan, where there is anything to
  // pan. Returns whether it took the key.
  bool SpaceDown();
  void SpaceUp();

  // Whether a stroke or a pan follows the pointer now.
  bool Stroking() const { return stroke_.has_value(); }
  bool Panning() const { return panning_; }
  // Ends a stroke or a pan under way, as if the button were let go where
  // the pointer was last: other input comes first.
  void Settle();

  // Called after a change of the choices (the colour, the recent colours)
  // that the window keeps for the user.
  std::function<void()> choices_changed;

 private:
  struct Stroke {
    int tool = kToolPen;
    ColorWord colour = 0;
    bool straight = false;
    bool moved = false;
    PenPoint start;
    PointerEvent press;
    PointerEvent last;
    StrokeBuilder builder;
    std::vector<PenPoint> points;
  };

  PointerSample SampleOf(const PointerEvent& e) const;
  // The pen's choices for a stroke of the tool (the eraser: its "Size").
  PenChoices ChoicesFor(int tool) const;
  void BeginStroke(const PointerEvent& e, int tool);
  void ContinueStroke(const PointerEvent& e);
  void EndStroke(const PointerEvent& e);
  void PaintSegment(const PenPoint& a, const PenPoint& b);
  void Pick(const PointerEvent& e);
  void FillAt(const PointerEvent& e);
  void Changed();

  TForm1& form_;
  bool freehand_ = false;
  PressTool tool_ = PressTool::kDraw;
  DrawChoices choices_;
  Viewport view_;
  std::optional<Stroke> stroke_;
  PenStroke painter_;
  Filler filler_;
  bool space_ = false;
  bool panning_ = false;
  double pan_x_ = 0, pan_y_ = 0;
  bool pointer_inside_ = false;
  double pointer_x_ = 0, pointer_y_ = 0;
  int wheel_units_ = 0;
};

}  // namespace kestrin
