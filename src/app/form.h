// SPDX-License-Identifier: GPL-3.0-or-later
// TForm1, the program's one window as a model: it owns every control, the
// three image rasters, the pen's line state and the random source, and its
// handlers carry all behaviour. The Qt view forwards input here and repaints
// from these members.
#pragma once

#include <functional>
#include <string>

#include "input/stroke_log.h"
#include "platform/controls.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/random.h"

namespace kestrin {

// Mouse buttons as a press reports them.
enum class MouseButton { kLeft, kRight, kMiddle };

inline constexpr const char* kSettingsFileName = "Kestrin.ini";
inline constexpr const char* kSettingsVersion = "1.2";

class TForm1 {
 public:
  // `directory` is the frame folder, where the settings file lies too: the
  // current directory when the window is created. `reporter` shows an error
  // message in the error box.
  TForm1(std::string directory, ErrorReporter reporter);
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // Start-up: line state, tab switch, settings, tool page, Japanese
  // captions, tool handler, empty log, cleared surface.
  void FormCreate();
  // Writes the settings; false when the write failed and the window must
  // stay open.
  bool FormClose();

  void TabSet1Click();
  void Open1Click();
  void Save1Click();
  // Asks the view to close the window (which runs FormClose).
  void eXit2Click();

  // Settings file and captions.
  void Action1Execute();
  void Action2Execute();

  // Pointer input, line state and tools.
  // While the overlay is visible it lies over the surface and takes the
  // pointer: moves and presses there reach nothing.
  bool SurfaceReceivesPointer() const { return !Image2.visible; }
  void Image1MouseMove(int x, int y);
  void Image1MouseDown(MouseButton button);
  void Button3Click();
  void RadioGroup6Click();
  void SpinEdit9Change();

  // Stroke log.
  void Action4Execute();
  void Action5Execute();
  void Undo1Click();

  // Animation menu: open the player or the export window over the frame
  // folder. Neither touches the surface, the log, the random source, the
  // frame number or the settings.
  void Play1Click();
  void Export1Click();
  void Button1Click();

  // Frame files.
  void Button2Click();
  void Button4Click();
  void SpinEdit1Change();

  // Onion skin.
  void Button6MouseDown();
  void Button6MouseUp();
  void Button7MouseDown();
  void Button7MouseUp();
  void Edit2Change();

  // Inbetweening.
  void Button8Click();
  void Button9Click();
  void Button10Click();

  // Runs a handler the way the event loop does: an error is shown and the
  // program goes on. Returns false when the handler failed.
  bool Run(const std::function<void()>& handler) const { return Dispatch(reporter_, handler); }

  // The values a press acts with, read from the controls now.
  PressValues ReadPressValues() const;

  const std::string& Directory() const { return directory_; }
  std::string PathOf(const std::string& name) const { return PathIn(directory_, name); }

  // The page colour behind the eraser preview (the system's button face).
  ColorWord page_colour = 0xF0F0F0;  // 0x00BBGGRR
  // The view sets this to close the real window.
  std::function<void()> close_window;
  // The view sets these to open the player and the export window.
  std::function<void()> open_player;
  std::function<void()> open_export;
  // A seam for fault tests: makes the n-th write of frame or settings files fail.
  WriteFaults write_faults;

  // The window.
  std::string Caption;

  // Children of the window.
  Image Image1;  // the drawing surface
  Image Image2;  // the onion-skin overlay, above the surface
  TabSet TabSet1;
  Notebook Notebook1;

  // Page "main".
  Captioned Button3, Button1;
  RadioGroup RadioGroup1;
  Captioned Panel4;
  Notebook Notebook2;
  RadioGroup RadioGroup6;
  Captioned Panel2, Label1;
  SpinEdit SpinEdit1;
  Captioned Button2, Button6, Button7;
  RadioGroup RadioGroup5, RadioGroup3;

  // Tool page "pen".
  Captioned Panel1, Label2, Label3, Label4, Label5;
  SpinEdit SpinEdit2, SpinEdit3, SpinEdit4, SpinEdit5;
  RadioGroup RadioGroup2;

  // Tool page "erase".
  Image Image3;
  Captioned Label9;
  SpinEdit SpinEdit9;

  // Tool page "dot".
  Captioned Label6, Label7, Label8;
  SpinEdit SpinEdit6, SpinEdit7, SpinEdit8;

  // Page "file".
  Edit Edit1;
  FileListBox FileListBox1;
  Captioned Button4;

  // Page "inbetweening".
  Edit Edit2;
  FileListBox FileListBox2;
  Captioned Button8, Panel5, Button9, Panel6, Button10;

  // Page "Setting".
  Captioned Panel3;
  RadioGroup RadioGroup4, RadioGroup7;

  // Hidden page: pointer holders and the two texts.
  SpinEdit SEx, SEy;
  Memo Memo1, Memo2;

  // Menus.
  MenuItem F1, Open1, Save1, eXit2, Edit3, Undo1;
  MenuItem Animation1, Play1, Export1;

  // The pen's line state.
  PenLine Line;

  // The process's one random source.
  Random Rand;

 private:
  // Steps the frame number to the first one without a file ("No" under
  // "File Over Write") and names that frame.
  FileTarget FirstFreeFrame();
  // Reads a file into an image control; the frame directory holds it.
  void ReadFrame(Image& image, const std::string& name);
  // Shows a neighbouring frame in the overlay when its file exists.
  void ShowNeighbour(long long number);
  // The control behind a line of the settings file: a spinner or an
  // option group.
  struct SettingControl {
    SpinEdit* spin;
    RadioGroup* group;
  };
  SettingControl SettingsLine(int line);
  void ApplySettingsLine(int line, int value);
  int SettingsValue(int line);

  std::string directory_;
  ErrorReporter reporter_;
};

}  // namespace kestrin
