// SPDX-License-Identifier: GPL-3.0-or-later
// TForm1, the program's one window as a model: it owns every control, the
// three image rasters, the pen's line state and the random source, and its
// handlers carry all behaviour. The Qt view forwards input here and repaints
// from these members.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frames/sheet.h"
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

// The pages of Notebook1, one per tab of TabSet1.
inline constexpr int kPageDraw = 0;
inline constexpr int kPageFile = 1;
inline constexpr int kPageInbetweening = 2;
inline constexpr int kPageSetting = 3;
// The options of "File Over Write" (RadioGroup5) and "Save+CLS" (RadioGroup3).
inline constexpr int kOverwriteYes = 0;
inline constexpr int kOverwriteNo = 1;
inline constexpr int kSaveClsYes = 0;
inline constexpr int kSaveClsNo = 1;
// The options of "Language" (RadioGroup4).
inline constexpr int kLanguageEng = 0;
inline constexpr int kLanguageJp = 1;

// The lines of the settings file: the version, then one control's value a
// line, in this order.
enum SettingsLine : int {
  kSettingsVersionLine = 0,
  kSettingEdgeColor,   // RadioGroup1
  kSettingDim,         // SpinEdit2
  kSettingWidth,       // SpinEdit3
  kSettingWave,        // SpinEdit4
  kSettingBend,        // SpinEdit5
  kSettingTurnTo,      // RadioGroup2
  kSettingSaveCls,     // RadioGroup3
  kSettingLanguage,    // RadioGroup4
  kSettingOverwrite,   // RadioGroup5
  kSettingNumbers,     // SpinEdit6
  kSettingArea,        // SpinEdit7
  kSettingDotSize,     // SpinEdit8
  kSettingEraserSize,  // SpinEdit9
  kSettingBgColor,     // RadioGroup7
  kSettingsLineCount   // 15: the version and 14 values
};

namespace captions {
struct Caption;
}

