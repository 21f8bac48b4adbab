// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/japanese_texts.h"

#include <QCoreApplication>
#include <string_view>
#include <unordered_map>

namespace kestrin::gui {

namespace {

// The table is built on first use and then shared. Keys are string_views over the English literals
// that were passed to tr(), so a lookup compares the text and not the pointer. The values are
// UTF-8.
const std::unordered_map<std::string_view, const char*>& Table() {
  static const std::unordered_map<std::string_view, const char*> table = {
      // The export window.
      {"Export Animation", "アニメーションの書き出し"},
      {"Browse…", "参照…"},
      {" fps", " fps"},
      {"Hold: a missing number holds the drawing", "保持: 欠けた番号は前の絵を保持"},
      {"Skip: every drawing one frame", "詰める: どの絵も 1 フレーム"},
      {"Loop for ever", "繰り返し再生"},
      {"Transparent background", "背景を透明に"},
      {"to", "〜"},
      {"Format", "形式"},
      {"File", "ファイル"},
      {"Rate", "レート"},
      {"Timing", "タイミング"},
      {"Frames", "フレーム"},
      {"Scale", "拡大"},
      {"Export", "書き出し"},
      {"There are no frames in this folder yet.", "このフォルダにはまだフレームがありません。"},
      {"%n frame(s) in the folder.", "フォルダに %n フレームあります。"},
      {"The colour of each frame's bottom-left pixel becomes see-through",
       "各フレームの左下の画素の色が透明になります"},
      {"Some files of %1 already exist.\nDo you want to replace them?",
       "%1 のファイルの一部が既にあります。\n置き換えますか?"},
      {"%1 already exists.\nDo you want to replace it?", "%1 は既にあります。\n置き換えますか?"},
      {"Cancel", "キャンセル"},
      {"Exporting…", "書き出し中…"},
      {"Close", "閉じる"},
      {"Nothing was written.", "何も書き出していません。"},
      {"Written: %1", "書き出しました: %1"},
      {"Cancelled; nothing was written.", "キャンセルしました。何も書き出していません。"},
      {"Animated GIF", "アニメーション GIF"},
      {"Animated WebP, lossless", "アニメーション WebP (可逆)"},
      {"Video, H.264", "動画 (H.264)"},
      {"PNG sequence", "PNG 連番"},
      // The player.
      {"Kestrin Player", "Kestrin プレーヤー"},
      {"Reading frames: %v of %m", "フレーム読み込み中: %v / %m"},
      {"First frame (Home)", "最初のフレーム (Home)"},
      {"One frame back (Left)", "1 フレーム戻る (←)"},
      {"Play or pause (Space)", "再生 / 一時停止 (Space)"},
      {"One frame on (Right)", "1 フレーム進む (→)"},
      {"Last frame (End)", "最後のフレーム (End)"},
      {"Frames per second", "1 秒あたりのフレーム数"},
      {"Hold", "保持"},
      {"Skip", "詰める"},
      {"Hold: frame numbers are times, a missing number holds the drawing before it.\n"
       "Skip: every drawing shows for one frame.",
       "保持: フレーム番号が時間で、欠けた番号は前の絵を保持します。\n"
       "詰める: どの絵も 1 フレームずつ表示します。"},
      {"Loop", "繰り返し"},
      {"First frame number of the range", "範囲の最初のフレーム番号"},
      {"Last frame number of the range", "範囲の最後のフレーム番号"},
      {"No frames to play in this folder.", "このフォルダには再生するフレームがありません。"},
      {"No frames", "フレームなし"},
      {"Frame %1: drawing %2 (%3 of %4)", "フレーム %1: 絵 %2 (%3 / %4)"},
      {"Frame %1 (%2 of %3)", "フレーム %1 (%2 / %3)"},
      // The Draw menu and its windows.
      {"&Draw", "描画(&D)"},
      {"&Freehand", "フリーハンド(&F)"},
      {"&Bucket Fill", "塗りつぶし(&B)"},
      {"&Eyedropper", "スポイト(&E)"},
      {"&Colour…", "色(&C)…"},
      {"&Recent Colours", "最近の色(&R)"},
      {"&Smoothed Edges", "滑らかな縁(&S)"},
      {"Stabi&liser", "手ぶれ補正(&L)"},
      {"Off", "なし"},
      {"Low", "弱"},
      {"High", "強"},
      {"Drawin&g Settings…", "描画の設定(&G)…"},
      {"Zoom &In", "拡大(&I)"},
      {"Zoom &Out", "縮小(&O)"},
      {"Fi&t", "全体を表示(&T)"},
      {"&100 %", "100 %(&1)"},
      {"Drawing Settings", "描画の設定"},
      {"Width", "幅"},
      {"Least width (pressure)", "最小の幅 (筆圧)"},
      {"Pressure softness", "筆圧の柔らかさ"},
      {"Tolerance", "許容範囲"},
      {"Gap closing", "隙間を閉じる"},
      {"Colour", "色"},
      {"Pen and Fill Colour", "ペンと塗りつぶしの色"},
  };
  return table;
}

}  // namespace

// The context and disambiguation are ignored, so one English text gets the same Japanese in every
// window. The count n is ignored as well, so a "%n" text has one form for all counts.
QString JapaneseTexts::translate(const char* /*context*/, const char* source,
                                 const char* /*disambiguation*/, int /*n*/) const {
  // A null source has no entry.
  if (source == nullptr) return {};
  const auto found = Table().find(std::string_view(source));
  // An empty QString tells Qt that there is no translation, so the English source is shown.
  return found == Table().end() ? QString() : QString::fromUtf8(found->second);
}

// The static pointer doubles as the record of whether the Japanese texts are installed.
bool UseJapaneseTexts(bool japanese) {
  static JapaneseTexts* texts = nullptr;
  // When the state asked for is already the current one, nothing happens. For example, calling
  // with true twice installs once and returns true, then returns false.
  if (japanese == (texts != nullptr)) return false;
  if (japanese) {
    // The translator is parented to the application, but it is deleted here when taken out, so
    // only one exists at a time.
    texts = new JapaneseTexts(QCoreApplication::instance());
    QCoreApplication::installTranslator(texts);
  } else {
    // It is removed from the application before it is deleted, so the application never holds a
    // freed translator.
    QCoreApplication::removeTranslator(texts);
    delete texts;
    texts = nullptr;
  }
  return true;
}

}  // namespace kestrin::gui
