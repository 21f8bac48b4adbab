// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/controls.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/text.h"

namespace kestrin {

// The initial value becomes the text as given, without clamping; only SetValue, Step and FocusLost
// clamp.
SpinEdit::SpinEdit(int min_value, int max_value, int increment, int initial, int max_length,
                   Geometry geometry)
    : geometry(geometry),
      min_(min_value),
      max_(max_value),
      increment_(increment),
      max_length_(max_length),
      text_(IntToStr(initial)) {}

int SpinEdit::Value() const { return StrToIntDef(text_, min_); }

int SpinEdit::Clamp(int value) const {
  // Equal bounds mean no limits: with min and max both 0, any value passes unchanged.
  if (min_ == max_) return value;
  return std::clamp(value, min_, max_);
}

void SpinEdit::SetValue(int value) { SetText(IntToStr(Clamp(value))); }

void SpinEdit::SetText(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  if (on_change) on_change();
}

void SpinEdit::Step(int delta) {
  // Wide arithmetic: a typed value near the 32-bit edge must not wrap.
  const long long next = static_cast<long long>(Value()) + delta;
  // Example: a value of 2147483647 stepped by +1 gives 2147483648 in 64 bits, which is cut to
  // INT32_MAX before SetValue clamps it to the range.
  const long long bounded = std::clamp<long long>(next, INT32_MIN, INT32_MAX);
  SetValue(static_cast<int>(bounded));
}

void SpinEdit::FocusLost() {
  const int value = Value();
  // The text is rewritten only when the value is out of range, so in-range text keeps its typed
  // form and on_change does not fire.
  if (Clamp(value) != value) SetValue(value);
}

bool SpinEdit::AcceptsKey(char32_t key) {
  return (key >= U'0' && key <= U'9') || key == U'+' || key == U'-' || key == U'.';
}

RadioGroup::RadioGroup(std::string caption, std::vector<std::string> items, int columns,
                       int initial, Geometry geometry)
    : caption(std::move(caption)),
      items(std::move(items)),
      columns(columns),
      geometry(geometry),
      index_(initial) {}

void RadioGroup::SetItemIndex(int index) {
  const int last = static_cast<int>(items.size()) - 1;
  // With no items, last is -1, so every index becomes -1, the no-selection index.
  index = std::clamp(index, -1, last);
  if (index == index_) return;
  index_ = index;
  if (on_click) on_click();
}

void TabSet::SetTabIndex(int index) {
  // An out-of-range index is ignored here, whereas RadioGroup clamps it.
  if (index == index_ || index < 0 || index >= static_cast<int>(tabs.size())) return;
  index_ = index;
  if (on_click) on_click();
}

void Edit::SetText(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  if (on_change) on_change();
}

void FileListBox::Update() { Update(ListFiles(directory_, mask_)); }

void FileListBox::Update(std::vector<std::string> items) {
  items_ = std::move(items);
  // A new list drops the selection and shows the mask again in the linked edit.
  index_ = -1;
  if (edit_) edit_->SetText(mask_);
}

void FileListBox::Choose(int index) {
  if (index < 0 || index >= static_cast<int>(items_.size())) return;
  index_ = index;
  if (edit_) {
    edit_->SetText(items_[static_cast<std::size_t>(index)]);
    // The chosen name is fully selected, so the next typed key replaces it.
    edit_->all_selected = true;
  }
}

}  // namespace kestrin
