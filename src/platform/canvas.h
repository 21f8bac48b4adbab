// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing state of one image control over its raster: pen and brush
// colours, a current position, and the four drawing operations. The raster
// is created at the control's size the first time it is painted on or its
// drawing state is asked for. Coordinates are 64-bit so far-off figures
// (from typed extreme values) clip without overflow.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/raster.h"

namespace kestrin {

struct Point64 {
  std::int64_t x = 0;
  std::int64_t y = 0;
  bool operator==(const Point64&) const = default;
};

// A box of pixels, exclusive on the right and at the bottom.
struct PixelBox {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
  // The smallest box holding both.
  PixelBox United(const PixelBox& o) const;
  PixelBox Clipped(int width, int height) const;
  bool operator==(const PixelBox&) const = default;
};

class Canvas {
 public:
  Canvas(int width, int height) : control_width_(width), control_height_(height) {}

  int ControlWidth() const { return control_width_; }
  int ControlHeight() const { return control_height_; }

  bool HasRaster() const { return created_; }
  // The raster, created at the control's size on first use.
  Raster& Picture();
  const Raster& Picture() const;
  // Replaces the raster (a picture read from a file); the drawing state
  // starts afresh: black pen, white brush, position (0, 0).
  void ReplacePicture(Raster raster);

  ColorWord Pen() const { return pen_; }
  void SetPen(ColorWord c);
  ColorWord Brush() const { return brush_; }
  void SetBrush(ColorWord c);
  Point64 Position() const { return position_; }

  void MoveTo(std::int64_t x, std::int64_t y);
  // A 1-pixel line in the pen colour from the current position to (x, y):
  // the start pixel is painted, the end pixel is not.
  void LineTo(std::int64_t x, std::int64_t y);
  // The same pixels and end state as MoveTo(P), LineTo(Q), LineTo(P): the
  // whole line from P to Q, both ends included, leaving the position at P.
  // Lines are the same drawn either way, so one walk paints them.
  void LineThereAndBack(std::int64_t px, std::int64_t py, std::int64_t qx, std::int64_t qy);
  // Boxes are exclusive on the right and at the bottom.
  void Rectangle(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2);
  void Ellipse(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2);

  // Counts every change of the pixels, so a view knows when to repaint.
  std::uint64_t Generation() const { return generation_; }
  // Counts a change written straight into the picture's pixels within
  // `box`, so a view can show that box alone.
  void Touch(const PixelBox& box);
  // What changed since the last call: the box of the changes written
  // through Touch, or nothing when any other change came between (the view
  // then shows the whole picture again).
  std::optional<PixelBox> TakeChangedBox();

 private:
  void EnsureRaster() const;
  // Starts a figure in a box: counts the change and turns the box the right
  // way round; false when it is empty.
  bool StartBox(std::int64_t& x1, std::int64_t& y1, std::int64_t& x2, std::int64_t& y2);

  int control_width_;
  int control_height_;
  mutable bool created_ = false;
  mutable Raster raster_;
  ColorWord pen_ = 0x000000;
  ColorWord brush_ = 0xFFFFFF;
  Point64 position_;
  std::uint64_t generation_ = 0;
  // The box of the Touch changes since TakeChangedBox, and the generation
  // that box is up to date with.
  PixelBox changed_;
  std::uint64_t changed_generation_ = 0;
};

}  // namespace kestrin
