// Korean interface texts, keyed by the English text of each pair.
// A translation keeps the format directives of its key; "%n$" reorders the arguments.
#include "foundation/catalogs/MVCatalogTables.h"

namespace {

// Holds the Korean interface texts as pairs, English key first and translation second, and hands
// the whole table out through one accessor. The pairs are unsorted and translations repeat
// ("Confirm" and "OK" both give "확인"), so neither a binary search nor a lookup from Korean back to
// English would work. Adjacent literals join into one string: a split text needs its space inside
// one of the pieces, and a lost comma would fuse key and translation. Directives follow the key's
// order here, so none needs a position: "%ld%%" stays "%ld%%". Forms like "%@(으)로" carry both
// particles because the inserted word decides which fits.
constexpr MVCatalogEntry kEntries[] = {
    {"Settings", "설정"},
    {"About %@", "%@ 정보"},
    {"Settings…", "설정…"},
    {"Quit %@", "%@ 종료"},
    {"File", "파일"},
    {"Open…", "열기…"},
    {"General", "일반"},
    {"View", "보기"},
    {"Audio", "오디오"},
    {"Shortcuts", "단축키"},
    {"Launch, language, storage", "실행, 언어, 저장 위치"},
    {"Theme, waveform, columns", "테마, 파형, 열"},
    {"Import, decode, output", "가져오기, 디코딩, 출력"},
    {"Shortcuts and system control", "단축키 및 시스템 제어"},
    {"Open Application Support", "Application Support 열기"},
    {"Open Cache Folder", "캐시 폴더 열기"},
    {"Open Managed Playlists Folder", "관리형 재생목록 폴더 열기"},
    {"Default launch volume:", "시작 시 기본 음량:"},
    {"Remember volume on quit", "종료 시 음량 기억"},
    {"Rewind seconds:", "되감기 초:"},
    {"Forward seconds:", "빨리 감기 초:"},
    {"Click to play:", "클릭하여 재생:"},
    {"Double-click play", "더블 클릭으로 재생"},
    {"Single-click play", "한 번 클릭으로 재생"},
    {"Controls the jump amount for the bottom rewind and forward buttons, and updates their icons immediately.",
        "하단 되감기 및 빨리 감기 버튼의 이동 간격을 설정하며, 버튼 아이콘도 즉시 업데이트합니다."},
    {"Controls the jump amount for the bottom transport buttons and updates their icons immediately.",
        "하단 재생 제어 버튼의 이동 간격을 설정하며, 아이콘도 즉시 업데이트합니다."},
    {"Controls whether tracks start on single click or double click in the track list and search results.",
        "트랙 목록과 검색 결과에서 한 번 클릭과 더블 클릭 중 어느 쪽으로 트랙을 재생할지 설정합니다."},
    {"Interface language:", "인터페이스 언어:"},
    {"Use this player for all supported audio files", "지원되는 모든 오디오 파일에 이 플레이어 사용"},
    {"Use this player for all supported audio files?", "지원되는 모든 오디오 파일에 이 플레이어를 사용하시겠습니까?"},
    {"Registers every audio format that this player genuinely supports as the system default opener. Because of "
     "Apple's system requirements, macOS may show multiple confirmation dialogs in a row. This is normal, and you can "
     "still change them back later in Finder.",
        "이 플레이어가 실제로 지원하는 모든 오디오 형식을 시스템 기본 앱으로 등록합니다. 시스템이 확인 대화상자를 여러 "
        "번 연속으로 표시할 수 있습니다. 이는 정상이며, 나중에 파일 관리자에서 다시 변경할 수도 있습니다."},
    {"Sets supported audio formats as the default opener. macOS may show multiple confirmation dialogs, and you can "
     "still change them back in Finder.",
        "지원되는 오디오 형식의 기본 앱으로 설정합니다. 시스템이 확인 대화상자를 여러 번 표시할 수 있으며, 파일 "
        "관리자에서 다시 변경할 수도 있습니다."},
    {"Applying default associations...", "기본 연결 적용 중..."},
    {"This changes the system-wide default opener for %lu supported audio types to %@. Because of Apple's system "
     "requirements, macOS may show multiple confirmation dialogs in a row. This is normal and not a problem with the "
     "app, and you can still change them back later in Finder.",
        "지원되는 오디오 형식 %lu개의 시스템 전체 기본 앱을 %@(으)로 변경합니다. 시스템이 확인 대화상자를 여러 번 "
        "연속으로 표시할 수 있습니다. 이는 정상이며 앱의 문제가 아닙니다. 나중에 파일 관리자에서 다시 변경할 수도 "
        "있습니다."},
    {"Playlist storage", "재생목록 저장 위치"},
    {"Cache folder", "캐시 폴더"},
    {"Managed playlists folder", "관리형 재생목록 폴더"},
    {"Playlists that use managed-library mode store their local audio copies here, and the playlist stays synchronized "
     "with this folder.",
        "관리형 보관함 모드를 사용하는 재생목록은 로컬 오디오 사본을 이곳에 저장하며, 재생목록은 이 폴더와 계속 "
        "동기화됩니다."},
    {"Temporary playlists are not written to disk and start empty on each launch.",
        "임시 재생목록은 디스크에 기록되지 않으며 실행할 때마다 빈 상태로 시작합니다."},
    {"Managed playlists store their local audio copies here and stay synchronized.",
        "관리형 재생목록은 로컬 오디오 사본을 이곳에 저장하고 계속 동기화됩니다."},
    {"Temporary playlists are not saved and reset on launch.", "임시 재생목록은 저장되지 않으며 실행 시 초기화됩니다."},
    {"Theme:", "테마:"},
    {"Follow System", "시스템 설정에 따름"},
    {"Light", "라이트"},
    {"Dark", "다크"},
    {"Window transparency:", "윈도우 투명도:"},
    {"Floating block transparency:", "플로팅 블록 투명도:"},
    {"Restore last window layout on launch", "실행 시 마지막 윈도우 레이아웃 복원"},
    {"Save current as default", "현재 상태를 기본값으로 저장"},
    {"Restore system default size", "시스템 기본 크기로 복원"},
    {"Window size and the center divider are saved together. When enabled, launch restores the last layout; otherwise "
     "it uses your saved default or the system default.",
        "윈도우 크기와 가운데 구분선은 함께 저장됩니다. 켜면 실행 시 마지막 레이아웃을 복원하고, 끄면 저장한 "
        "기본값이나 시스템 기본값을 사용합니다."},
    {"Saving the default also stores the divider position. Restoring the system default clears that custom value.",
        "기본값을 저장하면 구분선 위치도 함께 저장됩니다. 시스템 기본값으로 복원하면 이 사용자 지정 값이 지워집니다."},
    {"Accent color:", "강조 색상:"},
    {"Reset Default", "기본값으로 재설정"},
    {"Track column contents:", "트랙 열 내용:"},
    {"Restore Defaults", "기본값 복원"},
    {"Switches the main window between system, light, and dark appearance.",
        "메인 윈도우의 모양을 시스템, 라이트, 다크로 전환합니다."},
    {"Affects only the three main panels. 100% keeps the glass look; 0% turns them solid.",
        "세 개의 메인 패널에만 적용됩니다. 100%는 유리 느낌을 유지하고, 0%는 불투명하게 만듭니다."},
    {"Affects only floating blocks such as headers and transport panels. 100% gives the strongest glass look; 0% makes "
     "them solid.",
        "헤더와 재생 제어 패널 같은 플로팅 블록에만 적용됩니다. 100%는 가장 강한 유리 느낌을 주고, 0%는 불투명하게 "
        "만듭니다."},
    {"Sets the global accent color without changing the neutral white/gray palette.",
        "중립적인 흰색/회색 팔레트는 바꾸지 않고 전체 강조 색상을 설정합니다."},
    {"Title stays fixed on the far left, and Artist is the default first adjustable column. This area controls "
     "visibility, order, and divider sizes, and Restore Defaults resets them together.",
        "제목은 맨 왼쪽에 고정되고, 아티스트가 조정 가능한 첫 번째 열의 기본값입니다. 이 영역에서 표시 여부, 순서, "
        "구분선 크기를 설정하며, 기본값 복원을 누르면 모두 함께 초기화됩니다."},
    {"Restore default accent color?", "강조 색상을 기본값으로 복원하시겠습니까?"},
    {"This will restore the current accent color to the default value.", "현재 강조 색상을 기본값으로 복원합니다."},
    {"Restore track columns to defaults?", "트랙 열을 기본값으로 복원하시겠습니까?"},
    {"This restores both the visible track columns and the saved divider positions / sizes back to their defaults.",
        "표시되는 트랙 열과 저장된 구분선 위치/크기를 모두 기본값으로 되돌립니다."},
    {"Artist", "아티스트"},
    {"Notes", "메모"},
    {"Tag Tempo", "태그 템포"},
    {"Playlists", "재생목록"},
    {"Search", "검색"},
    {"Search all playlists", "모든 재생목록 검색"},
    {"No matching tracks", "일치하는 트랙 없음"},
    {"Playlist Actions", "재생목록 작업"},
    {"Open Managed Playlist Folder", "관리형 재생목록 폴더 열기"},
    {"Track Actions", "트랙 작업"},
    {"New Playlist", "새 재생목록"},
    {"Add Audio to Playlist", "재생목록에 오디오 추가"},
    {"Switch appearance mode", "모양 모드 전환"},
    {"Waveform channels:", "파형 채널:"},
    {"Mono waveform", "모노 파형"},
    {"Stereo waveform", "스테레오 파형"},
    {"Auto Detect", "자동 감지"},
    {"Mono shows one merged waveform; stereo splits top and bottom; Auto follows the file’s channel count.",
        "모노는 하나로 합친 파형을 표시하고, 스테레오는 위아래로 나누어 표시하며, 자동은 파일의 채널 수를 따릅니다."},
    {"Automatically split RuvuVAR by default", "기본적으로 RuvuVAR 자동 분할"},
    {"Disabled by default. When enabled, RuvuVAR files with multi-track iXML metadata split automatically; when "
     "disabled, the app asks each time.",
        "기본적으로 꺼져 있습니다. 켜면 멀티트랙 iXML 메타데이터가 있는 RuvuVAR 파일을 자동으로 분할하고, 끄면 앱이 "
        "매번 묻습니다."},
    {"Sample rate:", "샘플레이트:"},
    {"Bitrate:", "비트레이트:"},
    {"PCM encoding", "PCM 인코딩"},
    {"32-bit float", "32비트 부동소수점"},
    {"64-bit float", "64비트 부동소수점"},
    {"128-bit float", "128비트 부동소수점"},
    {"Takes effect after restart.", "재시작 후 적용됩니다."},
    {"Playback and scrub preview are managed separately so they do not fight over state.",
        "재생과 스크럽 미리 듣기는 따로 관리되므로 상태가 서로 충돌하지 않습니다."},
    {"Open File", "파일 열기"},
    {"Open Settings", "설정 열기"},
    {"Quit App", "앱 종료"},
    {"Title", "제목"},
    {"Format", "포맷"},
    {"Encoding", "인코딩"},
    {"Sample Rate", "샘플레이트"},
    {"Bit Depth / Bitrate", "비트 심도/비트레이트"},
    {"Channels", "채널"},
    {"Time", "시간"},
    {"Timecode", "타임코드"},
    {"SMPTE Frame Rate", "SMPTE 프레임 레이트"},
    {"Tags", "태그"},
    {"Recorder", "레코더"},
    {"Move Up", "위로 이동"},
    {"Move Down", "아래로 이동"},
    {"Unknown Audio", "알 수 없는 오디오"},
    {"Temporary", "임시"},
    {"Temporary Playlist", "임시 재생목록"},
    {"Ready.", "준비됨."},
    {"Playlist \"%@\" has %lu tracks.", "재생목록 \"%@\"에 트랙이 %lu개 있습니다."},
    {"BPM not analyzed", "BPM 미분석"},
    {"Analyze BPM", "BPM 분석"},
    {"Re-analyze BPM", "BPM 다시 분석"},
    {"Analyzing BPM…", "BPM 분석 중…"},
    {"Analyze Key", "키 분석"},
    {"Re-analyze Key", "키 다시 분석"},
    {"Analyzing Key…", "키 분석 중…"},
    {"Key analysis failed.", "키 분석에 실패했습니다."},
    {"Rename Playlist", "재생목록 이름 변경"},
    {"Disable Managed Library", "관리형 보관함 끄기"},
    {"Convert Playlist to Managed Library", "재생목록을 관리형 보관함으로 전환"},
    {"Delete Playlist", "재생목록 삭제"},
    {"Reveal in Finder", "파일 관리자에서 보기"},
    {"Remove from Playlist", "재생목록에서 제거"},
    {"Play Next", "다음에 재생"},
    {"Show Playlist", "재생목록 보기"},
    {"Loaded and ready to play.", "불러왔으며 재생할 준비가 되었습니다."},
    {"Playing.", "재생 중."},
    {"Paused.", "일시 정지됨."},
    {"Stopped.", "정지됨."},
    {"Back %ld Seconds", "%ld초 뒤로"},
    {"Forward %ld Seconds", "%ld초 앞으로"},
    {"Seeked.", "이동했습니다."},
    {"Seek failed.", "이동하지 못했습니다."},
    {"Seeked and resumed playback.", "이동한 후 재생을 다시 시작했습니다."},
    {"Playback finished.", "재생이 끝났습니다."},
    {"The audio output was lost.", "오디오 출력이 끊어졌습니다."},
    {"RuvuVAR multi-channel audio detected", "RuvuVAR 멀티채널 오디오가 감지되었습니다"},
    {"%@ contains %ld channels. Do you want to split it into separately playable tracks inside the player?",
        "%@에는 채널이 %ld개 있습니다. 플레이어 안에서 따로 재생할 수 있는 트랙으로 분할하시겠습니까?"},
    {"Split Tracks", "트랙 분할"},
    {"Open As Is", "그대로 열기"},
    {"Preparing managed audio files...", "관리형 오디오 파일 준비 중..."},
    {"Copying managed audio files... %ld%%", "관리형 오디오 파일 복사 중... %ld%%"},
    {"BPM analysis", "BPM 분석"},
    {"No reliable BPM found", "신뢰할 수 있는 BPM을 찾지 못했습니다"},
    {"Restore the system default window size?", "윈도우를 시스템 기본 크기로 복원하시겠습니까?"},
    {"Restore", "복원"},
    {"Cancel", "취소"},
    {"Confirm", "확인"},
    {"OK", "확인"},
    {"Action Failed", "작업 실패"},
    {"Failure details:", "실패 세부 정보:"},
    {"The system did not provide more detail.", "시스템에서 자세한 정보를 제공하지 않았습니다."},
    {"Default handlers updated", "기본 앱이 업데이트되었습니다"},
    {"Default handlers partially updated", "기본 앱이 일부만 업데이트되었습니다"},
    {"Default handlers were not updated", "기본 앱이 업데이트되지 않았습니다"},
    {"Adjusts only the three main frosted panels in the main window without fading the text, buttons, or playback "
     "controls inside them. 100% keeps the current glass look; 0% turns them into fully opaque solid panels.",
        "메인 윈도우의 세 가지 반투명 유리 패널에만 적용되며, 그 안의 텍스트, 버튼, 재생 컨트롤은 흐려지지 않습니다. "
        "100%는 현재의 유리 느낌을 유지하고, 0%는 완전히 불투명한 패널로 만듭니다."},
    {"Separately controls the material transparency of floating blocks such as the playlist header, track header, "
     "transport block, playback mode block, volume block, and artwork block. 100% is the current maximum glass look; "
     "0% turns them fully solid.",
        "재생목록 헤더, 트랙 헤더, 재생 제어 블록, 재생 모드 블록, 음량 블록, 아트워크 블록 같은 플로팅 블록의 재질 "
        "투명도를 따로 설정합니다. 100%는 현재 가장 강한 유리 느낌이며, 0%는 완전히 불투명하게 만듭니다."},
    {"Window size and the divider between playlists and tracks are saved together. When enabled, launch restores the "
     "last layout. When disabled, launch uses your saved default size, or the built-in system default if you have not "
     "saved one yet.",
        "윈도우 크기와 재생목록과 트랙 사이의 구분선은 함께 저장됩니다. 켜면 실행 시 마지막 레이아웃을 복원합니다. "
        "끄면 저장한 기본 크기를 사용하며, 아직 저장하지 않았다면 내장된 시스템 기본값을 사용합니다."},
    {"Saving the current default also stores the divider position. Restoring the system default clears that custom "
     "default and immediately resets the current window.",
        "현재 상태를 기본값으로 저장하면 구분선 위치도 함께 저장됩니다. 시스템 기본값으로 복원하면 이 사용자 지정 "
        "기본값이 지워지고 현재 윈도우도 즉시 초기화됩니다."},
    {"Title always stays visible and stays at the far left. Artist is the default leftmost adjustable column. You can "
     "choose whether Format, Encoding, Sample Rate, Bit Depth / Bitrate, Channels, Time, Timecode, SMPTE Frame Rate, "
     "Tags, and Recorder are shown, and you can reorder those columns. Restore Defaults resets visibility, order, and "
     "divider positions / sizes together.",
        "제목은 항상 표시되며 맨 왼쪽에 고정됩니다. 아티스트가 기본으로 가장 왼쪽의 조정 가능한 열입니다. 포맷, "
        "인코딩, 샘플레이트, 비트 심도/비트레이트, 채널, 시간, 타임코드, SMPTE 프레임 레이트, 태그, 레코더의 표시 "
        "여부를 선택하고 이 열들의 순서를 바꿀 수 있습니다. 기본값 복원을 누르면 표시 여부, 순서, 구분선 위치/크기가 "
        "함께 초기화됩니다."},
    {"Mono mode shows one merged waveform; stereo mode places the left channel on top and the right channel below; "
     "Auto Detect switches according to the audio file’s actual channel count.",
        "모노 모드는 하나로 합친 파형을 표시하고, 스테레오 모드는 왼쪽 채널을 위에, 오른쪽 채널을 아래에 표시합니다. "
        "자동 감지는 오디오 파일의 실제 채널 수에 따라 전환됩니다."},
    {"Disabled by default for new installs. When enabled, every imported/opened RuvuVAR that carries multi-track iXML "
     "metadata is split into separately playable channels automatically; when disabled, the app keeps asking each "
     "time.",
        "새로 설치하면 기본적으로 꺼져 있습니다. 켜면 멀티트랙 iXML 메타데이터가 있는 RuvuVAR를 가져오거나 열 때마다 "
        "따로 재생할 수 있는 채널로 자동 분할하고, 끄면 앱이 매번 묻습니다."},
    {"The player will first copy every track already in this playlist into the managed library folder. After that, any "
     "audio you drag into, import into, or copy into this playlist will also be copied there automatically. This "
     "playlist will play the internal copies first and stay synchronized with its folder.",
        "플레이어는 먼저 이 재생목록에 있는 모든 트랙을 관리형 보관함 폴더로 복사합니다. 그 후 이 재생목록으로 "
        "드래그하거나 가져오거나 복사한 오디오도 모두 자동으로 그곳에 복사됩니다. 이 재생목록은 내부 사본을 우선 "
        "재생하며 폴더와 계속 동기화됩니다."},
    {"The selected playlist does not have a managed folder to open.",
        "선택한 재생목록에는 열 수 있는 관리 폴더가 없습니다."},
    {"The managed folder for this playlist does not currently exist.",
        "이 재생목록의 관리 폴더가 현재 존재하지 않습니다."},
    {"The current audio pipeline keeps decoding and output separated: normal playback prioritizes stability, while "
     "scrub preview uses an isolated real-time preview path so it does not interfere with the main engine.",
        "현재 오디오 파이프라인은 디코딩과 출력을 분리합니다. 일반 재생은 안정성을 우선하고, 스크럽 미리 듣기는 독립된 "
        "실시간 미리 듣기 경로를 사용하므로 메인 엔진을 방해하지 않습니다."},
    {"Decoding", "디코딩"},
    {"Output", "출력"},
    {"Internal output format", "내부 출력 포맷"},
    {"Normal playback and real-time scrub preview use separate resource management so they do not fight over state "
     "during switching.",
        "일반 재생과 실시간 스크럽 미리 듣기는 리소스를 따로 관리하므로 전환 중에 상태가 서로 충돌하지 않습니다."},
    {"This page lists the shortcuts and system media controls currently wired into the app.",
        "이 페이지에는 현재 앱에 연결된 단축키와 시스템 미디어 제어가 나열됩니다."},
    {"System media keys", "시스템 미디어 키"},
    {"Play / Pause / Previous / Next / Seek", "재생/일시 정지/이전/다음/탐색"},
    {"Waveform interaction", "파형 조작"},
    {"Click to seek; drag to scrub; double-click volume values to type directly",
        "클릭하여 탐색, 드래그하여 스크럽, 음량 값을 더블 클릭하여 직접 입력"},
    {"Chinese", "중국어"},
    {"English", "영어"},
    {"Audio decoding failed.", "오디오 디코딩에 실패했습니다."},
    {"Audio playback failed.", "오디오 재생에 실패했습니다."},
    {"Channel %ld/%ld", "채널 %ld/%ld"},
    {"Channel %ld", "채널 %ld"},
    {"Decoding audio", "오디오 디코딩 중"},
    {"Selecting rhythmic segments", "리듬 구간 선택 중"},
    {"Extracting rhythm features", "리듬 특징 추출 중"},
    {"Extracting tempo candidates", "템포 후보 추출 중"},
    {"Running beat tracking", "비트 추적 실행 중"},
    {"Evaluating meter paths", "박자 경로 평가 중"},
    {"Aggregating global beat grid", "전체 비트 그리드 집계 중"},
    {"Finalizing BPM result", "BPM 결과 마무리 중"},
    {"This clears your saved startup default and restores the current main window size plus the divider position "
     "between playlists and tracks back to the built-in system default.",
        "저장한 시작 기본값을 지우고 현재 메인 윈도우 크기와 재생목록과 트랙 사이의 구분선 위치를 내장된 시스템 "
        "기본값으로 되돌립니다."},
    {"Tried %lu audio types.", "오디오 형식 %lu개를 시도했습니다."},
    {"Changed %lu items; %lu items were already using this player.",
        "%lu개 항목을 변경했습니다. %lu개 항목은 이미 이 플레이어를 사용하고 있었습니다."},
    {"%lu items failed.", "%lu개 항목이 실패했습니다."},
    {"- The remaining %lu items can be continued through the next run and macOS confirmation flow.",
        "- 나머지 %lu개 항목은 다음 실행과 시스템 확인 절차를 통해 계속할 수 있습니다."},
    {"If macOS still needs your consent or manual follow-up, click “%@”.",
        "시스템에서 아직 동의나 수동 후속 작업이 필요하면 “%@”을(를) 클릭하세요."},
};

} // namespace

// Gives code outside this file its way to the table, since the unnamed namespace keeps kEntries
// private and lets the Russian file use the same name without a clash. The span is a view, not a
// copy: it owns nothing, costs no allocation, and stays valid for the whole run because the array
// has static storage duration. The elements are const, so callers can read them at the same time
// without locking but cannot patch a text in place. Entries come in the order written above, which
// follows no alphabetical rule.
std::span<const MVCatalogEntry> MVKoreanCatalogEntries()
{
    // The array converts implicitly to a span that takes its length from the array type, so a pair
    // added to or removed from the table changes the reported size with no count to update and no
    // end marker to keep. This relies on kEntries being a real array at namespace scope: a pointer
    // would lose the length, and a non-static local array would leave the caller with a dangling
    // view.
    return kEntries;
}
