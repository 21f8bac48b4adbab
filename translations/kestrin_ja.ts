<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>kestrin::Export</name>
    <message>
        <source>The picture (%1 s) is shorter than the sound (%2 s): the sound is cut where the picture ends. Hold timing and a scene length of %3 frames (the sheet&apos;s &quot;As long as the sound&quot;) hold the last drawing to its end.</source>
        <translation>映像（%1 秒）がサウンド（%2 秒）より短いため、サウンドは映像の終わりで切れます。保持タイミングでシーンの長さを %3 フレームにすると（タイムシートの「サウンドの長さに」）最後の絵がサウンドの終わりまで保持されます。</translation>
    </message>
    <message>
        <source>The picture (%1 s) is shorter than the sound (%2 s): the sound is cut where the picture ends. A scene length of %3 frames (the sheet&apos;s &quot;As long as the sound&quot;) holds the last drawing to its end.</source>
        <translation>映像（%1 秒）がサウンド（%2 秒）より短いため、サウンドは映像の終わりで切れます。シーンの長さを %3 フレームにすると（タイムシートの「サウンドの長さに」）最後の絵がサウンドの終わりまで保持されます。</translation>
    </message>
</context>
<context>
    <name>kestrin::Formats</name>
    <message>
        <source>Animated GIF</source>
        <translation>アニメーション GIF</translation>
    </message>
    <message>
        <source>Animated WebP, lossless</source>
        <translation>アニメーション WebP (可逆)</translation>
    </message>
    <message>
        <source>Video, H.264</source>
        <translation>動画 (H.264)</translation>
    </message>
    <message>
        <source>PNG sequence</source>
        <translation>PNG 連番</translation>
    </message>
</context>
<context>
    <name>kestrin::Messages</name>
    <message>
        <source>not a valid BMP picture</source>
        <translation>ビットマップイメージが不正です</translation>
    </message>
    <message>
        <source>the file ends before its picture does</source>
        <translation>ストリームからの読み込みエラー</translation>
    </message>
    <message>
        <source>cannot be opened</source>
        <translation>ファイル %1 は開けません</translation>
    </message>
    <message>
        <source>not a BMP file</source>
        <translation>拡張子 .%1 の画像形式は処理できません</translation>
    </message>
    <message>
        <source>not enough memory to read it</source>
        <translation>メモリが不足しています</translation>
    </message>