// A control that holds one integer: a spinner (its value) or an option
// group (its item index). Made from either implicitly, so the tables of
// settings lines and press values name their controls plainly.
struct ValueControl {
  ValueControl(SpinEdit& s) : spin(&s) {}
  ValueControl(RadioGroup& g) : group(&g) {}
  int Get() const { return spin ? spin->Value() : group->ItemIndex(); }
  void Set(int value) const { spin ? spin->SetValue(value) : group->SetItemIndex(value); }
  SpinEdit* spin = nullptr;
  RadioGroup* group = nullptr;
};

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

  void TabSet1Click();  // a tab: clears the overlay, shows its page, re-reads the lists
  void Open1Click();    // "&Open": turns to the "File" tab
  void Save1Click();    // "&Save": as "Save"
  void eXit2Click();    // "e&Xit": asks the view to close the window (runs FormClose)

  void Action1Execute();  // writes the settings file from the controls
  void Action2Execute();  // shows the Japanese captions

  // Pointer input, line state and tools.
  // While the overlay is visible it lies over the surface and takes the
  // pointer: moves and presses there reach nothing.
  bool SurfaceReceivesPointer() const { return !Image2.visible; }
  void Image1MouseMove(int x, int y);        // keeps the pointer in SEx, SEy
  void Image1MouseDown(MouseButton button);  // left: log and draw; right: set the anchor
  void Button3Click();                       // "Div Line": the next pen press starts a line
  void RadioGroup6Click();                   // "Tool": shows the tool's page
  void SpinEdit9Change();                    // eraser "Size": redraws the preview

  // Stroke log.
  void Action4Execute();  // appends the press's log line to Memo2
  void Action5Execute();  // replays Memo2 onto the surface; sets the controls to its last line
  void Undo1Click();      // "&Undo": drops the last log line and redraws
  void Redo1Click();      // "&Redo": brings back the last line Undo dropped and redraws
  void Button1Click();    // "cls": clears the surface and the log
  // A line of freehand drawing (input/drawing_log.h) joins the log: it is
  // undone and redone as one step, and, as a click does, it starts another
  // history for Redo.
  void AppendDrawingLine(std::string line);

  // Animation menu: open the player or the export window over the frame
  // folder. Neither touches the surface, the log, the random source, the
  // frame number or the settings.
  void Play1Click();    // "&Play…": the flipbook player
  void Export1Click();  // "&Export…": the export window
  void Import1Click();  // "&Import…": the import window
  // Frames came into the folder from elsewhere (an import): the file
  // lists show them.
  void FramesArrived() { UpdateFileLists(); }

  // Frame files.
  void Button2Click();     // "Save": writes the surface as frame "File No."
  void Button4Click();     // " Open": reads the chosen file onto the surface
  void SpinEdit1Change();  // "File No.": under overwrite "Yes" shows that frame

  // Onion skin.
  void Button6MouseDown();  // "Pre" held: the frame before in the overlay
  void Button6MouseUp();    // "Pre" let go: hides the overlay
  void Button7MouseDown();  // "Next" held: the frame after in the overlay
  void Button7MouseUp();    // "Next" let go: hides the overlay
  void Edit2Change();       // inbetweening file chosen: shown in the overlay

  // Inbetweening.
  void Button8Click();   // "Begin": the chosen frame into Panel5
  void Button9Click();   // "Last": the chosen frame into Panel6
  void Button10Click();  // "Execute": renumbers the run, a free number after each frame

  // Runs a handler the way the event loop does: an error is shown and the
  // program goes on. Returns false when the handler failed.
  bool Run(const std::function<void()>& handler) const { return Dispatch(reporter_, handler); }

  // The values a press acts with, read from the controls now.
  PressValues ReadPressValues();

  const std::string& Directory() const { return directory_; }
  // Whether the surface holds strokes no Save has written (since the
  // start, "cls", a Save, or a frame read onto it).
  bool SurfaceUnsaved() const { return unsaved_; }
  // Reads a picture kept from an earlier session onto the surface, as
  // " Open" reads a frame; it stays unsaved until a Save.
  void ShowRecovered(const std::string& path);
  // The language the captions are shown in now (kLanguageEng, kLanguageJp);
  // RadioGroup4 is the one for the next start.
  int ShownLanguage() const { return shown_language_; }
  std::string PathOf(const std::string& name) const { return PathIn(directory_, name); }

  // The page colour behind the eraser preview (the system's button face).
  ColorWord page_colour = 0xF0F0F0;  // 0x00BBGGRR
  // The view sets this to close the real window.
  std::function<void()> close_window;
  // The view sets these to open the player and the export window.
  std::function<void()> open_player;
  std::function<void()> open_export;
  std::function<void()> open_import;
  // The view sets this to hear of renames that Execute ran (the exposure
  // sheet keeps them to undo).
  std::function<void(const std::vector<SheetStep>&)> frames_renumbered;
  // A seam for fault tests: makes the n-th write of frame or settings files fail.
  WriteFaults write_faults;

  // The window.
  std::string Caption;  // "Kestrin Drawing Tool": the title bar

  // Children of the window.
  Image Image1;        // the drawing surface, 640 x 480
  Image Image2;        // the onion-skin overlay, above the surface; hidden but on "Inbetweening"
  TabSet TabSet1;      // "Draw", "File", "Inbetweening", "Initalize"
  Notebook Notebook1;  // the pages of the four tabs (kPageDraw...)

  // Page "main" (tab "Draw").
  Captioned Button3;       // "Div Line"
  Captioned Button1;       // "cls"
  RadioGroup RadioGroup1;  // "Edge Color": "Blue" ... "Yelow", the pen's and dots' rim
  Captioned Panel4;        // plate holding Notebook2
  Notebook Notebook2;      // the tool pages "pen", "erase", "dot" (kToolPen...)
  RadioGroup RadioGroup6;  // "Tool": "Pen", "Erase", "Dot"
  Captioned Panel2;        // plate of the frame controls below
  Captioned Label1;        // "File No."
  SpinEdit SpinEdit1;      // "File No.", 0-999: the frame Save writes
  Captioned Button2;       // "Save"
  Captioned Button6;       // "Pre": held, shows the frame before
  Captioned Button7;       // "Next": held, shows the frame after
  RadioGroup RadioGroup5;  // "File Over Write": "Yes", "No" (kOverwriteNo: never replace)
  RadioGroup RadioGroup3;  // "Save+CLS": "Yes" clears after Save, "No"

  // Tool page "pen".
  Captioned Panel1;        // an empty plate
  Captioned Label2;        // "Dim"
  Captioned Label3;        // "Width"
  Captioned Label4;        // "Wave"
  Captioned Label5;        // "Bend"
  SpinEdit SpinEdit2;      // "Dim", 1-4: how far cross-sections scatter along the stroke
  SpinEdit SpinEdit3;      // "Width", 1-7: the random part of the half-width
  SpinEdit SpinEdit4;      // "Wave", 0-8: waves along the stroke
  SpinEdit SpinEdit5;      // "Bend", 0-30 by 3: the bow (32 divides by zero)
  RadioGroup RadioGroup2;  // "Turn to": "Left", "Rite", the side the bow bends to

  // Tool page "erase".
  Image Image3;        // the eraser preview, 129 x 129
  Captioned Label9;    // "Size"
  SpinEdit SpinEdit9;  // "Size", 10-50 by 10: the eraser's radius

  // Tool page "dot".
  Captioned Label6;    // "Numbers"
  Captioned Label7;    // "Area"
  Captioned Label8;    // "Size"
  SpinEdit SpinEdit6;  // "Numbers", 5-30 by 5: dots a press sprays
  SpinEdit SpinEdit7;  // "Area", 30-90 by 10: the spray's diameter
  SpinEdit SpinEdit8;  // "Size", 1-3: the dots' random radius part

  // Page "file".
  Edit Edit1;                // the mask "*.bmp", then the chosen file's name
  FileListBox FileListBox1;  // the folder's files through Edit1's mask
  Captioned Button4;         // " Open"

  // Page "inbetweening".
  Edit Edit2;                // the chosen file's name (shown in the overlay)
  FileListBox FileListBox2;  // the folder's files, chosen into Edit2
  Captioned Button8;         // "Begin"
  Captioned Panel5;          // the begin frame's name
  Captioned Button9;         // "Last"
  Captioned Panel6;          // the last frame's name
  Captioned Button10;        // "Execute"

  // Page "Setting" (tab "Initalize").
  Captioned Panel3;        // "Initialize": the page's title
  RadioGroup RadioGroup4;  // "Language": "Eng", "Jp" (from the next start)
  RadioGroup RadioGroup7;  // "BG Color": "Black", "RT-200", "R-25", the cleared surface

  // Hidden page: pointer holders and the two texts.
  SpinEdit SEx, SEy;  // the pointer's last position on the surface
  Memo Memo1;         // the settings file's lines
  Memo Memo2;         // the stroke log, one line a recorded press

  // Menus.
  MenuItem F1;          // "&File"
  MenuItem Open1;       // "&Open"
  MenuItem Save1;       // "&Save"
  MenuItem eXit2;       // "e&Xit"
  MenuItem Edit3;       // "&Edit"
  MenuItem Undo1;       // "&Undo"
  MenuItem Redo1;       // "&Redo"
  MenuItem Animation1;  // "&Animation"
  MenuItem Play1;       // "&Play…"
  MenuItem Export1;     // "&Export…"
  // The light table's menu entries.
  MenuItem LightTable1;          // "&Light Table"
  MenuItem LightTableSettings1;  // "Light Table &Settings…"
  MenuItem ExposureSheet1;       // "E&xposure Sheet…"
  MenuItem Sound1;               // "So&und…"
  MenuItem Import1;              // "&Import…"

  // The pen's line state.
  PenLine Line;

  // The process's one random source.
  Random Rand;

 private:
  // Binds the handlers that control changes run.
  void BindChangeHandlers();
  // Steps the frame number to the first one without a file ("No" under
  // "File Over Write") and names that frame.
  FileTarget FirstFreeFrame();
  // Reads a file into an image control; the frame directory holds it.
  void ReadFrame(Image& image, const std::string& name);
  // Shows a neighbouring frame in the overlay when its file exists.
  void ShowNeighbour(long long number);
  // Re-reads both file lists: they show the same folder through the same
  // mask, so it is read once.
  void UpdateFileLists();

  // The log lines Undo dropped, the last dropped last: Redo takes them back
  // until a new click or "cls" starts another history.
  std::vector<std::string> redo_lines_;
  bool unsaved_ = false;
  // Replays the log onto the surface; sets the controls from its last
  // click's values as Action5Execute does when `set_controls`. A drawing
  // line carries none of them, so its Undo and Redo leave them alone.
  void Replay(bool set_controls);
  // The replay's buffers and checkpoints, kept from one Undo to the next.
  ReplayScratch replay_;
  // While the surface is what its log draws over a plain clear (since the
  // start, "cls" or a replay, and no frame read onto it), the clear's
  // colour and the random source's seed then: a drawing line appended
  // while the seed still stands (no line drew a random value) may leave a
  // checkpoint, so even the first Undo of a long session is quick.
  struct PlainClear {
    ColorWord colour;
    std::uint32_t seed;
  };
  std::optional<PlainClear> plain_clear_;
  void ClearedPlainly();
  void KeepCheckpointAfterDrawing();

  // The control behind each line of the settings file after the version.
  struct SettingsEntry {
    SettingsLine line;
    ValueControl control;
  };
  std::vector<SettingsEntry> SettingsTable();

  // The control each value of a press is read from and Undo restores.
  struct PressControl {
    int PressValues::*value;
    ValueControl control;
  };
  // Thirteen: every value of PressValues.
  std::array<PressControl, 13> PressControls();
  ValueControl ControlOf(int PressValues::*value);

  // Every shown text with its caption record; applying a language is one
  // pass over it.
  struct CaptionSlot {
    std::string* text;
    const captions::Caption* caption;
  };
  std::vector<CaptionSlot> CaptionSlots();
  void ApplyLanguage(int language);

  std::string directory_;
  ErrorReporter reporter_;
  int shown_language_ = kLanguageEng;
};

}  // namespace kestrin
