// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/form.h"

#include <algorithm>
#include <utility>

#include "app/captions.h"
#include "frames/frame_folder.h"
#include "frames/frames.h"
#include "platform/text.h"
#include "render/surface.h"
#include "render/tools.h"

namespace kestrin {

namespace c = captions;

namespace {

// Copies each string of a fixed array into a vector; N comes from the array reference, so no count
// is passed.
template <std::size_t N>
std::vector<std::string> Texts(const char* const (&items)[N]) {
  return {std::begin(items), std::end(items)};
}

// The English texts of a list of captions.
template <std::size_t N>
std::vector<std::string> Texts(const c::Caption (&items)[N]) {
  std::vector<std::string> texts;
  // Keeps the order of the caption array, so item i of a list matches caption i, which
  // CaptionSlots relies on.
  for (const c::Caption& item : items) texts.emplace_back(item.en);
  return texts;
}

// The settings text: CR LF, a lone CR and a lone LF all end a line; text
// after the last line end is a line of its own.
std::vector<std::string> SplitLines(const std::vector<std::uint8_t>& bytes) {
  // Example: "a\r\nb\rc\n" gives "a", "b" and "c"; "a\nb" gives "a" and "b"; "\n\n" gives two
  // empty lines; empty input gives no lines.
  std::vector<std::string> lines;
  std::string current;
  // Set while characters follow the last line end, so a file ending in a line end adds no empty
  // last line.
  bool pending = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char ch = static_cast<char>(bytes[i]);
    if (ch == '\r' || ch == '\n') {
      lines.push_back(std::move(current));
      current.clear();
      pending = false;
      // A CR followed by LF is one line end: the LF is skipped so it does not yield an extra empty
      // line.
      if (ch == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      current.push_back(ch);
      pending = true;
    }
  }
  if (pending) lines.push_back(std::move(current));
  return lines;
}

std::string LineAt(const std::vector<std::string>& lines, std::size_t n) {
  // Past the end the line reads as empty, so a short settings file gives empty text rather than an
  // out-of-range access.
  return n < lines.size() ? lines[n] : std::string();
}

// The settings file has 15 short lines and nothing after line 14 counts, so
// only its start is read; a damaged file cannot stall the start.
constexpr std::size_t kSettingsReadLimit = 4096;
// A bad line is quoted only as far as a message box can show it.
constexpr std::size_t kQuotedLineChars = 40;

}  // namespace

// The file lists read directory before it is moved into directory_ at the end of this list, so
// directory_ must stay declared after FileListBox1 and FileListBox2 in the class, because members
// are built in declaration order. Every caption starts English; FormCreate switches to Japanese
// when the settings ask for it.
TForm1::TForm1(std::string directory, ErrorReporter reporter)
    : Caption(c::kFormCaption.en),
      Image1(640, 480, {4, 4, 640, 480}),
      Image2(640, 480, {4, 4, 640, 480}, /*visible=*/false),
      TabSet1(Texts(c::kTabs)),
      Notebook1{Texts(c::kPages), kPageDraw},
      Button3{c::kDivLine.en, {8, 8, 73, 25}},
      Button1{c::kCls.en, {88, 8, 49, 25}},
      RadioGroup1(c::kEdgeColor.en, Texts(c::kEdgeColors), 2, 5, {8, 36, 129, 73}),
      Panel4{"", {8, 112, 129, 145}},
      Notebook2{Texts(c::kToolPages), kToolDot},
      RadioGroup6(c::kTool.en, Texts(c::kTools), 2, kToolPen, {8, 260, 129, 53}),
      Panel2{"", {8, 316, 129, 77}},
      Label1{c::kFileNo.en, {8, 4, 0, 0}},
      SpinEdit1(0, kHighestSaveNumber, 1, 0, 3, {8, 19, 57, 22}),
      Button2{c::kSave.en, {72, 8, 49, 33}},
      Button6{c::kPre.en, {8, 44, 49, 25}},
      Button7{c::kNext.en, {72, 44, 49, 25}},
      RadioGroup5(c::kFileOverWrite.en, Texts(c::kYesNo), 2, kOverwriteNo, {8, 396, 129, 33}),
      RadioGroup3(c::kSaveCls.en, Texts(c::kYesNo), 2, kSaveClsNo, {8, 432, 129, 33}),
      Panel1{"", {0, 0, 0, 0}},
      Label2{c::kDim.en, {8, 16, 0, 0}},
      Label3{c::kWidth.en, {8, 40, 0, 0}},
      Label4{c::kWave.en, {8, 64, 0, 0}},
      Label5{c::kBend.en, {8, 88, 0, 0}},
      SpinEdit2(1, 4, 1, 1, 0, {64, 8, 41, 22}),
      SpinEdit3(1, 7, 1, 2, 0, {64, 32, 41, 22}),
      SpinEdit4(0, 8, 1, 1, 0, {64, 56, 41, 22}),
      SpinEdit5(0, 30, 3, 0, 0, {64, 80, 41, 22}),
      RadioGroup2(c::kTurnTo.en, Texts(c::kTurns), 2, 0, {4, 104, 117, 33}),
      Image3(129, 129, {0, 8, 129, 129}),
      Label9{c::kSize.en, {16, 16, 0, 0}},
      SpinEdit9(10, 50, 10, 10, 0, {64, 16, 49, 22}),
      Label6{c::kNumbers.en, {16, 8, 0, 0}},
      Label7{c::kArea.en, {16, 40, 0, 0}},
      Label8{c::kSize.en, {16, 72, 0, 0}},
      SpinEdit6(5, 30, 5, 10, 2, {72, 8, 49, 22}),
      SpinEdit7(30, 90, 10, 30, 0, {72, 40, 49, 22}),
      SpinEdit8(1, 3, 1, 1, 0, {72, 72, 49, 22}),
      Edit1("*.bmp", {8, 8, 113, 21}),
      FileListBox1(directory, "*.bmp", &Edit1, {8, 32, 113, 409}),
      Button4{c::kOpen.en, {64, 448, 57, 25}},
      Edit2("*.bmp", {8, 320, 129, 21}),
      FileListBox2(directory, "*.bmp", &Edit2, {8, 8, 129, 305}),
      Button8{c::kBegin.en, {8, 352, 49, 25}},
      Panel5{"", {64, 352, 73, 25}},
      Button9{c::kLast.en, {8, 384, 49, 25}},
      Panel6{"", {64, 384, 73, 25}},
      Button10{c::kExecute.en, {64, 424, 73, 25}},
      Panel3{c::kInitialize.en, {8, 8, 121, 25}},
      RadioGroup4(c::kLanguage.en, Texts(c::kLanguages), 2, kLanguageEng, {8, 40, 121, 41}),
      RadioGroup7(c::kBgColor.en, Texts(c::kBgColors), 1, 0, {8, 88, 121, 89}),
      SEx(0, 0, 0, 0),
      SEy(0, 0, 0, 0),
      F1{c::kMenuFile.en},
      Open1{c::kMenuOpen.en},
      Save1{c::kMenuSave.en},
      eXit2{c::kMenuExit.en},
      Edit3{c::kMenuEdit.en},
      Undo1{c::kMenuUndo.en},
      Redo1{c::kMenuRedo.en},
      Animation1{c::kMenuAnimation.en},
      Play1{c::kMenuPlay.en},
      Export1{c::kMenuExport.en},
      LightTable1{c::kMenuLightTable.en},
      LightTableSettings1{c::kMenuLightTableSettings.en},
      ExposureSheet1{c::kMenuExposureSheet.en},
      Sound1{c::kMenuSound.en},
      Import1{c::kMenuImport.en},
      directory_(std::move(directory)),
      reporter_(std::move(reporter)) {
  // Handlers are bound only once every control exists. The lambdas keep this, so the form must not
  // be copied or moved afterwards.
  BindChangeHandlers();
}

void TForm1::BindChangeHandlers() {
  // A handler run by a control change is dispatched on its own: its error is
  // shown there and the code that made the change goes on.
  auto nested = [this](void (TForm1::*handler)()) {
    // Each call of nested yields a lambda holding this and the member pointer. Run then calls the
    // handler, so an error it throws is reported by Run and does not reach the setter that changed
    // the control.
    return [this, handler] { Run([this, handler] { (this->*handler)(); }); };
  };
  TabSet1.on_click = nested(&TForm1::TabSet1Click);
  RadioGroup6.on_click = nested(&TForm1::RadioGroup6Click);
  SpinEdit9.on_change = nested(&TForm1::SpinEdit9Change);
  SpinEdit1.on_change = nested(&TForm1::SpinEdit1Change);
  Edit2.on_change = nested(&TForm1::Edit2Change);
}

// ---- Start-up, close and the settings file ----

void TForm1::FormCreate() {
  // The line state starts at 0, so no right-click anchor is pending.
  Line.LineState = 0;
  // Shows the page of the current tab, refreshes the file lists and sets the overlay's visibility
  // before the settings are read.
  TabSet1Click();
  // What saves killed part-way left behind in the frame folder.
  RemoveStaleTemporaryFiles(directory_);
  const std::string path = PathOf(kSettingsFileName);
  if (FileExists(path)) {
    // At most kSettingsReadLimit bytes are read, then split into Memo1's lines.
    Memo1.lines = SplitLines(ReadFileHead(path, kSettingsFileName, kSettingsReadLimit));
    // If the first line is not the current version, none of the values are applied and the
    // controls keep their constructor defaults.
    if (LineAt(Memo1.lines, 0) == kSettingsVersion) {
      for (const SettingsEntry& entry : SettingsTable()) {
        // Each entry's line number indexes the lines read; a line past the end gives an empty
        // string. The second argument limits how much of a bad line an error quotes.
        entry.control.Set(
            StrToInt(LineAt(Memo1.lines, static_cast<std::size_t>(entry.line)), kQuotedLineChars));
      }
    }
    // The tool page follows the tool choice even when the version did not match.
    Notebook2.page_index = RadioGroup6.ItemIndex();
  } else {
    // With no settings file, one is written at once from the controls' current values.
    Action1Execute();
  }
  // Captions are already English from the constructor, so only Japanese needs applying here.
  if (RadioGroup4.ItemIndex() == kLanguageJp) Action2Execute();
  // Sets the tool's page and the line state to match the tool the settings chose.
  RadioGroup6Click();
  Memo2.lines.clear();
  // The surface is cleared to the chosen background and then recorded as a plain clear, which
  // replay checkpoints need.
  ClearSurface(Image1.canvas, RadioGroup7.ItemIndex());
  ClearedPlainly();
}

bool TForm1::FormClose() {
  // Saves the settings through Run and returns what Run returns for that save.
  return Run([this] { Action1Execute(); });
}

std::vector<TForm1::SettingsEntry> TForm1::SettingsTable() {
  // Reading in FormCreate and writing in Action1Execute both walk this table, so a setting added
  // here is read and written alike. The version line is not in it.
  return {{kSettingEdgeColor, RadioGroup1}, {kSettingDim, SpinEdit2},
          {kSettingWidth, SpinEdit3},       {kSettingWave, SpinEdit4},
          {kSettingBend, SpinEdit5},        {kSettingTurnTo, RadioGroup2},
          {kSettingSaveCls, RadioGroup3},   {kSettingLanguage, RadioGroup4},
          {kSettingOverwrite, RadioGroup5}, {kSettingNumbers, SpinEdit6},
          {kSettingArea, SpinEdit7},        {kSettingDotSize, SpinEdit8},
          {kSettingEraserSize, SpinEdit9},  {kSettingBgColor, RadioGroup7}};
}

void TForm1::Action1Execute() {
  // Lines not named in the table stay empty.
  Memo1.lines.assign(kSettingsLineCount, std::string());
  Memo1.lines[kSettingsVersionLine] = kSettingsVersion;
  for (const SettingsEntry& entry : SettingsTable()) {
    Memo1.lines[static_cast<std::size_t>(entry.line)] = IntToStr(entry.control.Get());
  }
  std::string text;
  // Every line, the last too, ends in CR LF; SplitLines reads such text back with no extra empty
  // line.
  for (const std::string& line : Memo1.lines) text += line + "\r\n";
  WriteFileSafely(PathOf(kSettingsFileName), kSettingsFileName,
                  std::vector<std::uint8_t>(text.begin(), text.end()), &write_faults);
}

std::vector<TForm1::CaptionSlot> TForm1::CaptionSlots() {
  // Each text shown on screen is paired with its caption, so ApplyLanguage switches them all in
  // one pass.
  std::vector<CaptionSlot> slots = {{&Caption, &c::kFormCaption},
                                    {&Button3.caption, &c::kDivLine},
                                    {&Button1.caption, &c::kCls},
                                    {&Button6.caption, &c::kPre},
                                    {&Button7.caption, &c::kNext},
                                    {&RadioGroup1.caption, &c::kEdgeColor},
                                    {&Label2.caption, &c::kDim},
                                    {&Label3.caption, &c::kWidth},
                                    {&Label4.caption, &c::kWave},
                                    {&Label5.caption, &c::kBend},
                                    {&Label6.caption, &c::kNumbers},
                                    {&Label7.caption, &c::kArea},
                                    {&Label8.caption, &c::kSize},
                                    {&Label9.caption, &c::kSize},
                                    {&RadioGroup2.caption, &c::kTurnTo},
                                    {&RadioGroup3.caption, &c::kSaveCls},
                                    {&Label1.caption, &c::kFileNo},
                                    {&Button2.caption, &c::kSave},
                                    {&Button4.caption, &c::kOpen},
                                    {&Panel3.caption, &c::kInitialize},
                                    {&RadioGroup4.caption, &c::kLanguage},
                                    {&RadioGroup5.caption, &c::kFileOverWrite},
                                    {&RadioGroup6.caption, &c::kTool},
                                    {&Button8.caption, &c::kBegin},
                                    {&Button9.caption, &c::kLast},
                                    {&Button10.caption, &c::kExecute},
                                    {&RadioGroup7.caption, &c::kBgColor},
                                    {&F1.caption, &c::kMenuFile},
                                    {&Open1.caption, &c::kMenuOpen},
                                    {&Save1.caption, &c::kMenuSave},
                                    {&eXit2.caption, &c::kMenuExit},
                                    {&Edit3.caption, &c::kMenuEdit},
                                    {&Undo1.caption, &c::kMenuUndo},
                                    {&Redo1.caption, &c::kMenuRedo},
                                    {&Animation1.caption, &c::kMenuAnimation},
                                    {&Play1.caption, &c::kMenuPlay},
                                    {&Export1.caption, &c::kMenuExport},
                                    {&LightTable1.caption, &c::kMenuLightTable},
                                    {&LightTableSettings1.caption, &c::kMenuLightTableSettings},
                                    {&ExposureSheet1.caption, &c::kMenuExposureSheet},
                                    {&Sound1.caption, &c::kMenuSound},
                                    {&Import1.caption, &c::kMenuImport}};
  // The texts of the lists, item by item. (Texts with no Japanese stay
  // English: "File No.", "Yes", "Eng", "RT-200", ….)
  auto add_items = [&slots](std::vector<std::string>& texts, auto& items) {
    // Stops at the shorter of the control's list and the caption array; any extra items keep their
    // texts.
    for (std::size_t i = 0; i < texts.size() && i < std::size(items); ++i) {
      slots.push_back({&texts[i], &items[i]});
    }
  };
  add_items(TabSet1.tabs, c::kTabs);
  add_items(RadioGroup1.items, c::kEdgeColors);
  add_items(RadioGroup2.items, c::kTurns);
  add_items(RadioGroup3.items, c::kYesNo);
  add_items(RadioGroup4.items, c::kLanguages);
  add_items(RadioGroup5.items, c::kYesNo);
  add_items(RadioGroup6.items, c::kTools);
  add_items(RadioGroup7.items, c::kBgColors);
  return slots;
}

void TForm1::ApplyLanguage(int language) {
  shown_language_ = language;
  for (const CaptionSlot& slot : CaptionSlots()) {
    // A caption with no Japanese falls back to English, so switching to Japanese leaves it
    // English.
    const char* jp = slot.caption->jp;
    *slot.text = language == kLanguageJp && jp != nullptr ? jp : slot.caption->en;
  }
}

void TForm1::Action2Execute() { ApplyLanguage(kLanguageJp); }

// ---- Window, tabs and menus ----

void TForm1::TabSet1Click() {
  // The overlay is emptied on every tab change, so a neighbour frame or earlier choice does not
  // stay drawn.
  ClearOverlay(Image2.canvas);
  Notebook1.page_index = TabSet1.TabIndex();
  UpdateFileLists();
  // The overlay image is shown only on the inbetweening page.
  Image2.visible = Notebook1.page_index == kPageInbetweening;
}

void TForm1::UpdateFileLists() {
  // FileListBox1 is refreshed first because FileListBox2 is filled from its items.
  FileListBox1.Update();
  FileListBox2.Update(FileListBox1.Items());
}

void TForm1::Open1Click() { TabSet1.SetTabIndex(kPageFile); }

void TForm1::Save1Click() { Button2Click(); }

void TForm1::eXit2Click() {
  // An unset callback makes the menu item do nothing; the same holds for the player, export and
  // import.
  if (close_window) close_window();
}

void TForm1::Play1Click() {
  if (open_player) open_player();
}

void TForm1::Export1Click() {
  if (open_export) open_export();
}

void TForm1::Import1Click() {
  if (open_import) open_import();
}

// ---- Pointer input and the line state ----

std::array<TForm1::PressControl, 13> TForm1::PressControls() {
  using V = PressValues;
  // Maps each field of PressValues to the control holding it; SEx and SEy hold the pointer
  // position that moves report.
  return {{{&V::tool, RadioGroup6},
           {&V::x, SEx},
           {&V::y, SEy},
           {&V::edge, RadioGroup1},
           {&V::dim, SpinEdit2},
           {&V::width, SpinEdit3},
           {&V::wave, SpinEdit4},
           {&V::bend, SpinEdit5},
           {&V::turn, RadioGroup2},
           {&V::eraser_size, SpinEdit9},
           {&V::numbers, SpinEdit6},
           {&V::area, SpinEdit7},
           {&V::dot_size, SpinEdit8}}};
}

ValueControl TForm1::ControlOf(int PressValues::*value) {
  // Linear search over the 13 entries; a field not in the table raises an Error.
  for (const PressControl& entry : PressControls()) {
    if (entry.value == value) return entry.control;
  }
  throw Error("no control holds this press value");
}

PressValues TForm1::ReadPressValues() {
  PressValues v;
  // Takes every value at one moment, so the log line and the drawing see the same values.
  for (const PressControl& entry : PressControls()) v.*entry.value = entry.control.Get();
  return v;
}

void TForm1::Image1MouseMove(int x, int y) {
  // A move only records the position; a press later reads it from SEx and SEy, so a press acts at
  // the last reported move.
  SEx.SetValue(x);
  SEy.SetValue(y);
}

void TForm1::Image1MouseDown(MouseButton button) {
  switch (button) {
    case MouseButton::kLeft:
      // The line is logged before drawing, with the line state the press starts from.
      Action4Execute();
      ActOnLeftPress(Line, Image1.canvas, Rand, ReadPressValues());
      break;
    case MouseButton::kRight:
      // The line state is reset first, so the pen's log line records 0 before the new anchor is
      // set.
      Button3Click();
      if (RadioGroup6.ItemIndex() == kToolPen) Action4Execute();
      // The anchor is the last reported move position; state 1 makes the next left press continue
      // from it.
      Line.Anchor = {SEx.Value(), SEy.Value()};
      Line.LineState = 1;
      break;
    case MouseButton::kMiddle:
      break;
  }
}

void TForm1::Button3Click() { Line.LineState = 0; }

void TForm1::RadioGroup6Click() {
  const int tool = RadioGroup6.ItemIndex();
  // With nothing chosen (index below 0) the page stays; the line state is 1 for every choice
  // except the pen.
  if (tool >= 0) Notebook2.page_index = tool;
  Line.LineState = tool == kToolPen ? 0 : 1;
}

void TForm1::SpinEdit9Change() { DrawEraserPreview(Image3.canvas, SpinEdit9.Value(), page_colour); }

// ---- Stroke log ----

void TForm1::Action4Execute() {
  // A new logged action empties the redo stack, since the undone lines no longer follow the log.
  Memo2.lines.push_back(FormatLogLine(Line.LineState, ReadPressValues()));
  redo_lines_.clear();
  unsaved_ = true;
}

void TForm1::Action5Execute() { Replay(true); }

void TForm1::Replay(bool set_controls) {
  PressValues carried;
  // Records whether the surface is plain before replaying; Undo, Redo and the settings start clear
  // the surface before this.
  ClearedPlainly();
  ReplayLog(Memo2.lines, Line, Image1.canvas, Rand, carried, replay_);
  // Drawing lines pass false, so undoing or redoing them leaves the controls as they are.
  if (!set_controls) return;
  // The tool (whose click shows its page), the colour and the position,
  // then the fields the last line's tool logs.
  for (int PressValues::*value :
       {&PressValues::tool, &PressValues::edge, &PressValues::x, &PressValues::y}) {
    ControlOf(value).Set(carried.*value);
  }
  // Only the fields logged for the carried tool are set; the others keep their current values.
  for (const ToolField& field : ToolFields(carried.tool)) {
    ControlOf(field.value).Set(carried.*field.value);
  }
}

void TForm1::Undo1Click() {
  // An empty log is only redrawn; otherwise its last line moves to the redo stack.
  bool drawing = false;
  if (!Memo2.lines.empty()) {
    drawing = IsDrawingLine(Memo2.lines.back());
    redo_lines_.push_back(std::move(Memo2.lines.back()));
    Memo2.lines.pop_back();
  }
  ClearSurface(Image1.canvas, RadioGroup7.ItemIndex());
  Replay(!drawing);
  // The drawing counts as unsaved while any log line remains.
  unsaved_ = !Memo2.lines.empty();
}

void TForm1::Redo1Click() {
  // Redo takes the most recently undone line first, as the redo stack is last in, first out.
  if (redo_lines_.empty()) return;
  const bool drawing = IsDrawingLine(redo_lines_.back());
  Memo2.lines.push_back(std::move(redo_lines_.back()));
  redo_lines_.pop_back();
  ClearSurface(Image1.canvas, RadioGroup7.ItemIndex());
  Replay(!drawing);
  unsaved_ = true;
}

void TForm1::AppendDrawingLine(std::string line) {
  // Lines drawn outside the press handlers enter the log here: redo is emptied and a checkpoint
  // may be kept.
  Memo2.lines.push_back(std::move(line));
  redo_lines_.clear();
  unsaved_ = true;
  KeepCheckpointAfterDrawing();
}

void TForm1::ClearedPlainly() {
  // plain_clear_ holds the colour and random seed only when the picture is one plain colour;
  // otherwise it stays empty.
  plain_clear_.reset();
  if (const auto colour = ReplayCheckpoints::PlainColour(Image1.canvas.Picture())) {
    plain_clear_ = PlainClear{*colour, Rand.Seed()};
  }
}

void TForm1::KeepCheckpointAfterDrawing() {
  const std::size_t count = Memo2.lines.size();
  // A checkpoint needs a plain start, the same seed since it, and a log whose length is a multiple
  // of kSpacing: 2×kSpacing lines qualify, 2×kSpacing+1 do not.
  if (!plain_clear_ || Rand.Seed() != plain_clear_->seed ||
      count % ReplayCheckpoints::kSpacing != 0) {
    return;
  }
  const Raster& picture = Image1.canvas.Picture();
  // Index count picks the key of the whole log, so PrefixKeys must yield one key for each prefix
  // length from 0 to count.
  const std::uint64_t key =
      ReplayCheckpoints::PrefixKeys(Memo2.lines, picture, plain_clear_->colour)[count];
  replay_.checkpoints.Keep(count, key, picture);
}

void TForm1::Button1Click() {
  ClearSurface(Image1.canvas, RadioGroup7.ItemIndex());
  Line.LineState = 0;
  // The log and the redo stack are both emptied, so a clear cannot be undone.
  Memo2.lines.clear();
  redo_lines_.clear();
  ClearedPlainly();
  unsaved_ = false;
}

// ---- Frame files ----

void TForm1::ReadFrame(Image& image, const std::string& name) {
  // A frame read onto the surface is no line of the log.
  if (&image == &Image1) plain_clear_.reset();
  // Only a read onto the drawing surface marks the work saved; the overlay leaves it as is.
  ReadPictureFile(image, PathOf(name), name);
  if (&image == &Image1) unsaved_ = false;
}

void TForm1::ShowRecovered(const std::string& path) {
  plain_clear_.reset();
  // With no '/' in the path, rfind gives npos, npos + 1 wraps to 0, and the whole path is shown as
  // the name.
  ReadPictureFile(Image1, path, path.substr(path.rfind('/') + 1));
  // A recovered picture is in no frame file yet, so it counts as unsaved.
  unsaved_ = true;
}

FileTarget TForm1::FirstFreeFrame() {
  // A number typed beyond the spinner's range is taken as it is while it
  // is free.
  const int start = SpinEdit1.Value();
  // Example: start 5 with frames 5 and 6 present gives 7, and the spinner moves to 7. A start
  // above kHighestSaveNumber is searched at that number only.
  const long long free = FirstFreeNumber(directory_, start, std::max(start, kHighestSaveNumber));
  // When nothing is free, the spinner is set to the highest number before the error.
  if (free != start) SpinEdit1.SetValue(free < 0 ? kHighestSaveNumber : static_cast<int>(free));
  // At the top of the range every number has its file: nothing may be
  // overwritten, so the save stops there.
  if (free < 0) throw Error(c::kNoFreeFrame);
  const std::string name = FrameFileName(SpinEdit1.Value());
  return {PathOf(name), name};
}

void TForm1::Button2Click() {
  const bool no_overwrite = RadioGroup5.ItemIndex() == kOverwriteNo;
  if (no_overwrite) {
    // Another program saving into the folder may take the number before our
    // file is in place; it then goes to the next free number, as the search
    // would have chosen, and never over the other program's frame.
    const FileTarget first = FirstFreeFrame();
    // The callback runs when the chosen name turns out taken while writing, and yields the next
    // target.
    WriteNewPictureFile(
        Image1, first,
        [this] {
          // Rebuilt from the spinner, which the last FirstFreeFrame set to the number just tried.
          const FileTarget taken{PathOf(FrameFileName(SpinEdit1.Value())),
                                 FrameFileName(SpinEdit1.Value())};
          // Something other than a frame in the way (a folder of that name)
          // is refused as a plain write would refuse it.
          if (!FileExists(taken.path)) throw Error(FormatMessage(kCannotCreate, taken.shown_name));
          // The search starts again at the taken number and moves the spinner past it.
          return FirstFreeFrame();
        },
        &write_faults);
  } else {
    const std::string name = FrameFileName(SpinEdit1.Value());
    WritePictureFile(Image1, PathOf(name), name, &write_faults);
  }
  FileListBox1.Update();
  unsaved_ = false;
  // Clearing after a save runs only once the file is written and the list refreshed.
  if (RadioGroup3.ItemIndex() == kSaveClsYes) Button1Click();
  // In no-overwrite mode the spinner moves past the number just written, ready for the next frame.
  if (no_overwrite) SpinEdit1.SetValue(SpinEdit1.Value() + 1);
}

void TForm1::Button4Click() {
  const std::string name = Edit1.Text();
  // A name with no file does nothing: the picture, number and tab stay.
  if (!FileExists(PathOf(name))) return;
  ReadFrame(Image1, name);
  const int number = OpenedFrameNumber(name);
  SpinEdit1.SetValue(number);
  TabSet1.SetTabIndex(kPageDraw);
  // In no-overwrite mode the spinner moves past the opened frame, so a save does not aim at it.
  if (RadioGroup5.ItemIndex() == kOverwriteNo) SpinEdit1.SetValue(SpinEdit1.Value() + 1);
}

void TForm1::SpinEdit1Change() {
  // Only in overwrite mode does choosing a number load that frame and end the pending line.
  if (RadioGroup5.ItemIndex() != kOverwriteYes) return;
  const std::string name = FrameFileName(SpinEdit1.Value());
  if (FileExists(PathOf(name))) ReadFrame(Image1, name);
  Button3Click();
}

// ---- Onion skin ----

void TForm1::ShowNeighbour(long long number) {
  const std::string name = FrameFileName(number);
  // A missing neighbour leaves the overlay as it was.
  if (!FileExists(PathOf(name))) return;
  ReadFrame(Image2, name);
  Image2.visible = true;
}

void TForm1::Button6MouseDown() {
  const int number = SpinEdit1.Value();
  // Frame numbers start at 0, so there is no neighbour before frame 0.
  if (number <= 0) return;
  ShowNeighbour(static_cast<long long>(number) - 1);
}

void TForm1::Button6MouseUp() { Image2.visible = false; }

// Widened before adding 1, so the highest int does not overflow.
void TForm1::Button7MouseDown() { ShowNeighbour(static_cast<long long>(SpinEdit1.Value()) + 1); }

void TForm1::Button7MouseUp() { Image2.visible = false; }

void TForm1::Edit2Change() {
  const std::string name = Edit2.Text();
  // A typed name with no file leaves the overlay unchanged.
  if (FileExists(PathOf(name))) ReadFrame(Image2, name);
}

// ---- Inbetweening ----

namespace {

bool IsFrameChoice(const std::string& text, const std::string& path) {
  // A frame choice needs a three-digit frame name and an existing file.
  return IsThreeDigitFrameName(text) && FileExists(path);
}

}  // namespace

void TForm1::Button8Click() {
  const std::string text = Edit2.Text();
  // The begin choice is kept only as the panel's caption, which Button10Click parses back.
  if (IsFrameChoice(text, PathOf(text))) Panel5.caption = text;
}

void TForm1::Button9Click() {
  const std::string text = Edit2.Text();
  if (IsFrameChoice(text, PathOf(text))) Panel6.caption = text;
}

void TForm1::Button10Click() {
  int begin = ParseFrameNumber(Panel5.caption);
  int last = ParseFrameNumber(Panel6.caption);
  // Runs only when both ends are chosen and differ.
  if (begin != last && !Panel5.caption.empty() && !Panel6.caption.empty()) {
    // Swaps so begin is below last; the panels swap too, matching the numbers.
    if (begin > last) {
      std::swap(Panel5.caption, Panel6.caption);
      std::swap(begin, last);
    }
    // Through the exposure sheet's journal: the view gets the renames that
    // ran, also those before a failed one, so that the sheet can undo them.
    std::vector<SheetStep> done;
    // done gathers each step that ran, also when a later one fails, and the view gets them before
    // the error goes on.
    try {
      RunInbetweening(directory_, FileListBox2.Items(), begin, last, done);
    } catch (...) {
      if (frames_renumbered && !done.empty()) frames_renumbered(done);
      throw;
    }
    if (frames_renumbered && !done.empty()) frames_renumbered(done);
  }
  // Lists are refreshed and both choices cleared whether or not anything ran.
  UpdateFileLists();
  Panel5.caption.clear();
  Panel6.caption.clear();
  ClearOverlay(Image2.canvas);
}

}  // namespace kestrin