</context>
<context>
    <name>kestrin::Sheet</name>
    <message>
        <source>There is no drawing at %1.</source>
        <translation>%1 に絵はありません。</translation>
    </message>
    <message>
        <source>%1 is held for one frame only.</source>
        <translation>%1 は 1 フレームしか保持されていません。</translation>
    </message>
    <message>
        <source>%1 is the first drawing.</source>
        <translation>%1 は最初の絵です。</translation>
    </message>
    <message>
        <source>%1 is the last drawing.</source>
        <translation>%1 は最後の絵です。</translation>
    </message>
    <message>
        <source>No frame numbers are left above %1.</source>
        <translation>%1 より後にフレーム番号が残っていません。</translation>
    </message>
    <message>
        <source>Too many drawings after %1 to move at once.</source>
        <translation>%1 の後の絵が多すぎて一度に動かせません。</translation>
    </message>
    <message>
        <source>%1 is a drawing of its own.</source>
        <translation>%1 には別の絵があります。</translation>
    </message>
    <message>
        <source>No frame can be numbered %1.</source>
        <translation>%1 という番号のフレームは作れません。</translation>
    </message>
    <message>
        <source>Another frame operation is under way in this folder.</source>
        <translation>このフォルダーでは別のフレーム操作が進行中です。</translation>
    </message>
    <message>
        <source>The operation could not change %1; nothing was changed.</source>
        <translation>%1 を変更できませんでした。何も変更されていません。</translation>
    </message>
    <message>
        <source>The operation could not change %1, nor take back what it did; the next start finishes or takes it back.</source>
        <translation>%1 を変更できず、行った変更も元に戻せませんでした。次の起動で完了するか元に戻します。</translation>
    </message>
    <message>
        <source>%1 is not the file it was (changed by another program); nothing was changed.</source>
        <translation>%1 は元のファイルではありません（他のプログラムが変更しました）。何も変更されていません。</translation>
    </message>
    <message>
        <source>The sheet&apos;s journal cannot be read.</source>
        <translation>タイムシートの記録を読めません。</translation>
    </message>
    <message>
        <source>A line of the sheet&apos;s journal is damaged.</source>
        <translation>タイムシートの記録の行が壊れています。</translation>
    </message>
    <message>
        <source>The sheet&apos;s journal is longer than any operation writes.</source>
        <translation>タイムシートの記録が長すぎます。</translation>
    </message>
    <message>
        <source>The sheet&apos;s journal names a file it may not touch: %1.</source>
        <translation>タイムシートの記録が扱えないファイルを指しています: %1。</translation>
    </message>
    <message>
        <source>The frames were changed since, by hand or by another program.</source>
        <translation>その後、フレームが手作業か他のプログラムで変更されました。</translation>
    </message>
    <message>
        <source>Frames cannot be renumbered safely on this disk (FAT or exFAT): its files have no lasting identity to finish an operation by after a crash.</source>
        <translation>このディスク（FAT または exFAT）ではフレームを安全に番号替えできません。クラッシュの後で操作を完了するためのファイルの識別がありません。</translation>
    </message>
    <message>
        <source>The system does not allow it.</source>
        <translation>システムが許可しません。</translation>
    </message>
    <message>
        <source>The disk is read-only.</source>
        <translation>ディスクは読み取り専用です。</translation>
    </message>
    <message>
        <source>The disk is full.</source>
        <translation>ディスクがいっぱいです。</translation>
    </message>
    <message>
        <source>The file is gone.</source>
        <translation>ファイルがありません。</translation>
    </message>
    <message>
        <source>Another file has that name already.</source>
        <translation>同じ名前のファイルが既にあります。</translation>
    </message>
    <message>
        <source>The file has as many names as the disk allows.</source>
        <translation>このファイルにはディスクが許す数の名前が付いています。</translation>
    </message>
    <message>
        <source>The disk cannot do that.</source>
        <translation>このディスクではできません。</translation>
    </message>
    <message>
        <source>The system says: %1 (error %2).</source>
        <translation>システムのメッセージ: %1（エラー %2）。</translation>
    </message>
    <message>
        <source>This disk cannot give %1 another frame number (error %2): a copy can be made instead.</source>
        <translation>このディスクでは %1 に別のフレーム番号を付けられません（エラー %2）。代わりにコピーできます。</translation>
    </message>
    <message>
        <source>The dialogue cannot be kept in %1.</source>
        <translation>セリフを %1 に保存できません。</translation>
    </message>
    <message>
        <source>The scene length cannot be kept in %1.</source>
        <translation>シーンの長さを %1 に保存できません。</translation>
    </message>
    <message>
        <source>%1 shares its drawing with no other frame.</source>
        <translation>%1 は他のフレームと絵を共有していません。</translation>
    </message>
