// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/form.h"

#include <utility>

#include "app/captions.h"
#include "frames/frames.h"
#include "platform/text.h"
#include "render/surface.h"
#include "render/tools.h"

namespace kestrin {

namespace c = captions;

namespace {

template <std::size_t N>
std::vector<std::string> Texts(const char* const (&items)[N]) {
  return {std::begin(items), std::end(items)};
}

// Cuts a UTF-8 text into its single characters.
std::vector<std::string> Characters(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = 1;
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0xF0) {
      n = 4;
    } else if (lead >= 0xE0) {
      n = 3;
    } else if (lead >= 0xC0) {
      n = 2;
    }
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

// The settings text: CR LF, a lone CR and a lone LF all end a line; text
// after the last line end is a line of its own.
std::vector<std::string> SplitLines(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::string> lines;
  std::string current;
  bool pending = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char ch = static_cast<char>(bytes[i]);
    if (ch == '\r' || ch == '\n') {
      lines.push_back(std::move(current));
      current.clear();
      pending = false;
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
  return n < lines.size() ? lines[n] : std::string();
}

// The settings file has 15 short lines and nothing after line 14 counts, so
// only its start is read; a damaged file cannot stall the start.
constexpr std::size_t kSettingsReadLimit = 4096;
// A bad line is quoted only as far as a message box can show it.
constexpr std::size_t kQuotedLineChars = 40;

}  // namespace

TForm1::TForm1(std::string directory, ErrorReporter reporter)
    : Caption(c::kFormCaption),
      Image1(640, 480, {4, 4, 640, 480}),
      Image2(640, 480, {4, 4, 640, 480}, /*visible=*/false),
      TabSet1(Texts(c::kTabs)),
      Notebook1{Texts(c::kPages), 0},
      Button3{c::kDivLine, {8, 8, 73, 25}},
      Button1{c::kCls, {88, 8, 49, 25}},
      RadioGroup1(c::kEdgeColor, Texts(c::kEdgeColors), 2, 5, {8, 36, 129, 73}),
      Panel4{"", {8, 112, 129, 145}},
      Notebook2{Texts(c::kToolPages), 2},
      RadioGroup6(c::kTool, Texts(c::kTools), 2, 0, {8, 260, 129, 53}),
      Panel2{"", {8, 316, 129, 77}},
      Label1{c::kFileNo, {8, 4, 0, 0}},
      SpinEdit1(0, 999, 1, 0, 3, {8, 19, 57, 22}),
      Button2{c::kSave, {72, 8, 49, 33}},
      Button6{c::kPre, {8, 44, 49, 25}},
      Button7{c::kNext, {72, 44, 49, 25}},
      RadioGroup5(c::kFileOverWrite, Texts(c::kYesNo), 2, 1, {8, 396, 129, 33}),
      RadioGroup3(c::kSaveCls, Texts(c::kYesNo), 2, 1, {8, 432, 129, 33}),
      Panel1{"", {0, 0, 0, 0}},
      Label2{c::kDim, {8, 16, 0, 0}},
      Label3{c::kWidth, {8, 40, 0, 0}},
      Label4{c::kWave, {8, 64, 0, 0}},
      Label5{c::kBend, {8, 88, 0, 0}},
      SpinEdit2(1, 4, 1, 1, 0, {64, 8, 41, 22}),
      SpinEdit3(1, 7, 1, 2, 0, {64, 32, 41, 22}),
      SpinEdit4(0, 8, 1, 1, 0, {64, 56, 41, 22}),
      SpinEdit5(0, 30, 3, 0, 0, {64, 80, 41, 22}),
      RadioGroup2(c::kTurnTo, Texts(c::kTurns), 2, 0, {4, 104, 117, 33}),
      Image3(129, 129, {0, 8, 129, 129}),
      Label9{c::kSize, {16, 16, 0, 0}},
      SpinEdit9(10, 50, 10, 10, 0, {64, 16, 49, 22}),
      Label6{c::kNumbers, {16, 8, 0, 0}},
      Label7{c::kArea, {16, 40, 0, 0}},
      Label8{c::kSize, {16, 72, 0, 0}},
      SpinEdit6(5, 30, 5, 10, 2, {72, 8, 49, 22}),
      SpinEdit7(30, 90, 10, 30, 0, {72, 40, 49, 22}),
      SpinEdit8(1, 3, 1, 1, 0, {72, 72, 49, 22}),
      Edit1("*.bmp", {8, 8, 113, 21}),
      FileListBox1(directory, "*.bmp", &Edit1, {8, 32, 113, 409}),
      Button4{c::kOpen, {64, 448, 57, 25}},
      Edit2("*.bmp", {8, 320, 129, 21}),
      FileListBox2(directory, "*.bmp", &Edit2, {8, 8, 129, 305}),
      Button8{c::kBegin, {8, 352, 49, 25}},
      Panel5{"", {64, 352, 73, 25}},
      Button9{c::kLast, {8, 384, 49, 25}},
      Panel6{"", {64, 384, 73, 25}},
      Button10{c::kExecute, {64, 424, 73, 25}},
      Panel3{c::kInitialize, {8, 8, 121, 25}},
      RadioGroup4(c::kLanguage, Texts(c::kLanguages), 2, 0, {8, 40, 121, 41}),
      RadioGroup7(c::kBgColor, Texts(c::kBgColors), 1, 0, {8, 88, 121, 89}),
      SEx(0, 0, 0, 0),
      SEy(0, 0, 0, 0),
      F1{c::kMenuFile},
      Open1{c::kMenuOpen},
      Save1{c::kMenuSave},
      eXit2{c::kMenuExit},
      Edit3{c::kMenuEdit},
      Undo1{c::kMenuUndo},
      Animation1{c::kMenuAnimation},
      Play1{c::kMenuPlay},
      Export1{c::kMenuExport},
      directory_(std::move(directory)),
      reporter_(std::move(reporter)) {
  // A handler run by a control change is dispatched on its own: its error is
  // shown there and the code that made the change goes on.
  auto nested = [this](void (TForm1::*handler)()) {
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
  Line.LineState = 0;
  TabSet1Click();
  // What saves killed part-way left behind in the frame folder.
  RemoveStaleTemporaryFiles(directory_);
  const std::string path = PathOf(kSettingsFileName);
  if (FileExists(path)) {
    Memo1.lines = SplitLines(ReadFileHead(path, kSettingsFileName, kSettingsReadLimit));
    if (LineAt(Memo1.lines, 0) == kSettingsVersion) {
      for (int line = 1; line <= 14; ++line) {
        const std::string text = LineAt(Memo1.lines, static_cast<std::size_t>(line));
        ApplySettingsLine(line, StrToInt(text, kQuotedLineChars));
      }
    }
    Notebook2.page_index = RadioGroup6.ItemIndex();
  } else {
    Action1Execute();
  }
  if (RadioGroup4.ItemIndex() == 1) Action2Execute();
  RadioGroup6Click();
  Memo2.lines.clear();
  ClearSurface(Image1.canvas, RadioGroup7.ItemIndex());
}

bool TForm1::FormClose() {
  return Run([this] { Action1Execute(); });
}

TForm1::SettingControl TForm1::SettingsLine(int line) {
  // Lines 1 to 14 of the settings file, in file order.
  const SettingControl controls[] = {
      {nullptr, &RadioGroup1}, {&SpinEdit2, nullptr},   {&SpinEdit3, nullptr},
      {&SpinEdit4, nullptr},   {&SpinEdit5, nullptr},   {nullptr, &RadioGroup2},
      {nullptr, &RadioGroup3}, {nullptr, &RadioGroup4}, {nullptr, &RadioGroup5},
      {&SpinEdit6, nullptr},   {&SpinEdit7, nullptr},   {&SpinEdit8, nullptr},
      {&SpinEdit9, nullptr},   {nullptr, &RadioGroup7}};
  return controls[line - 1];
}

void TForm1::ApplySettingsLine(int line, int value) {
  const SettingControl c = SettingsLine(line);
  if (c.spin) {
    c.spin->SetValue(value);
  } else {
    c.group->SetItemIndex(value);
  }
}

int TForm1::SettingsValue(int line) {
  const SettingControl c = SettingsLine(line);
  return c.spin ? c.spin->Value() : c.group->ItemIndex();
}

void TForm1::Action1Execute() {
  Memo1.lines.clear();
  Memo1.lines.emplace_back(kSettingsVersion);
  for (int line = 1; line <= 14; ++line) Memo1.lines.push_back(IntToStr(SettingsValue(line)));
  std::string text;
  for (const std::string& line : Memo1.lines) text += line + "\r\n";
  WriteFileSafely(PathOf(kSettingsFileName), kSettingsFileName,
                  std::vector<std::uint8_t>(text.begin(), text.end()), &write_faults);
}

void TForm1::Action2Execute() {
  Caption = c::kFormCaptionJp;
  Button3.caption = c::kDivLineJp;
  Button1.caption = c::kClsJp;
  Button6.caption = c::kPreJp;
  Button7.caption = c::kNextJp;
  RadioGroup1.caption = c::kEdgeColorJp;
  const auto colours = Characters(c::kEdgeColorsJp);
  for (std::size_t i = 0; i < colours.size() && i < RadioGroup1.items.size(); ++i) {
    RadioGroup1.items[i] = colours[i];
  }
  Label2.caption = c::kDimJp;
  Label3.caption = c::kWidthJp;
  Label4.caption = c::kWaveJp;
  Label5.caption = c::kBendJp;
  Label6.caption = c::kNumbersJp;
  Label7.caption = c::kAreaJp;
  Label8.caption = c::kSizeJp;
  Label9.caption = c::kSizeJp;
  RadioGroup2.caption = c::kTurnToJp;
  const auto turns = Characters(c::kTurnsJp);
  for (std::size_t i = 0; i < turns.size() && i < RadioGroup2.items.size(); ++i) {
    RadioGroup2.items[i] = turns[i];
  }
  RadioGroup3.caption = c::kSaveClsJp;
  Button2.caption = c::kSaveJp;
  Button4.caption = c::kOpenJp;
  Panel3.caption = c::kInitializeJp;
  RadioGroup4.caption = c::kLanguageJp;
  RadioGroup5.caption = c::kFileOverWriteJp;
  RadioGroup6.caption = c::kToolJp;
  RadioGroup6.items = Texts(c::kToolsJp);
  TabSet1.tabs = Texts(c::kTabsJp);
  Button8.caption = c::kBeginJp;
  Button9.caption = c::kLastJp;
  Button10.caption = c::kExecuteJp;
  RadioGroup7.caption = c::kBgColorJp;
  RadioGroup7.items[0] = c::kBlackJp;
  F1.caption = c::kMenuFileJp;
  Open1.caption = c::kMenuOpenJp;
  Save1.caption = c::kMenuSaveJp;
  eXit2.caption = c::kMenuExitJp;
  Edit3.caption = c::kMenuEditJp;
  Undo1.caption = c::kMenuUndoJp;
  Animation1.caption = c::kMenuAnimationJp;
  Play1.caption = c::kMenuPlayJp;
  Export1.caption = c::kMenuExportJp;
}

// ---- Window, tabs and menus ----

void TForm1::TabSet1Click() {
  ClearOverlay(Image2.canvas);
  Notebook1.page_index = TabSet1.TabIndex();
  // Both lists show the same folder through the same mask: read it once.
  FileListBox1.Update();
  FileListBox2.Update(FileListBox1.Items());
  Image2.visible = Notebook1.page_index == 2;
}

void TForm1::Open1Click() { TabSet1.SetTabIndex(1); }

void TForm1::Save1Click() { Button2Click(); }

void TForm1::eXit2Click() {
  if (close_window) close_window();
}

void TForm1::Play1Click() {
  if (open_player) open_player();
}

void TForm1::Export1Click() {
  if (open_export) open_export();
}

// ---- Pointer input and the line state ----

PressValues TForm1::ReadPressValues() const {
  PressValues v;
  v.tool = RadioGroup6.ItemIndex();
  v.x = SEx.Value();
  v.y = SEy.Value();
  v.edge = RadioGroup1.ItemIndex();
  v.dim = SpinEdit2.Value();
  v.width = SpinEdit3.Value();
  v.wave = SpinEdit4.Value();
  v.bend = SpinEdit5.Value();
  v.turn = RadioGroup2.ItemIndex();
  v.eraser_size = SpinEdit9.Value();
  v.numbers = SpinEdit6.Value();
  v.area = SpinEdit7.Value();
  v.dot_size = SpinEdit8.Value();
  return v;
}

void TForm1::Image1MouseMove(int x, int y) {
  SEx.SetValue(x);
  SEy.SetValue(y);
}

void TForm1::Image1MouseDown(MouseButton button) {
  switch (button) {
    case MouseButton::kLeft:
      Action4Execute();
      ActOnLeftPress(Line, Image1.canvas, Rand, ReadPressValues());
      break;
    case MouseButton::kRight:
      Button3Click();
      if (RadioGroup6.ItemIndex() == kPen) Action4Execute();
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
  if (tool >= 0) Notebook2.page_index = tool;
  Line.LineState = tool == kPen ? 0 : 1;
}

void TForm1::SpinEdit9Change() { DrawEraserPreview(Image3.canvas, SpinEdit9.Value(), page_colour); }

// ---- Stroke log ----

void TForm1::Action4Execute() {
  Memo2.lines.push_back(FormatLogLine(Line.LineState, ReadPressValues()));
}

void TForm1::Action5Execute() {
  PressValues carried;
  ReplayLog(Memo2.lines, Line, Image1.canvas, Rand, carried);
  RadioGroup6.SetItemIndex(carried.tool);
  RadioGroup1.SetItemIndex(carried.edge);
  SEx.SetValue(carried.x);
  SEy.SetValue(carried.y);
  switch (carried.tool) {
    case kPen:
      SpinEdit2.SetValue(carried.dim);
      SpinEdit3.SetValue(carried.width);
      SpinEdit4.SetValue(carried.wave);
      SpinEdit5.SetValue(carried.bend);
      RadioGroup2.SetItemIndex(carried.turn);
      break;
    case kErase:
      SpinEdit9.SetValue(carried.eraser_size);
      break;
    case kDot:
      SpinEdit6.SetValue(carried.numbers);
      SpinEdit7.SetValue(carried.area);
      SpinEdit8.SetValue(carried.dot_size);
      break;
    default:
      break;
  }
}

void TForm1::Undo1Click() {
  if (!Memo2.lines.empty()) Memo2.lines.pop_back();
  ClearSurface(Image1.canvas, RadioGroup7.ItemIndex());
  Action5Execute();
}

void TForm1::Button1Click() {
  ClearSurface(Image1.canvas, RadioGroup7.ItemIndex());
  Line.LineState = 0;
  Memo2.lines.clear();
}

// ---- Frame files ----

void TForm1::ReadFrame(Image& image, const std::string& name) {
  ReadPictureFile(image, PathOf(name), name);
}

FileTarget TForm1::FirstFreeFrame() {
  while (FileExists(PathOf(FrameFileName(SpinEdit1.Value())))) {
    const int before = SpinEdit1.Value();
    SpinEdit1.SetValue(before + 1);
    // At the top of the range every number has its file: nothing may be
    // overwritten, so the save stops here.
    if (SpinEdit1.Value() <= before) throw Error(c::kNoFreeFrame);
  }
  const std::string name = FrameFileName(SpinEdit1.Value());
  return {PathOf(name), name};
}

void TForm1::Button2Click() {
  const bool no_overwrite = RadioGroup5.ItemIndex() == 1;
  if (no_overwrite) {
    // Another program saving into the folder may take the number before our
    // file is in place; it then goes to the next free number, as the search
    // would have chosen, and never over the other program's frame.
    const FileTarget first = FirstFreeFrame();
    WriteNewPictureFile(
        Image1, first,
        [this] {
          const FileTarget taken{PathOf(FrameFileName(SpinEdit1.Value())),
                                 FrameFileName(SpinEdit1.Value())};
          // Something other than a frame in the way (a folder of that name)
          // is refused as a plain write would refuse it.
          if (!FileExists(taken.path)) throw Error(FormatMessage(kCannotCreate, taken.shown_name));
          return FirstFreeFrame();
        },
        &write_faults);
  } else {
    const std::string name = FrameFileName(SpinEdit1.Value());
    WritePictureFile(Image1, PathOf(name), name, &write_faults);
  }
  FileListBox1.Update();
  if (RadioGroup3.ItemIndex() == 0) Button1Click();
  if (no_overwrite) SpinEdit1.SetValue(SpinEdit1.Value() + 1);
}

void TForm1::Button4Click() {
  const std::string name = Edit1.Text();
  if (!FileExists(PathOf(name))) return;
  ReadFrame(Image1, name);
  const int number = StrToInt(SplitFirst(name, ".").before);
  SpinEdit1.SetValue(number);
  TabSet1.SetTabIndex(0);
  if (RadioGroup5.ItemIndex() == 1) SpinEdit1.SetValue(SpinEdit1.Value() + 1);
}

void TForm1::SpinEdit1Change() {
  if (RadioGroup5.ItemIndex() != 0) return;
  const std::string name = FrameFileName(SpinEdit1.Value());
  if (FileExists(PathOf(name))) ReadFrame(Image1, name);
  Button3Click();
}

// ---- Onion skin ----

void TForm1::ShowNeighbour(long long number) {
  const std::string name = FrameFileName(number);
  if (!FileExists(PathOf(name))) return;
  ReadFrame(Image2, name);
  Image2.visible = true;
}

void TForm1::Button6MouseDown() {
  const int number = SpinEdit1.Value();
  if (number <= 0) return;
  ShowNeighbour(static_cast<long long>(number) - 1);
}

void TForm1::Button6MouseUp() { Image2.visible = false; }

void TForm1::Button7MouseDown() { ShowNeighbour(static_cast<long long>(SpinEdit1.Value()) + 1); }

void TForm1::Button7MouseUp() { Image2.visible = false; }

void TForm1::Edit2Change() {
  const std::string name = Edit2.Text();
  if (FileExists(PathOf(name))) ReadFrame(Image2, name);
}

// ---- Inbetweening ----

namespace {

bool IsFrameChoice(const std::string& text, const std::string& path) {
  return ParseFrameNumber(text) >= 0 && SplitFirst(text, ".").before.size() == 3 &&
         FileExists(path);
}

}  // namespace

void TForm1::Button8Click() {
  const std::string text = Edit2.Text();
  if (IsFrameChoice(text, PathOf(text))) Panel5.caption = text;
}

void TForm1::Button9Click() {
  const std::string text = Edit2.Text();
  if (IsFrameChoice(text, PathOf(text))) Panel6.caption = text;
}

void TForm1::Button10Click() {
  int begin = ParseFrameNumber(Panel5.caption);
  int last = ParseFrameNumber(Panel6.caption);
  if (begin != last && !Panel5.caption.empty() && !Panel6.caption.empty()) {
    if (begin > last) {
      std::swap(Panel5.caption, Panel6.caption);
      std::swap(begin, last);
    }
    for (const Rename& rename : InbetweenPlan(FileListBox2.Items(), begin, last)) {
      RenameNoReplace(PathOf(rename.from), PathOf(rename.to));
    }
  }
  // Both lists show the same folder through the same mask: read it once.
  FileListBox1.Update();
  FileListBox2.Update(FileListBox1.Items());
  Panel5.caption.clear();
  Panel6.caption.clear();
  ClearOverlay(Image2.canvas);
}

}  // namespace kestrin
