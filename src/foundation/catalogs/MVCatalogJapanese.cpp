// Japanese interface texts, keyed by the English text of each pair.
// A translation keeps the format directives of its key; "%n$" reorders the arguments.
#include "foundation/catalogs/MVCatalogTables.h"

namespace {

constexpr MVCatalogEntry kEntries[] = {
    {"Settings", "設定"},
    {"About %@", "%@ について"},
    {"Settings…", "設定…"},
    {"Quit %@", "%@ を終了"},
    {"File", "ファイル"},
    {"Open…", "開く…"},
    {"General", "一般"},
    {"View", "表示"},
    {"Audio", "オーディオ"},
    {"Shortcuts", "ショートカット"},
    {"Launch, language, storage", "起動、言語、保存先"},
    {"Theme, waveform, columns", "テーマ、波形、列"},
    {"Import, decode, output", "読み込み、デコード、出力"},
    {"Shortcuts and system control", "ショートカットとシステム操作"},
    {"Open Application Support", "Application Support を開く"},
    {"Open Cache Folder", "キャッシュフォルダを開く"},
    {"Open Managed Playlists Folder", "管理プレイリストフォルダを開く"},
    {"Default launch volume:", "起動時のデフォルト音量:"},
    {"Remember volume on quit", "終了時の音量を記憶"},
    {"Rewind seconds:", "巻き戻し秒数:"},
    {"Forward seconds:", "早送り秒数:"},
    {"Click to play:", "クリックで再生:"},
    {"Double-click play", "ダブルクリックで再生"},
    {"Single-click play", "シングルクリックで再生"},
    {"Controls the jump amount for the bottom rewind and forward buttons, and updates their icons immediately.",
        "下部の巻き戻し・早送りボタンの移動量を設定し、アイコンもすぐに更新します。"},
    {"Controls the jump amount for the bottom transport buttons and updates their icons immediately.",
        "下部のトランスポートボタンの移動量を設定し、アイコンもすぐに更新します。"},
    {"Controls whether tracks start on single click or double click in the track list and search results.",
        "トラックリストと検索結果で、シングルクリックとダブルクリックのどちらで再生を始めるかを設定します。"},
    {"Interface language:", "表示言語:"},
    {"Use this player for all supported audio files", "対応するすべてのオーディオファイルをこのプレーヤーで開く"},
    {"Use this player for all supported audio files?",
        "対応するすべてのオーディオファイルをこのプレーヤーで開きますか?"},
    {"Registers every audio format that this player genuinely supports as the system default opener. Because of "
     "Apple's system requirements, macOS may show multiple confirmation dialogs in a row. This is normal, and you can "
     "still change them back later in Finder.",
        "このプレーヤーが実際に対応しているすべてのオーディオ形式について、システムの既定のアプリとして登録します。シス"
        "テムが確認ダイアログを続けて何度か表示することがあります。これは正常な動作で、あとからファイルマネージャで元に"
        "戻すこともできます。"},
    {"Sets supported audio formats as the default opener. macOS may show multiple confirmation dialogs, and you can "
     "still change them back in Finder.",
        "対応するオーディオ形式の既定のアプリに設定します。システムが確認ダイアログを何度か表示することがありますが、フ"
        "ァイルマネージャで元に戻すこともできます。"},
    {"Applying default associations...", "既定の関連付けを適用中..."},
    {"This changes the system-wide default opener for %lu supported audio types to %@. Because of Apple's system "
     "requirements, macOS may show multiple confirmation dialogs in a row. This is normal and not a problem with the "
     "app, and you can still change them back later in Finder.",
        "対応する %1$lu 種類のオーディオ形式について、システム全体の既定のアプリを %2$@ "
        "に変更します。システムが確認ダイアログを続けて何度か表示することがあります。これは正常な動作でアプリの不具合で"
        "はありません。あとからファイルマネージャで元に戻すこともできます。"},
    {"Playlist storage", "プレイリストの保存先"},
    {"Cache folder", "キャッシュフォルダ"},
    {"Managed playlists folder", "管理プレイリストフォルダ"},
    {"Playlists that use managed-library mode store their local audio copies here, and the playlist stays synchronized "
     "with this folder.",
        "管理ライブラリモードのプレイリストは、ローカルのオーディオのコピーをここに保存し、このフォルダと同期し続けます"
        "。"},
    {"Temporary playlists are not written to disk and start empty on each launch.",
        "一時プレイリストはディスクに書き込まれず、起動のたびに空の状態から始まります。"},
    {"Managed playlists store their local audio copies here and stay synchronized.",
        "管理プレイリストはローカルのオーディオのコピーをここに保存し、同期し続けます。"},
    {"Temporary playlists are not saved and reset on launch.",
        "一時プレイリストは保存されず、起動時にリセットされます。"},
    {"Theme:", "テーマ:"},
    {"Follow System", "システムに合わせる"},
    {"Light", "ライト"},
    {"Dark", "ダーク"},
    {"Window transparency:", "ウインドウの透明度:"},
    {"Floating block transparency:", "フローティングブロックの透明度:"},
    {"Restore last window layout on launch", "起動時に前回のウインドウレイアウトを復元"},
    {"Save current as default", "現在の状態をデフォルトとして保存"},
    {"Restore system default size", "システムのデフォルトサイズに戻す"},
    {"Window size and the center divider are saved together. When enabled, launch restores the last layout; otherwise "
     "it uses your saved default or the system default.",
        "ウインドウサイズと中央の仕切りは一緒に保存されます。オンにすると起動時に前回のレイアウトを復元し、オフの場合は"
        "保存したデフォルトまたはシステムのデフォルトを使います。"},
    {"Saving the default also stores the divider position. Restoring the system default clears that custom value.",
        "デフォルトを保存すると仕切りの位置も保存されます。システムのデフォルトに戻すと、このカスタム値は消去されます"
        "。"},
    {"Accent color:", "アクセントカラー:"},
    {"Reset Default", "デフォルトにリセット"},
    {"Track column contents:", "トラック列の内容:"},
    {"Restore Defaults", "デフォルトに戻す"},
    {"Switches the main window between system, light, and dark appearance.",
        "メインウインドウの外観をシステム、ライト、ダークで切り替えます。"},
    {"Affects only the three main panels. 100% keeps the glass look; 0% turns them solid.",
        "3 つのメインパネルにのみ適用されます。100% でガラスの質感を保ち、0% で不透明になります。"},
    {"Affects only floating blocks such as headers and transport panels. 100% gives the strongest glass look; 0% makes "
     "them solid.",
        "ヘッダやトランスポートパネルなどのフローティングブロックにのみ適用されます。100% "
        "で最も強いガラスの質感になり、0% で不透明になります。"},
    {"Sets the global accent color without changing the neutral white/gray palette.",
        "ニュートラルな白/グレーの配色は変えずに、全体のアクセントカラーを設定します。"},
    {"Title stays fixed on the far left, and Artist is the default first adjustable column. This area controls "
     "visibility, order, and divider sizes, and Restore Defaults resets them together.",
        "タイトルは左端に固定され、アーティストが最初の調整可能な列のデフォルトです。ここでは表示、順序、仕切りのサイズ"
        "を設定でき、「デフォルトに戻す」でまとめてリセットされます。"},
    {"Restore default accent color?", "アクセントカラーをデフォルトに戻しますか?"},
    {"This will restore the current accent color to the default value.",
        "現在のアクセントカラーをデフォルト値に戻します。"},
    {"Restore track columns to defaults?", "トラック列をデフォルトに戻しますか?"},
    {"This restores both the visible track columns and the saved divider positions / sizes back to their defaults.",
        "表示するトラック列と、保存された仕切りの位置/サイズの両方をデフォルトに戻します。"},
    {"Artist", "アーティスト"},
    {"Notes", "メモ"},
    {"Tag Tempo", "タグのテンポ"},
    {"Playlists", "プレイリスト"},
    {"Search", "検索"},
    {"Search all playlists", "すべてのプレイリストを検索"},
    {"No matching tracks", "一致するトラックはありません"},
    {"Playlist Actions", "プレイリストの操作"},
    {"Open Managed Playlist Folder", "管理プレイリストのフォルダを開く"},
    {"Track Actions", "トラックの操作"},
    {"New Playlist", "新規プレイリスト"},
    {"Add Audio to Playlist", "プレイリストにオーディオを追加"},
    {"Switch appearance mode", "外観モードを切り替え"},
    {"Waveform channels:", "波形のチャンネル:"},
    {"Mono waveform", "モノラル波形"},
    {"Stereo waveform", "ステレオ波形"},
    {"Auto Detect", "自動検出"},
    {"Mono shows one merged waveform; stereo splits top and bottom; Auto follows the file’s channel count.",
        "モノラルは1つにまとめた波形を表示し、ステレオは上下に分けて表示します。自動はファイルのチャンネル数に従います"
        "。"},
    {"Automatically split RuvuVAR by default", "RuvuVAR をデフォルトで自動分割"},
    {"Disabled by default. When enabled, RuvuVAR files with multi-track iXML metadata split automatically; when "
     "disabled, the app asks each time.",
        "デフォルトではオフです。オンにすると、マルチトラックの iXML メタデータを持つ RuvuVAR "
        "ファイルを自動的に分割します。オフの場合は毎回確認します。"},
    {"Sample rate:", "サンプルレート:"},
    {"Bitrate:", "ビットレート:"},
    {"PCM encoding", "PCM エンコード"},
    {"32-bit float", "32 ビット浮動小数点"},
    {"64-bit float", "64 ビット浮動小数点"},
    {"128-bit float", "128 ビット浮動小数点"},
    {"Takes effect after restart.", "再起動後に有効になります。"},
    {"Playback and scrub preview are managed separately so they do not fight over state.",
        "再生とスクラブプレビューは別々に管理されるため、状態が競合しません。"},
    {"Open File", "ファイルを開く"},
    {"Open Settings", "設定を開く"},
    {"Quit App", "アプリを終了"},
    {"Title", "タイトル"},
    {"Format", "フォーマット"},
    {"Encoding", "エンコード"},
    {"Sample Rate", "サンプルレート"},
    {"Bit Depth / Bitrate", "ビット深度/ビットレート"},
    {"Channels", "チャンネル"},
    {"Time", "時間"},
    {"Timecode", "タイムコード"},
    {"SMPTE Frame Rate", "SMPTE フレームレート"},
    {"Tags", "タグ"},
    {"Recorder", "レコーダー"},
    {"Move Up", "上へ移動"},
    {"Move Down", "下へ移動"},
    {"Unknown Audio", "不明なオーディオ"},
    {"Temporary", "一時"},
    {"Temporary Playlist", "一時プレイリスト"},
    {"Ready.", "準備完了。"},
    {"Playlist \"%@\" has %lu tracks.", "プレイリスト「%@」には %lu 曲あります。"},
    {"BPM not analyzed", "BPM 未解析"},
    {"Analyze BPM", "BPM を解析"},
    {"Re-analyze BPM", "BPM を再解析"},
    {"Analyzing BPM…", "BPM を解析中…"},
    {"Analyze Key", "キーを解析"},
    {"Re-analyze Key", "キーを再解析"},
    {"Analyzing Key…", "キーを解析中…"},
    {"Key analysis failed.", "キーの解析に失敗しました。"},
    {"Rename Playlist", "プレイリスト名を変更"},
    {"Disable Managed Library", "管理ライブラリを無効にする"},
    {"Convert Playlist to Managed Library", "プレイリストを管理ライブラリに変換"},
    {"Delete Playlist", "プレイリストを削除"},
    {"Reveal in Finder", "ファイルマネージャに表示"},
    {"Remove from Playlist", "プレイリストから削除"},
    {"Play Next", "次に再生"},
    {"Show Playlist", "プレイリストを表示"},
    {"Loaded and ready to play.", "読み込みが完了し、再生できます。"},
    {"Playing.", "再生中。"},
    {"Paused.", "一時停止中。"},
    {"Stopped.", "停止しました。"},
    {"Back %ld Seconds", "%ld 秒戻る"},
    {"Forward %ld Seconds", "%ld 秒進む"},
    {"Seeked.", "移動しました。"},
    {"Seek failed.", "移動できませんでした。"},
    {"Seeked and resumed playback.", "移動して再生を再開しました。"},
    {"Playback finished.", "再生が終了しました。"},
    {"The audio output was lost.", "オーディオ出力が切断されました。"},
    {"RuvuVAR multi-channel audio detected", "RuvuVAR マルチチャンネルオーディオを検出しました"},
    {"%@ contains %ld channels. Do you want to split it into separately playable tracks inside the player?",
        "%@ には %ld 個のチャンネルがあります。プレーヤー内で個別に再生できるトラックに分割しますか?"},
    {"Split Tracks", "トラックを分割"},
    {"Open As Is", "そのまま開く"},
    {"Preparing managed audio files...", "管理オーディオファイルを準備中..."},
    {"Copying managed audio files... %ld%%", "管理オーディオファイルをコピー中... %ld%%"},
    {"BPM analysis", "BPM 解析"},
    {"No reliable BPM found", "信頼できる BPM が見つかりません"},
    {"Restore the system default window size?", "ウインドウをシステムのデフォルトサイズに戻しますか?"},
    {"Restore", "戻す"},
    {"Cancel", "キャンセル"},
    {"Confirm", "確認"},
    {"OK", "OK"},
    {"Action Failed", "操作に失敗しました"},
    {"Failure details:", "失敗の詳細:"},
    {"The system did not provide more detail.", "システムから詳しい情報は提供されませんでした。"},
    {"Default handlers updated", "既定のアプリを更新しました"},
    {"Default handlers partially updated", "既定のアプリを一部更新しました"},
    {"Default handlers were not updated", "既定のアプリは更新されませんでした"},
    {"Adjusts only the three main frosted panels in the main window without fading the text, buttons, or playback "
     "controls inside them. 100% keeps the current glass look; 0% turns them into fully opaque solid panels.",
        "メインウインドウの 3 "
        "つのすりガラスパネルにのみ適用され、中のテキスト、ボタン、再生コントロールは薄くなりません。100% "
        "で現在のガラスの質感を保ち、0% で完全に不透明なパネルになります。"},
    {"Separately controls the material transparency of floating blocks such as the playlist header, track header, "
     "transport block, playback mode block, volume block, and artwork block. 100% is the current maximum glass look; "
     "0% turns them fully solid.",
        "プレイリストヘッダ、トラックヘッダ、トランスポートブロック、再生モードブロック、音量ブロック、アートワークブロ"
        "ックなどのフローティングブロックの素材の透明度を個別に設定します。100% が現在の最大のガラスの質感で、0% "
        "で完全に不透明になります。"},
    {"Window size and the divider between playlists and tracks are saved together. When enabled, launch restores the "
     "last layout. When disabled, launch uses your saved default size, or the built-in system default if you have not "
     "saved one yet.",
        "ウインドウサイズと、プレイリストとトラックの間の仕切りは一緒に保存されます。オンにすると起動時に前回のレイアウ"
        "トを復元します。オフにすると、保存したデフォルトサイズを使い、まだ保存していない場合は内蔵のシステムデフォルト"
        "を使います。"},
    {"Saving the current default also stores the divider position. Restoring the system default clears that custom "
     "default and immediately resets the current window.",
        "現在の状態をデフォルトとして保存すると仕切りの位置も保存されます。システムのデフォルトに戻すと、このカスタムデ"
        "フォルトが消去され、現在のウインドウもすぐにリセットされます。"},
    {"Title always stays visible and stays at the far left. Artist is the default leftmost adjustable column. You can "
     "choose whether Format, Encoding, Sample Rate, Bit Depth / Bitrate, Channels, Time, Timecode, SMPTE Frame Rate, "
     "Tags, and Recorder are shown, and you can reorder those columns. Restore Defaults resets visibility, order, and "
     "divider positions / sizes together.",
        "タイトルは常に表示され、左端に固定されます。アーティストがデフォルトで左端の調整可能な列です。フォーマット、エ"
        "ンコード、サンプルレート、ビット深度/ビットレート、チャンネル、時間、タイムコード、SMPTE "
        "フレームレート、タグ、レコーダーを表示するかどうかを選び、これらの列を並べ替えることができます。「デフォルトに"
        "戻す」で表示、順序、仕切りの位置/サイズをまとめてリセットします。"},
    {"Mono mode shows one merged waveform; stereo mode places the left channel on top and the right channel below; "
     "Auto Detect switches according to the audio file’s actual channel count.",
        "モノラルモードは1つにまとめた波形を表示し、ステレオモードは左チャンネルを上、右チャンネルを下に表示します。自"
        "動検出はオーディオファイルの実際のチャンネル数に応じて切り替わります。"},
    {"Disabled by default for new installs. When enabled, every imported/opened RuvuVAR that carries multi-track iXML "
     "metadata is split into separately playable channels automatically; when disabled, the app keeps asking each "
     "time.",
        "新規インストールではデフォルトでオフです。オンにすると、マルチトラックの iXML メタデータを持つ RuvuVAR "
        "を読み込んだり開いたりするたびに、個別に再生できるチャンネルへ自動的に分割します。オフの場合は毎回確認します"
        "。"},
    {"The player will first copy every track already in this playlist into the managed library folder. After that, any "
     "audio you drag into, import into, or copy into this playlist will also be copied there automatically. This "
     "playlist will play the internal copies first and stay synchronized with its folder.",
        "プレーヤーはまず、このプレイリストにあるすべてのトラックを管理ライブラリフォルダにコピーします。その後、このプ"
        "レイリストにドラッグ、読み込み、コピーしたオーディオもすべて自動的にそこへコピーされます。このプレイリストは内"
        "部のコピーを優先して再生し、フォルダと同期し続けます。"},
    {"The selected playlist does not have a managed folder to open.",
        "選択したプレイリストには開くことのできる管理フォルダがありません。"},
    {"The managed folder for this playlist does not currently exist.",
        "このプレイリストの管理フォルダは現在存在しません。"},
    {"The current audio pipeline keeps decoding and output separated: normal playback prioritizes stability, while "
     "scrub preview uses an isolated real-time preview path so it does not interfere with the main engine.",
        "現在のオーディオパイプラインはデコードと出力を分離しています。通常の再生は安定性を優先し、スクラブプレビューは"
        "独立したリアルタイムプレビューの経路を使うため、メインエンジンに干渉しません。"},
    {"Decoding", "デコード"},
    {"Output", "出力"},
    {"Internal output format", "内部出力フォーマット"},
    {"Normal playback and real-time scrub preview use separate resource management so they do not fight over state "
     "during switching.",
        "通常の再生とリアルタイムのスクラブプレビューは別々にリソースを管理するため、切り替え時に状態が競合しません。"},
    {"This page lists the shortcuts and system media controls currently wired into the app.",
        "このページには、現在アプリに割り当てられているショートカットとシステムのメディア操作が表示されます。"},
    {"System media keys", "システムのメディアキー"},
    {"Play / Pause / Previous / Next / Seek", "再生/一時停止/前へ/次へ/シーク"},
    {"Waveform interaction", "波形の操作"},
    {"Click to seek; drag to scrub; double-click volume values to type directly",
        "クリックでシーク、ドラッグでスクラブ、音量の値をダブルクリックで直接入力"},
    {"Chinese", "中国語"},
    {"English", "英語"},
    {"Audio decoding failed.", "オーディオのデコードに失敗しました。"},
    {"Audio playback failed.", "オーディオの再生に失敗しました。"},
    {"Channel %ld/%ld", "チャンネル %ld/%ld"},
    {"Channel %ld", "チャンネル %ld"},
    {"Decoding audio", "オーディオをデコード中"},
    {"Selecting rhythmic segments", "リズム区間を選択中"},
    {"Extracting rhythm features", "リズムの特徴を抽出中"},
    {"Extracting tempo candidates", "テンポ候補を抽出中"},
    {"Running beat tracking", "ビートトラッキングを実行中"},
    {"Evaluating meter paths", "拍子の経路を評価中"},
    {"Aggregating global beat grid", "全体のビートグリッドを集計中"},
    {"Finalizing BPM result", "BPM の結果を確定中"},
    {"This clears your saved startup default and restores the current main window size plus the divider position "
     "between playlists and tracks back to the built-in system default.",
        "保存した起動時のデフォルトを消去し、現在のメインウインドウのサイズと、プレイリストとトラックの間の仕切りの位置"
        "を内蔵のシステムデフォルトに戻します。"},
    {"Tried %lu audio types.", "%lu 種類のオーディオ形式を試しました。"},
    {"Changed %lu items; %lu items were already using this player.",
        "%lu 件を変更しました。%lu 件はすでにこのプレーヤーを使用していました。"},
    {"%lu items failed.", "%lu 件が失敗しました。"},
    {"- The remaining %lu items can be continued through the next run and macOS confirmation flow.",
        "- 残りの %lu 件は、次回の実行とシステムの確認手順で続けることができます。"},
    {"If macOS still needs your consent or manual follow-up, click “%@”.",
        "システムでまだ同意や手動での操作が必要な場合は、「%@」をクリックしてください。"},
};

} // namespace

std::span<const MVCatalogEntry> MVJapaneseCatalogEntries()
{
    return kEntries;
}