</context>
<context>
    <name>kestrin::Sound</name>
    <message>
        <source>cannot read the sound %1: no such file</source>
        <translation>サウンド %1 が見つかりません</translation>
    </message>
    <message>
        <source>the sound file %1 holds no sound</source>
        <translation>%1 には音声がありません</translation>
    </message>
    <message>
        <source>the sound %1 is longer than an hour; an animation&apos;s sound is shorter</source>
        <translation>サウンド %1 は 1 時間を超えています</translation>
    </message>
    <message>
        <source>not enough memory for the sound %1</source>
        <translation>サウンド %1 を読むメモリが足りません</translation>
    </message>
    <message>
        <source>cannot read the sound %1: %2</source>
        <translation>サウンド %1 を読めません: %2</translation>
    </message>
    <message>
        <source>cannot read the sound %1: it is a folder</source>
        <translation>サウンド %1 を読めません: フォルダです</translation>
    </message>
    <message>
        <source>cannot read the sound %1: it is not a regular file</source>
        <translation>サウンド %1 を読めません: 通常のファイルではありません</translation>
    </message>
    <message>
        <source>cannot read the sound %1: not a sound file FFmpeg knows</source>
        <translation>サウンド %1 を読めません: FFmpeg の知らない形式です</translation>
    </message>
    <message>
        <source>cannot read the sound %1: its sample rate is impossible</source>
        <translation>サウンド %1 を読めません: サンプルレートがありえない値です</translation>
    </message>
    <message>
        <source>cannot read the sound %1: it asks for more memory than a sound needs</source>
        <translation>サウンド %1 を読めません: 音声に要る以上のメモリを求めています</translation>
    </message>
</context>
<context>
    <name>kestrin::gui::DrawView</name>
    <message>
        <source>&amp;Draw</source>
        <translation>描画(&amp;D)</translation>
    </message>
    <message>
        <source>&amp;Freehand</source>
        <translation>フリーハンド(&amp;F)</translation>
    </message>
    <message>
        <source>&amp;Bucket Fill</source>
        <translation>塗りつぶし(&amp;B)</translation>
    </message>
    <message>
        <source>&amp;Eyedropper</source>
        <translation>スポイト(&amp;E)</translation>
    </message>
    <message>
        <source>&amp;Colour…</source>
        <translation>色(&amp;C)…</translation>
    </message>
    <message>
        <source>&amp;Recent Colours</source>
        <translation>最近の色(&amp;R)</translation>
    </message>
    <message>
        <source>&amp;Smoothed Edges</source>
        <translation>滑らかな縁(&amp;S)</translation>
    </message>
    <message>
        <source>Stabi&amp;liser</source>
        <translation>手ぶれ補正(&amp;L)</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>なし</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>弱</translation>
    </message>
    <message>
        <source>High</source>
        <translation>強</translation>
    </message>
    <message>
        <source>Drawin&amp;g Settings…</source>
        <translation>描画の設定(&amp;G)…</translation>
    </message>
    <message>
        <source>Zoom &amp;In</source>
        <translation>拡大(&amp;I)</translation>
    </message>
    <message>
        <source>Zoom &amp;Out</source>
        <translation>縮小(&amp;O)</translation>
    </message>
    <message>
        <source>Fi&amp;t</source>
        <translation>全体を表示(&amp;T)</translation>
    </message>
    <message>
        <source>&amp;100 %</source>
        <translation>100 %(&amp;1)</translation>
    </message>
    <message>
        <source>Drawing Settings</source>
        <translation>描画の設定</translation>
    </message>
    <message>
        <source>Width</source>
        <translation>幅</translation>
    </message>
    <message>
        <source>Least width (pressure)</source>
        <translation>最小の幅 (筆圧)</translation>
    </message>
    <message>
        <source>Pressure softness</source>
        <translation>筆圧の柔らかさ</translation>
    </message>
    <message>
        <source>Tolerance</source>
        <translation>許容範囲</translation>
    </message>
    <message>
        <source>Gap closing</source>
        <translation>隙間を閉じる</translation>
    </message>
    <message>
        <source>Colour</source>
        <translation>色</translation>
    </message>
    <message>
        <source>Pen and Fill Colour</source>
        <translation>ペンと塗りつぶしの色</translation>
    </message>
