// SPDX-License-Identifier: GPL-3.0-or-later
// The planes under the drawing in the window: their entries of the
// Animation menu (a background picture, showing it, showing the reference)
// and what they lay under the drawing at the frame shown. The settings are
// the folder's Kestrin-animation.ini, read again before each change so
// that what the player or the export window wrote is kept.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

#include "animation/planes.h"
#include "app/form.h"

class QAction;
class QMenu;
class QWidget;

namespace kestrin::gui {

class PlanesView : public QObject {
  Q_OBJECT
 public:
  // Adds the entries to `menu`; the form must outlive it.
  PlanesView(TForm1& form, QMenu* menu, QWidget* window);

  // What lies under the drawing at frame `number` over the see-through
  // colour `key`, the reference left out unless `with_reference`; null when
  // nothing does. Stays as it is until asked again.
  const animation::UnderLayer* Layer(long long number, std::uint32_t key, int width, int height,
                                     bool with_reference);
  // Changes whenever the layer is laid again.
  std::uint64_t Generation() const { return generation_; }

  const animation::AnimationSettings& Settings() const { return settings_; }
  // The background picture (a path as the user chose it; empty: none).
  void SetBackground(const std::string& path);
  void ShowBackground(bool shown);
  void ShowReference(bool shown);
  // Captions in the window's language, the entries' states.
  void Refresh();
  // Called after a change, so the window shows it.
  std::function<void()> on_change;

  QAction* BackgroundEntry() const { return choose_; }
  QAction* ShowBackgroundEntry() const { return show_background_; }
  QAction* ShowReferenceEntry() const { return show_reference_; }

 private:
  void Change(const std::function<void(animation::AnimationSettings&)>& change);
  void ChooseBackground();

  TForm1& form_;
  QWidget* window_;
  animation::PlaneStore store_;
  animation::AnimationSettings settings_;
  QAction* choose_ = nullptr;
  QAction* show_background_ = nullptr;
  QAction* show_reference_ = nullptr;
  int language_ = -1;
  animation::UnderLayer layer_;
  // What layer_ was laid from.
  struct Made {
    const void* background = nullptr;
    const void* reference = nullptr;
    std::uint64_t reads = 0;
    animation::PlaneSettings background_plane, reference_plane;
    std::uint32_t key = 0;
    int width = 0, height = 0;
    bool operator==(const Made&) const = default;
  } made_;
  bool laid_ = false;
  std::uint64_t generation_ = 0;
};

}  // namespace kestrin::gui
