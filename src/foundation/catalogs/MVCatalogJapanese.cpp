// Japanese interface texts, keyed by the English text of each pair.
// A translation keeps the format directives of its key; "%n$" reorders the arguments.
#include "foundation/catalogs/MVCatalogTables.h"

namespace {

constexpr MVCatalogEntry kEntries[] = {{"Settings", "設定"}, {"About %@", "%@ について"}, {"Settings…", "設定…"},
    {"Quit %@", "%@ を終了"}, {"File", "ファイル"}, {"Open…", "開く…"},
    {"%@ has been downloaded and verified.\nShow it in the file manager?",
        "%@ をダウンロードして検証しました。\nファイルマネージャで表示しますか？"},
    {"A managed-library task is already running. Please wait.",
        "管理ライブラリのタスクが実行中です。しばらくお待ちください。"},
    {"Are you sure you want to delete \"%@\"? This action cannot be undone.",
        "「%@」を削除してもよろしいですか？この操作は取り消せません。"},
    {"Are you sure you want to delete the selected %lu playlists? This action cannot be undone.",
        "選択した %lu 個のプレイリストを削除してもよろしいですか？この操作は取り消せません。"},
    {"Bring All to Front", "すべてを手前に移動"}, {"Build %@\n", "ビルド %@\n"},
    {"Check for Updates…", "アップデートを確認…"}, {"Close Window", "ウインドウを閉じる"},
    {"Convert to Managed Library", "管理ライブラリに変換"}, {"Copy", "コピー"},
    {"Current build is newer than the published release", "現在のビルドは公開版より新しいです"},
    {"Current version %@\n", "現在のバージョン %@\n"},
    {"Current version %@; latest server version %@.", "現在のバージョン %1$@、サーバーの最新バージョン %2$@。"},
    {"Current version %@; the latest server version is %@.",
        "現在のバージョン %1$@、サーバーの最新バージョンは %2$@ です。"},
    {"Current: Play Once", "現在：1回だけ再生"}, {"Current: Repeat One", "現在：1曲リピート"},
    {"Current: Sequential", "現在：順番に再生"}, {"Current: Shuffle", "現在：シャッフル"}, {"Cut", "カット"},
    {"Download and Open", "ダウンロードして開く"}, {"Edit", "編集"},
    {"Enter a new playlist name", "新しいプレイリスト名を入力してください"},
    {"Enter a playlist name", "プレイリスト名を入力してください"},
    {"Example: Favorites / Running / Night", "例：お気に入り / ランニング / 夜"},
    {"Failed to download the update", "アップデートをダウンロードできませんでした"},
    {"Failed to rename the managed playlist folder.", "管理プレイリストのフォルダ名を変更できませんでした。"},
    {"File size: %@\n", "ファイルサイズ：%@\n"}, {"Find", "検索"}, {"Hide Video Window", "ビデオウインドウを隠す"},
    {"Latest version %@\n", "最新バージョン %@\n"}, {"Lock Gain", "ゲインをロック"}, {"Mute", "消音"},
    {"No additional release notes were provided.", "追加のリリースノートはありません。"}, {"Paste", "ペースト"},
    {"Play Tuning Fork", "音叉の基準音を再生"}, {"Playback", "再生"},
    {"Playlist name cannot be empty.", "プレイリスト名を空にすることはできません。"},
    {"Please select a track first.", "先にトラックを選択してください。"}, {"Redo", "やり直す"},
    {"Remove \"%@\" from \"%@\"?", "「%2$@」から「%1$@」を削除しますか？"},
    {"Remove the selected %lu tracks from \"%@\"?", "選択した %1$lu 曲を「%2$@」から削除しますか？"},
    {"Select All", "すべてを選択"}, {"Show Video Window", "ビデオウインドウを表示"},
    {"Show in File Manager", "ファイルマネージャで表示"}, {"Stop Tuning Fork", "音叉の基準音を停止"},
    {"System version does not meet the update requirement",
        "システムのバージョンがアップデートの要件を満たしていません"},
    {"The Temporary playlist cannot be deleted. Please select a saved playlist first.",
        "「一時」プレイリストは削除できません。先に保存済みのプレイリストを選択してください。"},
    {"The Temporary playlist cannot be renamed. Please select a saved playlist first.",
        "「一時」プレイリストの名前は変更できません。先に保存済みのプレイリストを選択してください。"},
    {"The update operation failed.", "アップデート処理に失敗しました。"},
    {"The update server could not be reached right now. Please try again later.",
        "現在アップデートサーバーに接続できません。後でもう一度お試しください。"},
    {"This system is too old to install the update.",
        "このシステムは古すぎるため、アップデートをインストールできません。"},
    {"This track is currently unavailable for playback.", "このトラックは現在再生できません。"},
    {"Unable to fetch update information", "アップデート情報を取得できません"},
    {"Unable to locate this audio file.", "このオーディオファイルが見つかりません。"}, {"Undo", "取り消す"},
    {"Unknown", "不明"}, {"Unlock Gain", "ゲインのロックを解除"}, {"Unmute", "消音を解除"},
    {"Update available", "アップデートがあります"},
    {"Update package is ready", "アップデートパッケージの準備ができました"},
    {"Update package verification failed", "アップデートパッケージの検証に失敗しました"}, {"Window", "ウインドウ"},
    {"You're up to date", "最新の状態です"}, {"General", "一般"}, {"View", "表示"}, {"Audio", "オーディオ"},
    {"Shortcuts", "ショートカット"}, {"Launch, language, storage", "起動、言語、保存先"},
    {"Theme, waveform, columns", "テーマ、波形、列"}, {"Import, decode, output", "読み込み、デコード、出力"},
    {"Shortcuts and system control", "ショートカットとシステム操作"},
    {"Open Application Support", "Application Support を開く"}, {"Open Cache Folder", "キャッシュフォルダを開く"},
    {"Open Managed Playlists Folder", "管理プレイリストフォルダを開く"},
    {"Default launch volume:", "起動時のデフォルト音量:"}, {"Remember volume on quit", "終了時の音量を記憶"},
    {"Rewind seconds:", "巻き戻し秒数:"}, {"Forward seconds:", "早送り秒数:"}, {"Click to play:", "クリックで再生:"},
    {"Double-click play", "ダブルクリックで再生"}, {"Single-click play", "シングルクリックで再生"},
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
    {"Playlist storage", "プレイリストの保存先"}, {"Cache folder", "キャッシュフォルダ"},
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
    {"Theme:", "テーマ:"}, {"Follow System", "システムに合わせる"}, {"Light", "ライト"}, {"Dark", "ダーク"},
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
    {"Accent color:", "アクセントカラー:"}, {"Reset Default", "デフォルトにリセット"},
    {"Track column contents:", "トラック列の内容:"}, {"Restore Defaults", "デフォルトに戻す"},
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
    {"Artist", "アーティスト"}, {"Notes", "メモ"}, {"Tag Tempo", "タグのテンポ"}, {"Playlists", "プレイリスト"},
    {"Search", "検索"}, {"Search all playlists", "すべてのプレイリストを検索"},
    {"No matching tracks", "一致するトラックはありません"}, {"Playlist Actions", "プレイリストの操作"},
    {"Open Managed Playlist Folder", "管理プレイリストのフォルダを開く"}, {"Track Actions", "トラックの操作"},
    {"New Playlist", "新規プレイリスト"}, {"Add Audio to Playlist", "プレイリストにオーディオを追加"},
    {"Switch appearance mode", "外観モードを切り替え"}, {"Waveform channels:", "波形のチャンネル:"},
    {"Mono waveform", "モノラル波形"}, {"Stereo waveform", "ステレオ波形"}, {"Auto Detect", "自動検出"},
    {"Mono shows one merged waveform; stereo splits top and bottom; Auto follows the file’s channel count.",
        "モノラルは1つにまとめた波形を表示し、ステレオは上下に分けて表示します。自動はファイルのチャンネル数に従います"
        "。"},
    {"Automatically split RuvuVAR by default", "RuvuVAR をデフォルトで自動分割"},
    {"Disabled by default. When enabled, RuvuVAR files with multi-track iXML metadata split automatically; when "
     "disabled, the app asks each time.",
        "デフォルトではオフです。オンにすると、マルチトラックの iXML メタデータを持つ RuvuVAR "
        "ファイルを自動的に分割します。オフの場合は毎回確認します。"},
    {"Sample rate:", "サンプルレート:"}, {"Bitrate:", "ビットレート:"}, {"PCM encoding", "PCM エンコード"},
    {"32-bit float", "32 ビット浮動小数点"}, {"64-bit float", "64 ビット浮動小数点"},
    {"128-bit float", "128 ビット浮動小数点"}, {"Takes effect after restart.", "再起動後に有効になります。"},
    {"Playback and scrub preview are managed separately so they do not fight over state.",
        "再生とスクラブプレビューは別々に管理されるため、状態が競合しません。"},
    {"Open File", "ファイルを開く"}, {"Open Settings", "設定を開く"},
    {"Current: Light mode. Click to switch to Dark mode.",
        "現在：ライトモード。クリックでダークモードに切り替えます。"},
    {"Current: Dark mode. Click to switch to Custom mode.",
        "現在：ダークモード。クリックでカスタムモードに切り替えます。"},
    {"Current: Custom mode. Click to switch to Follow System.",
        "現在：カスタムモード。クリックでシステムに合わせるに切り替えます。"},
    {"Current: Follow System. Click to switch to Light mode.",
        "現在：システムに合わせる。クリックでライトモードに切り替えます。"},
    {"Stop tuning fork reference tone", "音叉の基準音を停止"},
    {"Play tuning fork reference tone", "音叉の基準音を再生"},
    {"Disable ZUNO Mode particle effects", "ZUNO モードのパーティクル効果をオフにする"},
    {"Enable ZUNO Mode particle effects", "ZUNO モードのパーティクル効果をオンにする"},
    {"No video window is available for the current media", "現在のメディアには表示できる映像がありません"},
    {"Hide video window", "ビデオウインドウを隠す"}, {"Show video window", "ビデオウインドウを表示"},
    {"The tuning fork reference tone could not be found.", "音叉の基準音が見つかりません。"},
    {"Select or play a track before importing a subtitle file.",
        "字幕ファイルを読み込む前に、曲を選択または再生してください。"},
    {"Failed to import subtitle file.", "字幕ファイルを読み込めませんでした。"},
    {"Subtitle file path is invalid.", "字幕ファイルのパスが無効です。"}, {"Quit App", "アプリを終了"},
    {"Title", "タイトル"}, {"Format", "フォーマット"}, {"Encoding", "エンコード"}, {"Sample Rate", "サンプルレート"},
    {"Bit Depth / Bitrate", "ビット深度/ビットレート"}, {"Channels", "チャンネル"}, {"Time", "時間"},
    {"Timecode", "タイムコード"}, {"SMPTE Frame Rate", "SMPTE フレームレート"}, {"Tags", "タグ"},
    {"Recorder", "レコーダー"}, {"Move Up", "上へ移動"}, {"Move Down", "下へ移動"},
    {"Unknown Audio", "不明なオーディオ"}, {"Temporary", "一時"}, {"Temporary Playlist", "一時プレイリスト"},
    {"Ready.", "準備完了。"}, {"Playlist \"%@\" has %lu tracks.", "プレイリスト「%@」には %lu 曲あります。"},
    {"BPM not analyzed", "BPM 未解析"}, {"Analyze BPM", "BPM を解析"}, {"Re-analyze BPM", "BPM を再解析"},
    {"Analyzing BPM…", "BPM を解析中…"}, {"Analyze Key", "キーを解析"}, {"Re-analyze Key", "キーを再解析"},
    {"Analyzing Key…", "キーを解析中…"}, {"Key analysis failed.", "キーの解析に失敗しました。"},
    {"Rename Playlist", "プレイリスト名を変更"}, {"Disable Managed Library", "管理ライブラリを無効にする"},
    {"Convert Playlist to Managed Library", "プレイリストを管理ライブラリに変換"},
    {"Delete Playlist", "プレイリストを削除"}, {"Reveal in Finder", "ファイルマネージャに表示"},
    {"Remove from Playlist", "プレイリストから削除"}, {"Play Next", "次に再生"},
    {"Show Playlist", "プレイリストを表示"}, {"Loaded and ready to play.", "読み込みが完了し、再生できます。"},
    {"Playing.", "再生中。"}, {"Paused.", "一時停止中。"}, {"Stopped.", "停止しました。"},
    {"Back %ld Seconds", "%ld 秒戻る"}, {"Forward %ld Seconds", "%ld 秒進む"}, {"Seeked.", "移動しました。"},
    {"Seek failed.", "移動できませんでした。"}, {"Seeked and resumed playback.", "移動して再生を再開しました。"},
    {"Playback finished.", "再生が終了しました。"}, {"The audio output was lost.", "オーディオ出力が切断されました。"},
    {"RuvuVAR multi-channel audio detected", "RuvuVAR マルチチャンネルオーディオを検出しました"},
    {"%@ contains %ld channels. Do you want to split it into separately playable tracks inside the player?",
        "%@ には %ld 個のチャンネルがあります。プレーヤー内で個別に再生できるトラックに分割しますか?"},
    {"Split Tracks", "トラックを分割"}, {"Open As Is", "そのまま開く"},
    {"Preparing managed audio files...", "管理オーディオファイルを準備中..."},
    {"Copying managed audio files... %ld%%", "管理オーディオファイルをコピー中... %ld%%"}, {"BPM analysis", "BPM 解析"},
    {"No reliable BPM found", "信頼できる BPM が見つかりません"},
    {"Restore the system default window size?", "ウインドウをシステムのデフォルトサイズに戻しますか?"},
    {"Restore", "戻す"}, {"Cancel", "キャンセル"}, {"Confirm", "確認"}, {"OK", "OK"},
    {"Action Failed", "操作に失敗しました"}, {"Failure details:", "失敗の詳細:"},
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
    {"Decoding", "デコード"}, {"Output", "出力"}, {"Internal output format", "内部出力フォーマット"},
    {"Normal playback and real-time scrub preview use separate resource management so they do not fight over state "
     "during switching.",
        "通常の再生とリアルタイムのスクラブプレビューは別々にリソースを管理するため、切り替え時に状態が競合しません。"},
    {"This page lists the shortcuts and system media controls currently wired into the app.",
        "このページには、現在アプリに割り当てられているショートカットとシステムのメディア操作が表示されます。"},
    {"System media keys", "システムのメディアキー"},
    {"Play / Pause / Previous / Next / Seek", "再生/一時停止/前へ/次へ/シーク"}, {"Waveform interaction", "波形の操作"},
    {"Click to seek; drag to scrub; double-click volume values to type directly",
        "クリックでシーク、ドラッグでスクラブ、音量の値をダブルクリックで直接入力"},
    {"Chinese", "中国語"}, {"English", "英語"}, {"Audio decoding failed.", "オーディオのデコードに失敗しました。"},
    {"Audio playback failed.", "オーディオの再生に失敗しました。"}, {"Channel %ld/%ld", "チャンネル %ld/%ld"},
    {"Channel %ld", "チャンネル %ld"}, {"Decoding audio", "オーディオをデコード中"},
    {"Selecting rhythmic segments", "リズム区間を選択中"}, {"Extracting rhythm features", "リズムの特徴を抽出中"},
    {"Extracting tempo candidates", "テンポ候補を抽出中"}, {"Running beat tracking", "ビートトラッキングを実行中"},
    {"Evaluating meter paths", "拍子の経路を評価中"}, {"Aggregating global beat grid", "全体のビートグリッドを集計中"},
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
    {"Press shortcut…", "ショートカットを入力…"}, {"Not set", "未設定"}, {"Space", "スペース"}, {"Return", "リターン"},
    {"Tab", "Tab"},
    {"This installed app does not currently claim that it can open this audio type, so the system rejected the "
     "default-handler change.",
        "インストールされているこのアプリはこの種類のオーディオを開けると宣言していないため、システムはデフォルトのアプ"
        "リの変更を拒否しました。"},
    {"The system did not confirm the new default handler.", "システムは新しいデフォルトのアプリを確認しませんでした。"},
    {"The system did not provide a writable audio content type object.",
        "システムから書き込み可能なオーディオのコンテンツタイプが提供されませんでした。"},
    {"This system does not provide the interactive default-association API.",
        "このシステムには対話式のデフォルト関連付け API がありません。"},
    {"The default-association API is currently unavailable.", "デフォルト関連付け API は現在利用できません。"},
    {"You cancelled the system confirmation, so this file type was not changed.",
        "システムの確認をキャンセルしたため、このファイルタイプは変更されませんでした。"},
    {"Missing content type identifier, so the app cannot request system confirmation.",
        "コンテンツタイプの識別子がないため、システムに確認を求められません。"},
    {"The current app path is invalid, so the app cannot request system confirmation.",
        "現在のアプリのパスが無効なため、システムに確認を求められません。"},
    {"Unable to register the current app with the system file-type database: %@",
        "現在のアプリをシステムのファイルタイプデータベースに登録できません: %@"},
    {"The current app is missing its bundle identifier, so the system cannot write default file associations.",
        "現在のアプリにバンドル識別子がないため、システムはデフォルトの関連付けを書き込めません。"},
    {"The current app path is invalid, so the system cannot change default file associations.",
        "現在のアプリのパスが無効なため、システムはデフォルトの関連付けを変更できません。"},
    {"The current app has no installed desktop entry (%@), so the system cannot use it as the default handler.",
        "現在のアプリにはインストール済みのデスクトップエントリ（%@"
        "）がないため、システムはデフォルトのアプリとして使用できません。"},
    {"The current app's program file is missing, so the system cannot change default file associations.",
        "現在のアプリのプログラムファイルが見つからないため、システムはデフォルトの関連付けを変更できません。"},
    {"Your configuration folder (%@) is not writable, so the default file associations cannot be recorded. Make the "
     "folder writable, then try again.",
        "設定フォルダ（%@"
        "）に書き込めないため、デフォルトの関連付けを記録できません。フォルダを書き込み可能にしてから、もう一度お試しく"
        "ださい。"},
    {"Open Configuration Folder", "設定フォルダを開く"}, {"Open System Help", "システムのヘルプを開く"},
    {"%@ audio", "%@ オーディオ"}, {"Audio file", "オーディオファイル"},
    {"The system returned error %d.", "システムがエラー %d を返しました。"},
    {"Unable to fetch update information.", "アップデート情報を取得できません。"},
    {"Failed to download the update package.", "アップデートパッケージのダウンロードに失敗しました。"},
    {"Only secure HTTPS addresses are allowed.", "安全な HTTPS アドレスのみ使用できます。"},
    {"The URL is invalid.", "URL が無効です。"}, {"The request timed out.", "リクエストがタイムアウトしました。"},
    {"The server returned more data than allowed.", "サーバから許容量を超えるデータが返されました。"},
    {"Could not connect to the server.", "サーバに接続できませんでした。"},
    {"A secure connection to the server could not be made.", "サーバへの安全な接続を確立できませんでした。"},
    {"The request was cancelled.", "リクエストはキャンセルされました。"},
    {"The downloaded data could not be written.", "ダウンロードしたデータを書き込めませんでした。"},
    {"The network transfer failed.", "ネットワーク転送に失敗しました。"},
    {"The update metadata format is invalid.", "アップデート情報の形式が無効です。"},
    {"Timed out while fetching update information.", "アップデート情報の取得中にタイムアウトしました。"},
    {"The update server returned an invalid response (%ld).", "アップデートサーバが無効な応答を返しました（%ld）。"},
    {"The update metadata is missing required fields.", "アップデート情報に必須の項目がありません。"},
    {"Unable to prepare the update download directory.", "アップデートのダウンロード先フォルダを準備できません。"},
    {"Unable to verify the update package integrity.", "アップデートパッケージの整合性を確認できません。"},
    {"The update package checksum failed verification and the file was removed.",
        "アップデートパッケージのチェックサムが一致しなかったため、ファイルを削除しました。"},
    {"Unable to save the downloaded update package.", "ダウンロードしたアップデートパッケージを保存できません。"},
    {"Unable to read the update package for verification.", "確認のためにアップデートパッケージを読み込めません。"},
    {"Failed to verify the update package.", "アップデートパッケージの確認に失敗しました。"},
    {"File & Window", "ファイルとウインドウ"}, {"Transport", "再生コントロール"}, {"Volume & Gain", "音量とゲイン"},
    {"Appearance & Tools", "外観とツール"}, {"Playlist", "プレイリスト"},
    {"Current Audio Analysis", "現在のオーディオの解析"}, {"File Missing/Damaged", "ファイルが見つからない/破損"},
    {"The managed playlists folder is unavailable, so synchronization was skipped.",
        "管理プレイリストフォルダを利用できないため、同期をスキップしました。"},
    {"Untitled Playlist", "名称未設定のプレイリスト"},
    {"Unsupported subtitle format.", "サポートされていない字幕形式です。"},
    {"Subtitle file is empty.", "字幕ファイルが空です。"},
    {"Could not decode subtitle file text.", "字幕ファイルの文字コードを判別できませんでした。"},
    {"No usable subtitle timeline could be parsed.", "使用できる字幕のタイムラインを解析できませんでした。"},
    {"Subtitle file is too large.", "字幕ファイルが大きすぎます。"}, {"Close", "閉じる"}, {"Minimize", "最小化"},
    {"Zoom", "拡大/縮小"},
    {"Failed to import the shortcut preset.", "ショートカットのプリセットを読み込めませんでした。"},
    {"Failed to import the appearance preset.", "外観のプリセットを読み込めませんでした。"},
    {"Missing key-analysis buffer parameters.", "キー解析のバッファパラメータがありません。"},
    {"Decoded audio produced no analyzable samples.", "デコードしたオーディオに解析できるサンプルがありません。"},
    {"Key-analysis sample buffer length is invalid.", "キー解析のサンプルバッファの長さが無効です。"},
    {"Key-analysis sample rate is invalid.", "キー解析のサンプルレートが無効です。"},
    {"Key analysis requires a local audio file.", "キー解析にはローカルのオーディオファイルが必要です。"},
    {"No reliable key could be resolved.", "信頼できるキーを判定できませんでした。"},
    {"Invalid key-analysis input.", "キー解析の入力が無効です。"},
    {"Key analysis ran out of memory.", "キー解析中にメモリが不足しました。"},
    {"Audio is too short for reliable key analysis.", "オーディオが短すぎるため、信頼できるキー解析ができません。"},
    {"The key-analysis core reported an internal error.", "キー解析エンジンが内部エラーを報告しました。"},
    {"Reading file metadata", "ファイル情報を読み込み中"},
    {"Preprocessing and trim analysis", "前処理と無音トリミング"},
    {"Estimating key and A reference", "キーと基準音 A を推定中"}, {"Finalizing result", "結果をまとめています"},
    {" · Suspected tempo drift", " · テンポ変化の疑い"}, {" · Low confidence", " · 信頼度低"},
    {"Reference A is %.1f Hz", "基準音 A は %.1f Hz"},
    {"Detected %@ with modulation. Click to re-analyze.", "%@ と判定、転調を検出しました。クリックで再解析します。"},
    {"Detected %@, %@, with modulation. Click to re-analyze.",
        "%@、%@ と判定、転調を検出しました。クリックで再解析します。"},
    {"Detected %@. Click to re-analyze.", "%@ と判定しました。クリックで再解析します。"},
    {"Detected %@, %@. Click to re-analyze.", "%@、%@ と判定しました。クリックで再解析します。"},
    {"Analyzing key for the selected track", "選択中のトラックのキーを解析中"},
    {"Shows the loudness metrics selected in Audio settings; click to re-analyze.",
        "オーディオ設定で選んだラウドネス指標を表示します。クリックで再測定します。"},
    {"Analyzing loudness for the selected track with ITU-R BS.1770 / EBU R128.",
        "ITU-R BS.1770 / EBU R128 で選択中のトラックのラウドネスを測定中。"},
    {"Loudness analysis requires a local audio file.", "ラウドネス測定にはローカルのオーディオファイルが必要です。"},
    {"Failed to initialize the loudness analysis decoder.", "ラウドネス測定用デコーダを初期化できませんでした。"},
    {"The loudness analysis sample rate is invalid.", "ラウドネス測定のサンプルレートが無効です。"},
    {"Failed to allocate loudness analysis state.", "ラウドネス測定の状態を確保できませんでした。"},
    {"Failed to initialize the true-peak resampler.", "トゥルーピーク用リサンプラを初期化できませんでした。"},
    {"Failed to decode audio for loudness analysis.", "ラウドネス測定のためのオーディオのデコードに失敗しました。"},
    {"The audio is too short for reliable loudness analysis.",
        "オーディオが短すぎるため、信頼できるラウドネス測定ができません。"},
    {"Invalid loudness buffer parameters.", "ラウドネスバッファのパラメータが無効です。"},
    {"Failed to allocate the loudness analysis buffer.", "ラウドネス測定用バッファを確保できませんでした。"},
    {"Invalid true-peak resampler parameters.", "トゥルーピーク用リサンプラのパラメータが無効です。"},
    {"Failed to oversample audio for true-peak analysis.",
        "トゥルーピーク測定のためのオーバーサンプリングに失敗しました。"},
    {"Failed to flush the true-peak resampler.", "トゥルーピーク用リサンプラの終了処理に失敗しました。"},
    {"Loudness analysis failed.", "ラウドネス測定に失敗しました。"},
    {"No reliable loudness result could be derived.", "信頼できるラウドネスの結果が得られませんでした。"},
    {"Decoding audio and measuring loudness", "オーディオをデコードしてラウドネスを測定中"}, {"None", "なし"},
    {"ZUNO Mode", "ZUNO モード"}, {"Video Window", "ビデオウインドウ"}, {"Tuning Fork", "音叉"},
    {"Matrix", "マトリクス"}, {"Theme", "テーマ"},
    {"The playlist object is invalid.", "プレイリストのオブジェクトが無効です。"},
    {"The current playlist name cannot be used as a managed folder name. Rename the playlist first.",
        "現在のプレイリスト名は管理フォルダ名として使用できません。先にプレイリスト名を変更してください。"},
    {"The managed folder metadata file is invalid.", "管理フォルダのメタデータファイルが無効です。"},
    {"A managed folder with this name already exists and belongs to another playlist. Rename the playlist first.",
        "この名前の管理フォルダはすでに存在し、別のプレイリストに属しています。先にプレイリスト名を変更してください。"},
    {"The new playlist name cannot be used as a managed folder name.",
        "新しいプレイリスト名は管理フォルダ名として使用できません。"},
    {"The destination managed folder already exists, so the playlist cannot be renamed.",
        "移動先の管理フォルダがすでに存在するため、プレイリスト名を変更できません。"},
    {"Unable to create the temporary managed file copy.", "管理ファイルの一時コピーを作成できません。"},
    {"An unexpected error occurred while copying the managed audio file.",
        "管理オーディオファイルのコピー中に予期しないエラーが発生しました。"},
    {"The managed destination file already exists, so the copy was stopped to avoid overwriting an existing file.",
        "移動先の管理ファイルがすでに存在するため、既存のファイルを上書きしないようにコピーを中止しました。"},
    {"The managed folder is invalid and cannot be removed.", "管理フォルダが無効なため、削除できません。"},
    {"The managed folder belongs to a different playlist, so deletion was stopped.",
        "管理フォルダは別のプレイリストに属しているため、削除を中止しました。"},
    {"The managed track origins file is invalid.", "管理トラックの取得元ファイルが無効です。"},
    {"Choose media files and add them to the current playlist.",
        "メディアファイルを選んで現在のプレイリストに追加します。"},
    {"Open the settings window.", "設定ウインドウを開きます。"}, {"Check for Updates", "アップデートを確認"},
    {"Check whether a new version is available.", "新しいバージョンがあるか確認します。"},
    {"Quit Morvane.", "Morvane を終了します。"}, {"Play / Pause", "再生 / 一時停止"},
    {"Toggle playback for the current track.", "現在のトラックの再生を切り替えます。"},
    {"Previous Track", "前のトラック"}, {"Play the previous playable track.", "再生可能な前のトラックを再生します。"},
    {"Next Track", "次のトラック"}, {"Play the next playable track.", "再生可能な次のトラックを再生します。"},
    {"Left Transport / Hold to Reverse", "左キーで戻る / 長押しで巻き戻し"},
    {"Tap to jump backward by the configured seek amount; hold to preview backward at 3x and stop at the reached "
     "position when released.",
        "押すと設定した秒数だけ戻ります。長押しすると 3 倍速で逆方向に試聴し、離した位置で止まります。"},
    {"Right Transport / Hold to Forward", "右キーで進む / 長押しで早送り"},
    {"Tap to jump forward by the configured seek amount; hold to preview forward at 3x and stop at the reached "
     "position when released.",
        "押すと設定した秒数だけ進みます。長押しすると 3 倍速で試聴し、離した位置で止まります。"},
    {"Play / Stop Tuning Fork", "音叉を再生 / 停止"},
    {"Play or stop the bundled tuning-fork reference tone.", "内蔵の音叉の基準音を再生または停止します。"},
    {"Cycle Playlist Playback Mode", "プレイリストの再生モードを切り替え"},
    {"Cycle the selected playlist playback mode.", "選択中のプレイリストの再生モードを順に切り替えます。"},
    {"Mute / Unmute", "消音 / 消音解除"}, {"Toggle player mute.", "プレーヤーの消音を切り替えます。"},
    {"Lock / Unlock Gain", "ゲインをロック / ロック解除"}, {"Toggle the gain lock.", "ゲインロックを切り替えます。"},
    {"Cycle Interface Theme", "インターフェイスのテーマを切り替え"},
    {"Cycle system, light, dark, and custom appearance modes.",
        "システム、ライト、ダーク、カスタムの外観モードを順に切り替えます。"},
    {"Open Matrix Routing", "マトリクスルーティングを開く"},
    {"Open the audio matrix settings.", "オーディオマトリクスの設定を開きます。"},
    {"Show / Hide Video Window", "ビデオウインドウを表示 / 非表示"},
    {"Show or hide the detached video window when the current media has video.",
        "現在のメディアに映像がある場合、独立したビデオウインドウを表示または非表示にします。"},
    {"Focus Search", "検索フィールドにフォーカス"},
    {"Move keyboard focus to the main-window search field.",
        "キーボードフォーカスをメインウインドウの検索フィールドに移動します。"},
    {"Create a new saved playlist.", "保存されたプレイリストを新規作成します。"},
    {"Rename the selected playlist.", "選択中のプレイリストの名前を変更します。"},
    {"Delete the selected saved playlist.", "選択中の保存されたプレイリストを削除します。"},
    {"Add files to the selected playlist.", "選択中のプレイリストにファイルを追加します。"},
    {"Reveal Selected Audio", "選択中のオーディオの場所を表示"},
    {"Reveal the selected audio in the file manager.", "選択中のオーディオをファイルマネージャで表示します。"},
    {"Remove Selected Audio", "選択中のオーディオを削除"},
    {"Remove the selected audio from the current playlist.",
        "選択中のオーディオを現在のプレイリストから取り除きます。"},
    {"Play Selected Audio Next", "選択中のオーディオを次に再生"},
    {"Queue the selected audio as the next track.", "選択中のオーディオを次のトラックに予約します。"},
    {"Analyze BPM for the selected audio.", "選択中のオーディオの BPM を解析します。"},
    {"Toggle Selected Audio Meter", "選択中のオーディオの拍子を切り替え"},
    {"Toggle 3/4 and 4/4 and re-analyze.", "3/4 と 4/4 を切り替えて再解析します。"},
    {"Analyze key for the selected audio.", "選択中のオーディオのキーを解析します。"},
    {"Analyze Loudness", "ラウドネスを測定"},
    {"Analyze loudness for the selected audio.", "選択中のオーディオのラウドネスを測定します。"},
    {"Failed to import appearance preset", "外観プリセットを読み込めませんでした"},
    {"Failed to import shortcut preset", "ショートカットプリセットを読み込めませんでした"},
    {"Open or drop audio files to play", "音声ファイルを開くかドロップして再生"},
    {"Some changes could not be saved before quitting", "終了前に一部の変更を保存できませんでした"},
    {"The file does not exist.", "ファイルが存在しません。"},
    {"The preset file could not be read.", "プリセットファイルを読み込めませんでした。"}, {"Video", "ビデオ"},
    {"Play", "再生"}, {"Pause", "一時停止"}, {"Volume", "音量"},
    {"Subtitle window is pinned on top. Click to unpin.",
        "字幕ウィンドウは最前面に固定されています。クリックで解除します。"},
    {"Keep the subtitle window always on top.", "字幕ウィンドウを常に最前面に表示します。"},
    {"Unable to play this audio file.", "このオーディオファイルを再生できません。"},
    {"No playable audio file was found.", "再生できるオーディオファイルが見つかりませんでした。"},
    {"No importable audio files were detected.", "読み込めるオーディオファイルが見つかりませんでした。"},
    {"Could not write %@.", "%@ を書き込めませんでした。"},
    {"The playlists could not be saved.", "プレイリストを保存できませんでした。"},
    {"Audio Files", "オーディオファイル"}, {"%@ · Waveform %ld%%", "%@ · 波形 %ld%%"},
    {"High-risk BPM", "高リスクの BPM"}, {"Invalid BPM result payload.", "BPM 結果の形式が無効です。"},
    {"Invalid file path for BPM analysis.", "BPM 解析のファイルパスが無効です。"},
    {"Not enough memory to analyze the audio.", "音声の解析に必要なメモリが不足しています。"},
    {"Rhythmic evidence too weak; likely non-musical content",
        "リズムの手がかりが弱すぎます。音楽以外の内容の可能性があります"},
    {"Suspected tempo change near the end: the closing beats clearly disagree with the track's main tempo. Check the "
     "ending, or measure again without it.",
        "終盤でテンポが変わった可能性があります：終わりの拍が曲全体の主テンポと明らかに食い違っています。終わりを確認す"
        "るか、終わりを除いて再測定してください。"},
    {"The 4-beat path did not form a reliable whole-track beat lattice.",
        "4 拍パスで曲全体の信頼できる拍グリッドを形成できませんでした。"},
    {"The audio is too short for BPM segment analysis.", "音声が短すぎて BPM の区間解析ができません。"},
    {"Unable to parse BPM result.", "BPM 結果を解析できません。"},
    // The settings window's General and Shortcuts pages.
    {"- The remaining %lu items can be continued through the next run.",
        "- 残りの %lu 件は次回の実行で続けて処理できます。"},
    {"Choose a shortcut preset file.", "ショートカットプリセットファイルを選択してください。"},
    {"Current shortcuts were updated from the preset.", "現在のショートカットをプリセットに合わせて更新しました。"},
    {"Default", "デフォルト"}, {"Export Current", "現在の設定を書き出す"},
    {"Export Shortcut Preset", "ショートカットプリセットを書き出す"},
    {"Export current shortcuts as a shareable preset file.",
        "現在のショートカットを共有できるプリセットファイルとして書き出します。"},
    {"Failed to export shortcut preset", "ショートカットプリセットを書き出せませんでした"},
    {"Failed to reset shortcut", "ショートカットをリセットできませんでした"},
    {"Failed to restore default shortcuts", "デフォルトのショートカットに戻せませんでした"},
    {"If your desktop still needs manual follow-up, click “%@”.",
        "デスクトップでまだ手動の対応が必要な場合は「%@」をクリックしてください。"},
    {"Import Preset", "プリセットを読み込む"}, {"Import Shortcut Preset", "ショートカットプリセットを読み込む"},
    {"Load Default", "Default を読み込む"}, {"Reset All", "すべてデフォルトに戻す"},
    {"Restore Default Shortcuts?", "デフォルトのショートカットに戻しますか?"},
    {"Sets supported audio formats as the default opener. The change applies to your user only, no confirmation "
     "dialogs appear, and you can change it back in your desktop's default application settings.",
        "対応するオーディオ形式の既定のアプリに設定します。変更は現在のユーザーにのみ適用され、確認ダイアログは表示され"
        "ません。あとからデスクトップの既定のアプリ設定で元に戻せます。"},
    {"Shortcut Already Used", "ショートカットはすでに使用されています"},
    {"Shortcut preset exported", "ショートカットプリセットを書き出しました"},
    {"Shortcut preset imported", "ショートカットプリセットを読み込みました"},
    {"Shortcut presets are stored in:", "ショートカットプリセットの保存先:"},
    {"Shortcut update failed", "ショートカットを更新できませんでした"},
    {"Shortcuts fire only while Morvane is frontmost and either the main window or the video window is key. Click a "
     "shortcut field and press a new combination; press Delete to clear or Esc to cancel.",
        "ショートカットは Morvane "
        "が最前面にあり、メインウインドウまたはビデオウインドウがアクティブなときだけ動作し、システム全体のホットキーは"
        "登録しません。ショートカット欄をクリックして新しい組み合わせを押してください。Delete で消去、Esc "
        "でキャンセルします。"},
    {"The shortcut could not be saved.", "ショートカットを保存できませんでした。"},
    {"This changes the default opener for %lu supported audio types to %@. The change applies to your user only and no "
     "confirmation dialogs appear; you can still change them back later in your desktop's default application "
     "settings.",
        "対応する %1$lu 種類のオーディオ形式の既定のアプリを %2$@ "
        "に変更します。変更は現在のユーザーにのみ適用され、確認ダイアログは表示されません。あとからデスクトップの既定の"
        "アプリ設定で元に戻せます。"},
    {"This restores all shortcuts to the Default preset.", "すべてのショートカットを Default プリセットに戻します。"},
    {"Use Here", "ここで使う"},
    {"“%@” is already assigned to “%@”. Give it to “%@” and clear the previous command?",
        "「%1$@」はすでに「%2$@」に割り当てられています。「%3$@"
        "」に割り当て直し、元のコマンドのショートカットを消去しますか?"},
    // The settings window's View page.
    {"Appearance preset exported", "外観プリセットを書き出しました"},
    {"Appearance preset imported", "外観プリセットを読み込みました"}, {"Appearance preset:", "外観プリセット:"},
    {"Appearance presets save the theme, custom-mode state, font color, window transparency, floating block "
     "transparency, accent color, background color, and floating block color together for import, export, and sharing. "
     "Imported presets are copied into the fixed preset library, which always keeps a Default preset that can also be "
     "applied directly from the button.",
        "外観プリセットには、テーマ、カスタムモードの状態、文字色、ウインドウの透明度、フローティングブロックの透明度、"
        "アクセントカラー、背景色、フローティングブロックの色がまとめて保存され、読み込み・書き出し・共有ができます。読"
        "み込んだプリセットは固定のプリセットフォルダにコピーされます。フォルダには常に Default "
        "プリセットがあり、ボタンから直接適用することもできます。"},
    {"Background and floating block colors control the solid base color only in Custom mode; when transparency is "
     "above 0%, they also tint the frosted material. Non-custom modes automatically return to the built-in light / "
     "dark defaults.",
        "背景色とフローティングブロックの色は、カスタムモードでのみ不透明時の下地の色になります。透明度が 0% "
        "より大きいときは、すりガラスの色合いにも使われます。カスタム以外のモードでは、内蔵のライト / "
        "ダークの既定の配色に自動的に戻ります。"},
    {"Background color:", "背景色:"}, {"Choose Toolbar Function", "ツールバーの機能を選択"},
    {"Choose an appearance preset file.", "外観プリセットファイルを選択してください。"},
    {"Click to choose the function for toolbar slot %lu", "クリックしてツールバーの %lu 番目のスロットの機能を選択"},
    {"Controls the shadow depth cast by floating blocks onto the three main panels. 50% is the default and snaps when "
     "the slider is nearby.",
        "フローティングブロックが 3 つのメインパネルに落とす影の深さをまとめて設定します。50% "
        "が既定値で、近くまでドラッグすると吸着します。"},
    {"Custom", "カスタム"}, {"Dark Text", "濃い文字"}, {"Export Appearance Preset", "外観プリセットを書き出す"},
    {"Export the current theme, transparency, and colors as a shareable preset file.",
        "現在のテーマ、透明度、色を共有できるプリセットファイルとして書き出します。"},
    {"Failed to export appearance preset", "外観プリセットを書き出せませんでした"},
    {"Floating block color:", "フローティングブロックの色:"}, {"Font color:", "文字色:"},
    {"Import Appearance Preset", "外観プリセットを読み込む"}, {"Light Text", "明るい文字"},
    {"Preset folder", "プリセットフォルダ"}, {"Restore Default", "デフォルトに戻す"},
    {"Restore default background color?", "背景色をデフォルトに戻しますか?"},
    {"Restore default floating block color?", "フローティングブロックの色をデフォルトに戻しますか?"},
    {"Shadow size:", "影の大きさ:"},
    {"Switches the main window between system, light, dark, or custom appearance. Background color, floating block "
     "color, and font color are editable and active only in Custom mode.",
        "メインウインドウの外観をシステム、ライト、ダーク、カスタムで切り替えます。背景色、フローティングブロックの色、"
        "文字色はカスタムモードでのみ有効で、編集できます。"},
    {"The current theme, transparency, and colors were updated from the preset.",
        "現在のテーマ、透明度、色をプリセットに合わせて更新しました。"},
    {"The preset file could not be written.", "プリセットファイルを書き込めませんでした。"},
    {"This defines every slot in the main-window 2x5 toolbar. Each slot can be assigned independently to ZUNO Mode, "
     "Video Window, Tuning Fork, Matrix, Theme, Settings, or left empty. The configuration is persisted and is not "
     "reset by normal app updates.",
        "メインウインドウの 2x5 ツールバーの各スロットの機能を設定します。各スロットには ZUNO "
        "モード、ビデオウインドウ、音叉、マトリクス、テーマ、設定のいずれかを割り当てるか、空のままにできます。設定は保"
        "持され、通常のアップデートでリセットされることはありません。"},
    {"This will restore the background solid base color to the default value.",
        "背景の不透明な下地の色をデフォルト値に戻します。"},
    {"This will restore the floating block solid base color to the default value.",
        "フローティングブロックの不透明な下地の色をデフォルト値に戻します。"},
    {"Toolbar:", "ツールバー:"},
    {"Current: Sequential. Click to switch to Repeat One.", "現在：順番に再生。クリックで1曲リピートに切り替えます。"},
    {"Current: Repeat One. Click to switch to Shuffle.", "現在：1曲リピート。クリックでシャッフルに切り替えます。"},
    {"Current: Shuffle. Click to switch to Play Once.", "現在：シャッフル。クリックで1回のみ再生に切り替えます。"},
    {"Current: Play Once. Click to switch to Sequential.", "現在：1回のみ再生。クリックで順番に再生に切り替えます。"},
    {"Lock gain and restore 0 dB.", "ゲインをロックして 0 dB に戻します。"},
    {"Unlock gain adjustment.", "ゲイン調整のロックを解除します。"},
    {"The bundled tuning fork audio file could not be found.", "内蔵の音叉オーディオファイルが見つかりませんでした。"},
    {"Unable to play the bundled tuning fork audio.", "内蔵の音叉オーディオを再生できません。"},
    {" (File Missing/Damaged)", "（ファイル欠落/破損）"}, {"Loudness metrics:", "ラウドネス表示項目："},
    {"Loudness analysis always computes the full result; this only controls which metrics the main-window Loudness "
     "button displays. By default it shows Integrated LUFS and True Peak.",
        "ラウドネス解析は常にすべての結果を計算します。ここではメインウインドウの Loudness "
        "ボタンに表示する項目だけを選びます。既定では Integrated LUFS と True Peak を表示します。"},
    {"Multichannel routing lock:", "マルチチャンネルルーティングのロック："},
    {"Locked by default. When the lock is closed, the player falls back to the exact safe output path used before "
     "multichannel routing was added. Layout and matrix editing are enabled only after you unlock it manually.",
        "既定ではロックされています。ロック中はマルチチャンネルルーティング導入前とまったく同じ安全な出力経路に戻ります"
        "。レイアウトとマトリクスは手動でロックを解除した後にだけ編集できます。"},
    {"Current output device:", "現在の出力デバイス："}, {"Refresh Device", "デバイスを更新"},
    {"Layout preset:", "レイアウトプリセット："}, {"Order standard:", "順序規格："},
    {"Restore Default Routing", "既定のルーティングに戻す"},
    {"Rows are source-channel roles and columns are the actual channels of the current system output device. Click to "
     "route a source directly to one output; hold Alt / Ctrl / Shift to fan a source out to multiple outputs.",
        "行はソースチャンネルの役割、列は現在のシステム既定出力デバイスの実際のチャンネルです。クリックでソースを1つの"
        "出力に直接割り当て、Alt / Ctrl / Shift を押しながらクリックすると同じソースを複数の出力に追加できます。"},
    {"Click to lock multichannel routing and restore the legacy safe output path.",
        "クリックしてマルチチャンネルルーティングをロックし、従来の安全な出力経路に戻します。"},
    {"Click to unlock multichannel routing and allow layout and matrix edits.",
        "クリックしてマルチチャンネルルーティングのロックを解除し、レイアウトとマトリクスを編集できるようにします。"},
    {"Unlocked. Layout and matrix routing can now be edited.",
        "ロック解除済み。レイアウトとマトリクスルーティングを編集できます。"},
    {"Locked. The current playback path stays on the legacy safe output route.",
        "ロック中。現在の再生経路は従来の安全な出力経路のままです。"},
    {"%@ → Default L/R", "%@ → 既定の L/R"},
    {"Downmix mode: matrix columns use the %@ Dolby-ordered virtual channels, while physical playback writes only to "
     "the current device's default L / R. Patch the source order in the matrix first, then the player folds it down to "
     "stereo.",
        "ダウンミックスモード：マトリクスの列は %@ の Dolby 順の仮想チャンネルを使い、実際の出力は現在のデバイスの既定 "
        "L / R にだけ書き込まれます。まずマトリクスでソースの順序を直し、その後プレーヤーがステレオに畳み込みます。"},
    {"Detected %lu output channels. Matrix columns prefer the device's own output names; only unnamed outputs fall "
     "back to Ch 1 / Ch 2 / .... The selected layout preset interprets known channel layouts and provides a safe "
     "fallback for ordinary mono/stereo sources; unknown multichannel sources keep their raw Ch 1 / Ch 2 / ... input "
     "rows.",
        "%lu 個の出力チャンネルを検出しました。マトリクスの列見出しはデバイス自身の出力名を優先し、名前のない出力だけ "
        "Ch 1 / Ch 2 / ... になります。選択したレイアウトプリセットは既知のチャンネル配置を解釈し、通常の mono/stereo "
        "ソースには安全な代替を用意します。未知のマルチチャンネルソースは元の Ch 1 / Ch 2 / ... 入力行のままです。"},
    {"Unavailable", "検出されません"},
    {"The current system output device could not be resolved, so the matrix keeps only the source-layout rows for now.",
        "現在のシステム既定出力デバイスを取得できないため、マトリクスには今のところレイアウトの行見出しだけが表示されま"
        "す。"},
    {"Virtual Dolby Stereo Downmix", "仮想 Dolby ステレオダウンミックス"},
    {"Restore the default multichannel routing?", "マルチチャンネルルーティングを既定に戻しますか？"},
    {"This clears the saved custom matrix for %@ under the %@ preset and restores the default routing.",
        "%@ の %@ プリセットで保存したカスタムマトリクスを消去し、既定のルーティングに戻します。"},
    {"Current output device", "現在の出力デバイス"}, {"Current playback channels", "現在の再生チャンネル"},
    {"Null device", "ヌルデバイス"}, {"ITU-R | Broadcast / TV / Music", "ITU-R | 放送 / テレビ / 音楽"},
    {"SMPTE | IMF / MXF / Film Delivery", "SMPTE | IMF / MXF / 映像納品"},
    {"SMPTE ST 2110-30 | IP / Live", "SMPTE ST 2110-30 | IP / ライブ"},
    {"Dolby | Atmos / Film / Streaming", "Dolby | Atmos / 映画 / ストリーミング"},
    {"Audio Vivid | UHD Broadcast / Devices", "Audio Vivid | UHD 放送 / 機器"},
    {"Dolby Downmix | Virtual Layout to Stereo", "Dolby Downmix | 仮想レイアウトからステレオへ"},
    {"Authority: ITU-R. Common in broadcast, television, home multichannel monitoring, and music monitoring. The "
     "player's 9.1.x / .2 shorthand extends the ITU bed ordering for the extra roles.",
        "策定：ITU-R（国際電気通信連合 "
        "無線通信部門）。放送、テレビ、家庭用マルチチャンネル、音楽モニタリングで一般的です。このプレーヤーの 9.1.x / "
        ".2 の略記は、追加の役割について ITU のベッド順を延長して並べます。"},
    {"Authority: SMPTE. Common in IMF / MXF, digital cinema, and post-production delivery labeling. This is the "
     "screen-first order that keeps L / C / R ahead of surrounds and height channels.",
        "策定：SMPTE（映画テレビ技術者協会）。IMF / "
        "MXF、デジタルシネマ、ポストプロダクションの納品ラベルで一般的です。「スクリーン優先」の順序で、L / C / R "
        "をサラウンドとハイトより前に置きます。"},
    {"Authority: SMPTE, following the ST 2110-30 multichannel grouping order. Common in broadcast Audio-over-IP and "
     "live infrastructure. For the layouts currently exposed here it matches the ITU / Dolby order, but it remains "
     "separate so the IMF-style SMPTE profile does not get conflated with the IP-broadcast SMPTE profile.",
        "策定：SMPTE（映画テレビ技術者協会）、ST 2110-30 のマルチチャンネルのグループ順に従います。放送用 "
        "Audio-over-IP やライブ設備で一般的です。ここにあるレイアウトでは ITU / Dolby の順序と同じですが、IMF 方式の "
        "SMPTE と IP 放送の SMPTE を混同しないよう別に分けています。"},
    {"Authority: Dolby Laboratories. Common in Dolby Atmos / immersive IMF workflows for film and streaming post. For "
     "the layouts currently exposed here it matches the ITU ordering, but it stays as a separate profile so you can "
     "validate against Dolby documentation directly.",
        "策定：Dolby Laboratories。Dolby Atmos / イマーシブ IMF "
        "のワークフローで一般的で、主に映画とストリーミングのポストプロダクションに使われます。ここにあるレイアウトでは"
        " ITU の順序と同じですが、Dolby の資料と直接照合できるよう独立した規格として残しています。"},
    {"Authority: UWA / Audio Vivid public specifications. The player treats it as a dedicated presentation profile: "
     "ordering follows the published Audio Vivid bed allocation logic, side surrounds render as Lss / Rss, and the "
     "back-height pair renders as Ltb / Rtb so it does not get conflated with Dolby / SMPTE abbreviations.",
        "策定：UWA / Audio Vivid "
        "の公開技術仕様。このプレーヤーでは独立した表示順とチャンネル別名の設定として扱います。順序は Audio Vivid "
        "公開のチャンネル割り当てに従い、サイドサラウンドは Lss / Rss、後方ハイトは Ltb / Rtb と表示して、Dolby / "
        "SMPTE の略号と混同しないようにします。"},
    {"Stereo Downmix mode turns the matrix columns into Dolby-ordered virtual channels for the selected layout. You "
     "can manually patch source channels into L / R / C / LFE / surround / height virtual positions first; the player "
     "then applies a fixed Dolby-style fold-down to the real device's default L / R outputs. LFE is not folded down by "
     "default so effects-only low frequency content does not pollute ordinary speakers or headphones.",
        "ステレオダウンミックスモードでは、マトリクスの列が選択したレイアウトの Dolby "
        "順の仮想チャンネルになります。まずソースチャンネルを L / R / C / LFE / サラウンド / "
        "ハイトの仮想位置へ手動で割り当てると、プレーヤーが固定の Dolby 方式でフォールドダウンし、実デバイスの既定 L / "
        "R に出力します。LFE "
        "は既定ではステレオに混ぜず、低域効果チャンネルが通常のスピーカーやヘッドホンを汚さないようにします。"},
    {"Disabled by default. When enabled, RuvuVAR files with multi-track iXML metadata split automatically. Files with "
     "explicit channel-role layouts such as 2.1 / 5.1 / 7.1.4 / 9.1.6 are excluded and stay as one file by default; "
     "you can still split them manually from the context menu. When disabled, the app asks each time.",
        "新規インストールでは無効です。有効にすると、マルチトラック iXML を持つ RuvuVAR は自動的に分割されます。2.1 / "
        "5.1 / 7.1.4 / 9.1.6 "
        "など明確なチャンネル役割を持つレイアウトのファイルは除外され、既定では1つのファイルのままです。コンテキストメ"
        "ニューから手動で分割できます。無効のときは毎回確認します。"},
    {"Current track artwork", "現在の曲のアートワーク"}, {"Previous", "前へ"}, {"Play or Pause", "再生または一時停止"},
    {"Next", "次へ"}, {"Switch playlist playback mode", "プレイリストの再生モードを切り替え"},
    {"Split Channels", "チャンネルを分割"}, {"Collapse Channel Split", "チャンネル分割をまとめる"},
    {"This file does not currently support channel split management.",
        "このファイルは現在チャンネル分割の管理に対応していません。"},
    {"Unable to split this RuvuVAR.", "この RuvuVAR を分割できません。"},
    {"Adding audio files... %ld/%ld", "オーディオファイルを追加中… %ld/%ld"},
    {"Please select a saved playlist first.", "先に保存済みのプレイリストを選択してください。"},
    {"Failed to convert the playlist into managed mode.", "プレイリストを管理モードに変換できませんでした。"},
    {"Start Managing", "管理を開始"}, {"Disable and Delete Copies", "無効にしてコピーを削除"},
    {"Keep Current State", "現状を維持"},
    {"The player will delete the managed folder copies for this playlist and then fall back to the original file "
     "paths. If an original file is missing, the affected row will immediately show as missing.",
        "このプレイリストの管理フォルダ内のコピーを削除し、元のファイルパスで再生するように戻します。元のファイルが存在"
        "しない場合、その行はすぐに見つからないと表示されます。"},
    {"Deleting managed audio files...", "管理オーディオファイルを削除中…"},
    {"Copying into the managed library...", "管理ライブラリにコピー中…"},
    {"Reading audio metadata...", "オーディオ情報を読み込み中…"},
    {"Failed to import into the managed library.", "管理ライブラリへのインポートに失敗しました。"},
    {"Failed to copy the tracks into the managed playlist.", "管理プレイリストにトラックをコピーできませんでした。"},
    {"Failed to disable managed mode.", "管理モードを無効にできませんでした。"},
    {"Managed library sync failed.", "管理ライブラリの同期に失敗しました。"},
    {"These files exist only in the managed folder and will be kept:",
        "次のファイルは管理フォルダにしか存在しないため保持されます："},
    {"and %ld more", "ほか %ld 件"},
    {"The managed folder %@ was kept because it holds files that exist only there.",
        "管理フォルダ %@ には他に存在しないファイルがあるため保持されました。"},
    {"The managed folder's record of track origins could not be written: %@",
        "管理フォルダのトラック元の記録を書き込めませんでした：%@"},
    {"BPM analysis failed.", "BPM の解析に失敗しました。"},
    {"Re-analyzing with a manual meter override.", "手動の拍子で再解析しています。"},
    {"Restoring auto meter and re-analyzing (%@).", "自動拍子に戻して再解析しています（%@）。"},
    {"Restoring auto meter and re-analyzing.", "自動拍子に戻して再解析しています。"},
    {"Analyze BPM for the selected track", "選択中の曲の BPM を解析"},
    {"Analyze BPM for selected track", "選択した曲の BPM を解析"},
    {"BPM analysis is already running. Wait for the current task to finish.",
        "BPM の解析を実行中です。現在の処理が終わるまでお待ちください。"},
    {"BPM analysis in progress", "BPM を解析中"},
    {"Select a playable track first, then analyze BPM.", "再生可能な曲を選択してから BPM を解析してください。"},
    {"Select a track before analyzing BPM", "BPM を解析する前に曲を選択"},
    {"Analyze key for selected track", "選択した曲のキーを解析"},
    {"Analyze key for the selected track", "選択中の曲のキーを解析"},
    {"Select a track before analyzing key", "キーを解析する前に曲を選択"},
    {"Select a playable track first, then analyze key.", "再生可能な曲を選択してからキーを解析してください。"},
    {"Analyze loudness for selected track", "選択した曲のラウドネスを測定"},
    {"Select a track before analyzing loudness", "ラウドネスを測定する前に曲を選択"},
    {"Select a playable track first, then analyze loudness.",
        "再生可能な曲を選択してからラウドネスを測定してください。"},
    {"Auto meter is active. Click to switch to %@ and re-analyze.",
        "自動拍子です。クリックすると %@ に切り替えて再解析します。"},
    {"Auto meter is active. Click to switch meter and re-analyze.",
        "自動拍子です。クリックすると拍子を切り替えて再解析します。"},
    {"Manual meter is active. Click to restore auto meter and re-analyze.",
        "手動拍子です。クリックすると自動拍子に戻して再解析します。"},
    {"%@ %ld%%", "%@ %ld%%"}, {"Clear Measurement Result", "測定結果を消去"},
    {"Clear All Measurement Results", "すべての測定結果を消去"},
    {"Remove Subtitle Association", "字幕の関連付けを解除"}, {"Re-analyze Loudness", "ラウドネスを再測定"},
    {"Analyzing Loudness…", "ラウドネスを測定中…"},
    {"Click the waveform to seek; drag with the left mouse button to preview the target time and seek on release.",
        "波形をクリックして再生位置へ移動。左ボタンでドラッグすると移動先をプレビューし、離した位置へ移動します。"},
    {"Toggle Mute", "消音を切り替え"},
    {"The playlist for this track is no longer available.", "この曲のプレイリストはもうありません。"},
    {"This track is no longer available at its saved playlist location.",
        "この曲は保存されたプレイリストの位置にもうありません。"},
    {"Toggle gain lock", "ゲインロックを切り替え"},
    {"Double-click the current time and enter h:m:s to seek.",
        "現在の時間をダブルクリックして 時:分:秒 を入力するとジャンプします。"},
    "波形をクリックするとシークします。左ボタンでドラッグすると移動先をプレビューし、離したときにシークします。"},
};

} // namespace

std::span<const MVCatalogEntry> MVJapaneseCatalogEntries()
{
    return kEntries;
}