</context>
<context>
    <name>kestrin::gui::ExportDialog</name>
    <message>
        <source>Export Animation</source>
        <translation>アニメーションの書き出し</translation>
    </message>
    <message>
        <source>Browse…</source>
        <translation>参照…</translation>
    </message>
    <message>
        <source> fps</source>
        <translation> fps</translation>
    </message>
    <message>
        <source>Hold: a missing number holds the drawing</source>
        <translation>保持: 欠けた番号は前の絵を保持</translation>
    </message>
    <message>
        <source>Skip: every drawing one frame</source>
        <translation>詰める: どの絵も 1 フレーム</translation>
    </message>
    <message>
        <source>Loop for ever</source>
        <translation>繰り返し再生</translation>
    </message>
    <message>
        <source>Transparent background</source>
        <translation>背景を透明に</translation>
    </message>
    <message>
        <source> ×</source>
        <translation> ×</translation>
    </message>
    <message>
        <source>to</source>
        <translation>〜</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>形式</translation>
    </message>
    <message>
        <source>File</source>
        <translation>ファイル</translation>
    </message>
    <message>
        <source>Rate</source>
        <translation>レート</translation>
    </message>
    <message>
        <source>Timing</source>
        <translation>タイミング</translation>
    </message>
    <message>
        <source>Frames</source>
        <translation>フレーム</translation>
    </message>
    <message>
        <source>Scale</source>
        <translation>拡大</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>書き出し</translation>
    </message>
    <message>
        <source>There are no frames in this folder yet.</source>
        <translation>このフォルダにはまだフレームがありません。</translation>
    </message>
    <message numerus="yes">
        <source>%n frame(s) in the folder.</source>
        <translation>
            <numerusform>フォルダに %n フレームあります。</numerusform>
        </translation>
    </message>
    <message>
        <source>The colour of each frame&apos;s bottom-left pixel becomes see-through</source>
        <translation>各フレームの左下の画素の色が透明になります</translation>
    </message>
    <message>
        <source>Some files of %1 already exist.
Do you want to replace them?</source>
        <translation>%1 のファイルの一部が既にあります。
置き換えますか?</translation>
    </message>
    <message>
        <source>%1 already exists.
Do you want to replace it?</source>
        <translation>%1 は既にあります。
置き換えますか?</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Exporting…</source>
        <translation>書き出し中…</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
    <message>
        <source>Nothing was written.</source>
        <translation>何も書き出していません。</translation>
    </message>
    <message>
        <source>Written: %1</source>
        <translation>書き出しました: %1</translation>
    </message>
    <message>
        <source>Cancelled; nothing was written.</source>
        <translation>キャンセルしました。何も書き出していません。</translation>
    </message>
    <message>
        <source>With background</source>
        <translation>背景付き</translation>
    </message>
    <message>
        <source>Set a background picture in the Animation menu first</source>
        <translation>先にアニメーションメニューで背景の絵を選んでください</translation>
    </message>
    <message>
        <source>The background picture under every frame; the frames come out opaque</source>
        <translation>すべてのコマの下に背景の絵を敷きます。コマは不透明になります</translation>
    </message>
</context>
<context>
    <name>kestrin::gui::ImportDialog</name>
    <message>
        <source>Import Frames</source>
        <translation>フレームの読み込み</translation>
    </message>
    <message>
        <source>Pictures or a video, in the order their frames go:</source>
        <translation>画像または動画 (この順にフレームになります):</translation>
    </message>
    <message>
        <source>Add…</source>
        <translation>追加…</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>クリア</translation>
    </message>
    <message>
        <source>Video rate</source>
        <translation>動画のレート</translation>
    </message>
    <message>
        <source>First number</source>
        <translation>最初の番号</translation>
    </message>
    <message>
        <source>After the last frame</source>
        <translation>最後のフレームの後</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>読み込む</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
    <message>
        <source>Each picture is fitted into 640 x 480 on black; no frame is replaced.</source>
        <translation>各画像は黒地の 640 x 480 に収まります。既存のフレームは置き換えません。</translation>
    </message>
    <message>
        <source>Pictures and videos</source>
        <translation>画像と動画</translation>
    </message>
    <message>
        <source>All files</source>
        <translation>すべてのファイル</translation>
    </message>
    <message>
        <source>Importing…</source>
        <translation>読み込み中…</translation>
    </message>
    <message>
        <source>Imported %1 frame(s): %2</source>
        <translation>%1 フレームを読み込みました: %2</translation>
    </message>
    <message>
        <source>Cancelled; %1 whole frame(s) kept. %2</source>
        <translation>キャンセルしました。完全なフレーム %1 個を残しました。%2</translation>
    </message>
    <message>
        <source>Nothing was imported.</source>
        <translation>何も読み込みませんでした。</translation>
    </message>
    <message>
        <source>As reference, to trace over (not among the frames)</source>
        <translation>下絵として（コマには入れない）</translation>
    </message>
