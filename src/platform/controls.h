// SPDX-License-Identifier: GPL-3.0-or-later
// Headless models of the window's controls, with the rules the program relies
// on: what a control reads as, how a setter clamps, and when its handler
// runs (only when what it shows changes). The Qt view mirrors these models.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/bmp.h"
#include "platform/canvas.h"

namespace kestrin {

using Handler = std::function<void()>;

// Where a control sits in its parent, in pixels at 96 dpi.
struct Geometry {
  int left = 0, top = 0, width = 0, height = 0;
};

// Push buttons, labels and panels: a caption and nothing else.
struct Captioned {
  std::string caption;
  Geometry geometry;
};

struct MenuItem {
  std::string caption;
};

// A number box with up and down buttons. It holds text; its value is the
// text as an integer, or its minimum when the text is no integer.
class SpinEdit {
 public:
  SpinEdit(int min_value, int max_value, int increment, int initial, int max_length = 0,
           Geometry geometry = {});

  int Value() const;
  // Clamps into the range unless minimum equals maximum.
  void SetValue(int value);
  const std::string& Text() const { return text_; }
  // Runs the change handler only when the text really changes.
  void SetText(const std::string& text);
  void StepUp() { Step(increment_); }
  void StepDown() { Step(-increment_); }
  // A typed value outside the range is set again through the clamping setter.
  void FocusLost();
  // Whether a typed key is taken: digits, "+", "-" and the decimal separator.
  static bool AcceptsKey(char32_t key);

  int MinValue() const { return min_; }
  int MaxValue() const { return max_; }
  int Increment() const { return increment_; }
  int MaxLength() const { return max_length_; }

  Handler on_change;
  Geometry geometry;

 private:
  int Clamp(int value) const;
  void Step(int delta);

  int min_, max_, increment_, max_length_;
  std::string text_;
};

// A titled group of options; one of them (or none: -1) is selected.
class RadioGroup {
 public:
  RadioGroup(std::string caption, std::vector<std::string> items, int columns, int initial,
             Geometry geometry = {});

  int ItemIndex() const { return index_; }
  // Clamps into -1 .. number of options - 1; the click handler runs only when
  // the selection really changes.
  void SetItemIndex(int index);

  std::string caption;
  std::vector<std::string> items;
  int columns;
  Handler on_click;
  Geometry geometry;

 private:
  int index_;
};

class TabSet {
 public:
  explicit TabSet(std::vector<std::string> tabs) : tabs(std::move(tabs)) {}
  int TabIndex() const { return index_; }
  // The click handler runs only when another tab becomes selected.
  void SetTabIndex(int index);

  std::vector<std::string> tabs;
  Handler on_click;

 private:
  int index_ = 0;
};

// A stack of pages, one shown at a time.
struct Notebook {
  std::vector<std::string> pages;
  int page_index = 0;
};

// A one-line text edit whose change handler runs only on a real change.
class Edit {
 public:
  explicit Edit(std::string text, Geometry geometry = {})
      : geometry(geometry), text_(std::move(text)) {}
  const std::string& Text() const { return text_; }
  void SetText(const std::string& text);

  Geometry geometry;
  Handler on_change;
  bool all_selected = false;

 private:
  std::string text_;
};

// A list of the ordinary files of a folder that match a mask, sorted by
// name, joined to an edit that shows the chosen name.
class FileListBox {
 public:
  FileListBox(std::string directory, std::string mask, Edit* joined, Geometry geometry = {})
      : geometry(geometry),
        directory_(std::move(directory)),
        mask_(std::move(mask)),
        edit_(joined) {}

  // Reads the folder anew; no entry is chosen afterwards and the joined edit
  // shows the mask again.
  void Update();
  // The same with the folder's names already read (by another list of the
  // same folder and mask).
  void Update(std::vector<std::string> items);
  // Chooses an entry: its name goes into the joined edit, all selected.
  void Choose(int index);

  const std::vector<std::string>& Items() const { return items_; }
  int ItemIndex() const { return index_; }
  const std::string& Mask() const { return mask_; }
  const std::string& Directory() const { return directory_; }

  Geometry geometry;

 private:
  std::string directory_;
  std::string mask_;
  Edit* edit_;
  std::vector<std::string> items_;
  int index_ = -1;
};

// A multi-line text used as a list of lines.
struct Memo {
  std::vector<std::string> lines;
};

// An image control: its canvas, the layout of the file its picture came
// from (none for a picture the program made) and its visibility.
struct Image {
  Image(int width, int height, Geometry geometry, bool visible = true)
      : canvas(width, height), geometry(geometry), visible(visible) {}
  Canvas canvas;
  std::optional<BmpLayout> layout;
  Geometry geometry;
  bool visible;
};

}  // namespace kestrin
