// SPDX-License-Identifier: GPL-3.0-or-later
// Every text the window shows, the English ones as the window is built and
// the Japanese ones that replace them when "Jp" was stored at the last close.
#pragma once

namespace kestrin::captions {

inline constexpr const char* kFormCaption = "Kestrin Drawing Tool";
inline constexpr const char* kFormCaptionJp = "Kestrin";

inline constexpr const char* kTabs[] = {"Draw", "File", "Inbetweening", "Initalize"};
inline constexpr const char* kTabsJp[] = {"描く", "ファイル", "中割り", "設定"};
inline constexpr const char* kPages[] = {"main", "file", "inbetweening", "Setting"};
inline constexpr const char* kToolPages[] = {"pen", "erase", "dot"};

inline constexpr const char* kDivLine = "Div Line";
inline constexpr const char* kDivLineJp = "線の区切り";
inline constexpr const char* kCls = "cls";
inline constexpr const char* kClsJp = "消去";
inline constexpr const char* kPre = "Pre";
inline constexpr const char* kPreJp = "前画";
inline constexpr const char* kNext = "Next";
inline constexpr const char* kNextJp = "次画";

inline constexpr const char* kEdgeColor = "Edge Color";
inline constexpr const char* kEdgeColorJp = "縁の色";
inline constexpr const char* kEdgeColors[] = {"Blue", "Red", "Pink", "Lime", "Aqua", "Yelow"};
// Cut into single characters for the six options.
inline constexpr const char* kEdgeColorsJp = "青赤桃緑水黄";

inline constexpr const char* kDim = "Dim";
inline constexpr const char* kDimJp = "掠れ";
inline constexpr const char* kWidth = "Width";
inline constexpr const char* kWidthJp = "幅";
inline constexpr const char* kWave = "Wave";
inline constexpr const char* kWaveJp = "波";
inline constexpr const char* kBend = "Bend";
inline constexpr const char* kBendJp = "曲度";
inline constexpr const char* kNumbers = "Numbers";
inline constexpr const char* kNumbersJp = "数";
inline constexpr const char* kArea = "Area";
inline constexpr const char* kAreaJp = "範囲";
inline constexpr const char* kSize = "Size";
inline constexpr const char* kSizeJp = "大きさ";

inline constexpr const char* kTurnTo = "Turn to";
inline constexpr const char* kTurnToJp = "曲る向";
inline constexpr const char* kTurns[] = {"Left", "Rite"};
inline constexpr const char* kTurnsJp = "左右";

inline constexpr const char* kSaveCls = "Save+CLS";
inline constexpr const char* kSaveClsJp = "保存+消去";
inline constexpr const char* kSave = "Save";
inline constexpr const char* kSaveJp = "保存";
inline constexpr const char* kOpen = " Open";
inline constexpr const char* kOpenJp = "開く";
inline constexpr const char* kInitialize = "Initialize";
inline constexpr const char* kInitializeJp = "基本設定";
inline constexpr const char* kLanguage = "Language";
inline constexpr const char* kLanguageJp = "言語";
inline constexpr const char* kLanguages[] = {"Eng", "Jp"};
inline constexpr const char* kFileOverWrite = "File Over Write";
inline constexpr const char* kFileOverWriteJp = "ファイルの上書き";
inline constexpr const char* kYesNo[] = {"Yes", "No"};
inline constexpr const char* kTool = "Tool";
inline constexpr const char* kToolJp = "道具";
inline constexpr const char* kTools[] = {"Pen", "Erase", "Dot"};
inline constexpr const char* kToolsJp[] = {"ペン", "消す", "点"};
inline constexpr const char* kBegin = "Begin";
inline constexpr const char* kBeginJp = "先頭";
inline constexpr const char* kLast = "Last";
inline constexpr const char* kLastJp = "最後";
inline constexpr const char* kExecute = "Execute";
inline constexpr const char* kExecuteJp = "実行";
inline constexpr const char* kBgColor = "BG Color";
inline constexpr const char* kBgColorJp = "背景色";
inline constexpr const char* kBgColors[] = {"Black", "RT-200", "R-25"};
inline constexpr const char* kBlackJp = "黒";
inline constexpr const char* kFileNo = "File No.";

inline constexpr const char* kMenuFile = "&File";
inline constexpr const char* kMenuFileJp = "ファイル(&F)";
inline constexpr const char* kMenuOpen = "&Open";
inline constexpr const char* kMenuOpenJp = "開く(&O)";
inline constexpr const char* kMenuSave = "&Save";
inline constexpr const char* kMenuSaveJp = "保存(&S)";
inline constexpr const char* kMenuExit = "e&Xit";
inline constexpr const char* kMenuExitJp = "終了(&X)";
inline constexpr const char* kMenuEdit = "&Edit";
inline constexpr const char* kMenuEditJp = "編集(&E)";
inline constexpr const char* kMenuUndo = "&Undo";
inline constexpr const char* kMenuUndoJp = "取消(&U)";
// The animation menu: the player and export windows.
inline constexpr const char* kMenuAnimation = "&Animation";
inline constexpr const char* kMenuAnimationJp = "アニメーション(&A)";
inline constexpr const char* kMenuPlay = "&Play…";
inline constexpr const char* kMenuPlayJp = "再生(&P)…";
inline constexpr const char* kMenuExport = "&Export…";
inline constexpr const char* kMenuExportJp = "書き出し(&E)…";

// Save under "No" when every number from the current one to 999 has a file.
inline constexpr const char* kNoFreeFrame = "空いているファイル番号がありません (999 まで使用済み)";

}  // namespace kestrin::captions