</context>
<context>
    <name>kestrin::gui::LightTableView</name>
    <message>
        <source>Drawings before</source>
        <translation>前の絵</translation>
    </message>
    <message>
        <source>Drawings after</source>
        <translation>後の絵</translation>
    </message>
    <message>
        <source>Opacity</source>
        <translation>不透明度</translation>
    </message>
</context>
<context>
    <name>kestrin::gui::PlanesView</name>
    <message>
        <source>Background Picture</source>
        <translation>背景の絵</translation>
    </message>
    <message>
        <source>Bitmap pictures (*.bmp *.BMP)</source>
        <translation>ビットマップ画像 (*.bmp *.BMP)</translation>
    </message>
    <message>
        <source>&amp;Background Picture…</source>
        <translation>背景の絵(&amp;B)…</translation>
    </message>
    <message>
        <source>Show Back&amp;ground</source>
        <translation>背景を表示(&amp;G)</translation>
    </message>
    <message>
        <source>Show &amp;Reference</source>
        <translation>下絵を表示(&amp;R)</translation>
    </message>
</context>
<context>
    <name>kestrin::gui::PlayerWindow</name>
    <message>
        <source>Kestrin Player</source>
        <translation>Kestrin プレーヤー</translation>
    </message>
    <message>
        <source>Reading frames: %v of %m</source>
        <translation>フレーム読み込み中: %v / %m</translation>
    </message>
    <message>
        <source>First frame (Home)</source>
        <translation>最初のフレーム (Home)</translation>
    </message>
    <message>
        <source>One frame back (Left)</source>
        <translation>1 フレーム戻る (←)</translation>
    </message>
    <message>
        <source>Play or pause (Space)</source>
        <translation>再生 / 一時停止 (Space)</translation>
    </message>
    <message>
        <source>One frame on (Right)</source>
        <translation>1 フレーム進む (→)</translation>
    </message>
    <message>
        <source>Last frame (End)</source>
        <translation>最後のフレーム (End)</translation>
    </message>
    <message>
        <source> fps</source>
        <translation> fps</translation>
    </message>
    <message>
        <source>Frames per second</source>
        <translation>1 秒あたりのフレーム数</translation>
    </message>
    <message>
        <source>Hold</source>
        <translation>保持</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>詰める</translation>
    </message>
    <message>
        <source>Hold: frame numbers are times, a missing number holds the drawing before it.
Skip: every drawing shows for one frame.</source>
        <translation>保持: フレーム番号が時間で、欠けた番号は前の絵を保持します。
