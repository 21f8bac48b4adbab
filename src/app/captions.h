// SPDX-License-Identifier: GPL-3.0-or-later
// Every text the window shows: each caption is one record of its English
// text, shown as the window is built, and its Japanese text, which replaces
// it when "Jp" was stored at the last close (none: the English stays).
#pragma once

namespace kestrin::captions {

struct Caption {
  const char* en;
  const char* jp = nullptr;
};

// The window and its tabs.
inline constexpr Caption kFormCaption{"Kestrin Drawing Tool", "Kestrin"};
inline constexpr Caption kTabs[] = {
    {"Draw", "描く"}, {"File", "ファイル"}, {"Inbetweening", "中割り"}, {"Initalize", "設定"}};
// The notebooks' page names; never shown, never translated.
inline constexpr const char* kPages[] = {"main", "file", "inbetweening", "Setting"};
inline constexpr const char* kToolPages[] = {"pen", "erase", "dot"};

// Page "main".
inline constexpr Caption kDivLine{"Div Line", "線の区切り"};
inline constexpr Caption kCls{"cls", "消去"};
inline constexpr Caption kEdgeColor{"Edge Color", "縁の色"};
inline constexpr Caption kEdgeColors[] = {{"Blue", "青"}, {"Red", "赤"},  {"Pink", "桃"},
                                          {"Lime", "緑"}, {"Aqua", "水"}, {"Yelow", "黄"}};
inline constexpr Caption kTool{"Tool", "道具"};
inline constexpr Caption kTools[] = {{"Pen", "ペン"}, {"Erase", "消す"}, {"Dot", "点"}};
inline constexpr Caption kFileNo{"File No."};
inline constexpr Caption kSave{"Save", "保存"};
inline constexpr Caption kPre{"Pre", "前画"};
inline constexpr Caption kNext{"Next", "次画"};
inline constexpr Caption kFileOverWrite{"File Over Write", "ファイルの上書き"};
inline constexpr Caption kSaveCls{"Save+CLS", "保存+消去"};
inline constexpr Caption kYesNo[] = {{"Yes"}, {"No"}};

// Tool pages "pen", "erase" and "dot" ("Size" on both of the last two).
inline constexpr Caption kDim{"Dim", "掠れ"};
inline constexpr Caption kWidth{"Width", "幅"};
inline constexpr Caption kWave{"Wave", "波"};
inline constexpr Caption kBend{"Bend", "曲度"};
inline constexpr Caption kTurnTo{"Turn to", "曲る向"};
inline constexpr Caption kTurns[] = {{"Left", "左"}, {"Rite", "右"}};
inline constexpr Caption kSize{"Size", "大きさ"};
inline constexpr Caption kNumbers{"Numbers", "数"};
inline constexpr Caption kArea{"Area", "範囲"};

// Pages "file" and "inbetweening".
inline constexpr Caption kOpen{" Open", "開く"};
inline constexpr Caption kBegin{"Begin", "先頭"};
inline constexpr Caption kLast{"Last", "最後"};
inline constexpr Caption kExecute{"Execute", "実行"};

// Page "Setting".
inline constexpr Caption kInitialize{"Initialize", "基本設定"};
inline constexpr Caption kLanguage{"Language", "言語"};
inline constexpr Caption kLanguages[] = {{"Eng"}, {"Jp"}};
inline constexpr Caption kBgColor{"BG Color", "背景色"};
inline constexpr Caption kBgColors[] = {{"Black", "黒"}, {"RT-200"}, {"R-25"}};

// The menus.
inline constexpr Caption kMenuFile{"&File", "ファイル(&F)"};
inline constexpr Caption kMenuOpen{"&Open", "開く(&O)"};
inline constexpr Caption kMenuSave{"&Save", "保存(&S)"};
inline constexpr Caption kMenuExit{"e&Xit", "終了(&X)"};
inline constexpr Caption kMenuEdit{"&Edit", "編集(&E)"};
inline constexpr Caption kMenuUndo{"&Undo", "取消(&U)"};
// Brings back the clicks Undo removed, until a new click.
inline constexpr Caption kMenuRedo{"&Redo", "やり直し(&R)"};
// The animation menu: the player and export windows.
inline constexpr Caption kMenuAnimation{"&Animation", "アニメーション(&A)"};
inline constexpr Caption kMenuPlay{"&Play…", "再生(&P)…"};
inline constexpr Caption kMenuExport{"&Export…", "書き出し(&E)…"};
inline constexpr Caption kMenuImport{"&Import…", "読み込み(&I)…"};
// The light table: the drawings around the frame, tinted, under the surface
// (its settings window's texts are tr() texts, gui/language.h).
inline constexpr Caption kMenuLightTable{"&Light Table", "ライトテーブル(&L)"};
inline constexpr Caption kMenuLightTableSettings{"Light Table &Settings…",
                                                 "ライトテーブルの設定(&S)…"};

// The exposure sheet's entry (its window's texts are tr() texts).
inline constexpr Caption kMenuExposureSheet{"E&xposure Sheet…", "タイムシート(&X)…"};

// The animation's sound track: its menu entry (its window's texts are tr()
// texts).
inline constexpr Caption kMenuSound{"So&und…", "サウンド(&U)…"};

// Save under "No" when every number from the current one to 999 has a file.
inline constexpr const char* kNoFreeFrame = "空いているファイル番号がありません (999 まで使用済み)";

}  // namespace kestrin::captions