詰める: どの絵も 1 フレームずつ表示します。</translation>
    </message>
    <message>
        <source>Loop</source>
        <translation>繰り返し</translation>
    </message>
    <message>
        <source>First frame number of the range</source>
        <translation>範囲の最初のフレーム番号</translation>
    </message>
    <message>
        <source>Last frame number of the range</source>
        <translation>範囲の最後のフレーム番号</translation>
    </message>
    <message>
        <source>Rate</source>
        <translation>レート</translation>
    </message>
    <message>
        <source>Frames</source>
        <translation>フレーム</translation>
    </message>
    <message>
        <source>to</source>
        <translation>〜</translation>
    </message>
    <message>
        <source>No frames to play in this folder.</source>
        <translation>このフォルダには再生するフレームがありません。</translation>
    </message>
    <message>
        <source>No frames</source>
        <translation>フレームなし</translation>
    </message>
    <message>
        <source>Frame %1: drawing %2 (%3 of %4)</source>
        <translation>フレーム %1: 絵 %2 (%3 / %4)</translation>
    </message>
    <message>
        <source>Frame %1 (%2 of %3)</source>
        <translation>フレーム %1 (%2 / %3)</translation>
    </message>
</context>
<context>
    <name>kestrin::gui::SheetWindow</name>
    <message>
        <source>Hold longer</source>
        <translation>長く</translation>
    </message>
    <message>
        <source>Hold shorter</source>
        <translation>短く</translation>
    </message>
    <message>
        <source>Duplicate</source>
        <translation>複製</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Earlier</source>
        <translation>前へ</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>後へ</translation>
    </message>
    <message>
        <source>Open on surface</source>
        <translation>画面で開く</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>No drawings in this folder</source>
        <translation>このフォルダに絵がありません</translation>
    </message>
    <message>
        <source>Choose a drawing first</source>
        <translation>絵を選んでください</translation>
    </message>
    <message>
        <source>Nothing to undo in the sheet</source>
        <translation>取り消す操作がありません</translation>
    </message>
    <message>
        <source>Small</source>
        <translation>小</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>中</translation>
    </message>
    <message>
        <source>Large</source>
        <translation>大</translation>
    </message>
    <message>
        <source>Expose here…</source>
        <translation>ここに露出…</translation>
    </message>
    <message>
        <source>Make independent</source>
        <translation>独立させる</translation>
    </message>
    <message>
        <source>Scene length…</source>
        <translation>シーンの長さ…</translation>
    </message>
    <message>
        <source>As long as the sound</source>
        <translation>サウンドの長さに</translation>
    </message>
    <message>
        <source>Dialogue…</source>
        <translation>セリフ…</translation>
    </message>
    <message>
        <source>Rows: %1</source>
        <translation>行の高さ: %1</translation>
    </message>
    <message>
        <source>Copy instead</source>
        <translation>代わりにコピー</translation>
    </message>
    <message>
        <source>Choose a frame first</source>
        <translation>先にフレームを選んでください</translation>
    </message>
    <message>
        <source>Expose which drawing at frame %1?</source>
        <translation>フレーム %1 に露出する絵の番号</translation>
    </message>
    <message>
        <source>The folder has no sound</source>
        <translation>このフォルダーにはサウンドがありません</translation>
    </message>
    <message>
        <source>Scene length in frames (0: none)</source>
        <translation>シーンの長さ（フレーム数、0: なし）</translation>
    </message>
    <message>
        <source>Dialogue at frame %1</source>
        <translation>フレーム %1 のセリフ</translation>
    </message>
</context>
<context>
    <name>kestrin::gui::Sound</name>
    <message>
        <source>%1; the animation plays silent</source>
        <translation>%1。音なしで再生します</translation>
    </message>
    <message>
        <source>reading the sound %1…</source>
        <translation>サウンド %1 を読み込んでいます…</translation>
    </message>
</context>
<context>
    <name>kestrin::gui::SoundDialog</name>
    <message>
        <source>Sound file</source>
        <translation>サウンドファイル</translation>
    </message>
    <message>
        <source>Choose…</source>
        <translation>選択…</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>外す</translation>
    </message>
    <message>
        <source>Starts at frame</source>
        <translation>開始フレーム</translation>
    </message>
    <message>
        <source>(none)</source>
        <translation>(なし)</translation>
    </message>
</context>
</TS>
