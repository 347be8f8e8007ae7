// Russian interface texts, keyed by the English text of each pair.
// A translation keeps the format directives of its key; "%n$" reorders the arguments.
#include "foundation/catalogs/MVCatalogTables.h"

namespace {

constexpr MVCatalogEntry kEntries[] = {
    {"Settings", "Настройки"},
    {"About %@", "О программе %@"},
    {"Settings…", "Настройки…"},
    {"Quit %@", "Завершить %@"},
    {"File", "Файл"},
    {"Open…", "Открыть…"},
    {"General", "Основные"},
    {"View", "Вид"},
    {"Audio", "Аудио"},
    {"Shortcuts", "Сочетания клавиш"},
    {"Launch, language, storage", "Запуск, язык, хранение"},
    {"Theme, waveform, columns", "Тема, волна, столбцы"},
    {"Import, decode, output", "Импорт, декодирование, вывод"},
    {"Shortcuts and system control", "Сочетания клавиш и системное управление"},
    {"Open Application Support", "Открыть Application Support"},
    {"Open Cache Folder", "Открыть папку кэша"},
    {"Open Managed Playlists Folder", "Открыть папку управляемых плейлистов"},
    {"Default launch volume:", "Громкость при запуске:"},
    {"Remember volume on quit", "Запоминать громкость при выходе"},
    {"Rewind seconds:", "Перемотка назад, с:"},
    {"Forward seconds:", "Перемотка вперёд, с:"},
    {"Click to play:", "Воспроизведение по щелчку:"},
    {"Double-click play", "Воспроизведение двойным щелчком"},
    {"Single-click play", "Воспроизведение одним щелчком"},
    {"Controls the jump amount for the bottom rewind and forward buttons, and updates their icons immediately.",
        "Задаёт шаг перемотки для нижних кнопок назад и вперёд и сразу обновляет их значки."},
    {"Controls the jump amount for the bottom transport buttons and updates their icons immediately.",
        "Задаёт шаг перемотки для нижних кнопок транспорта и сразу обновляет их значки."},
    {"Controls whether tracks start on single click or double click in the track list and search results.",
        "Определяет, запускаются ли треки одним или двойным щелчком в списке треков и результатах поиска."},
    {"Interface language:", "Язык интерфейса:"},
    {"Use this player for all supported audio files", "Использовать этот плеер для всех поддерживаемых аудиофайлов"},
    {"Use this player for all supported audio files?", "Использовать этот плеер для всех поддерживаемых аудиофайлов?"},
    {"Registers every audio format that this player genuinely supports as the system default opener. Because of "
     "Apple's system requirements, macOS may show multiple confirmation dialogs in a row. This is normal, and you can "
     "still change them back later in Finder.",
        "Регистрирует каждый аудиоформат, который действительно поддерживает этот плеер, как системную программу по "
        "умолчанию. Система может показать несколько окон подтверждения подряд. Это нормально, и позже всё можно "
        "вернуть в файловом менеджере."},
    {"Sets supported audio formats as the default opener. macOS may show multiple confirmation dialogs, and you can "
     "still change them back in Finder.",
        "Назначает плеер программой по умолчанию для поддерживаемых аудиоформатов. Система может показать несколько "
        "окон подтверждения, и всё можно вернуть в файловом менеджере."},
    {"Applying default associations...", "Применение сопоставлений по умолчанию..."},
    {"This changes the system-wide default opener for %lu supported audio types to %@. Because of Apple's system "
     "requirements, macOS may show multiple confirmation dialogs in a row. This is normal and not a problem with the "
     "app, and you can still change them back later in Finder.",
        "Программой по умолчанию во всей системе для поддерживаемых аудиотипов (%lu) станет %@. Система может показать "
        "несколько окон подтверждения подряд. Это нормально и не является ошибкой приложения, а позже всё можно "
        "вернуть в файловом менеджере."},
    {"Playlist storage", "Хранение плейлистов"},
    {"Cache folder", "Папка кэша"},
    {"Managed playlists folder", "Папка управляемых плейлистов"},
    {"Playlists that use managed-library mode store their local audio copies here, and the playlist stays synchronized "
     "with this folder.",
        "Плейлисты в режиме управляемой медиатеки хранят здесь локальные копии аудио и остаются синхронизированными с "
        "этой папкой."},
    {"Temporary playlists are not written to disk and start empty on each launch.",
        "Временные плейлисты не записываются на диск и при каждом запуске начинаются пустыми."},
    {"Managed playlists store their local audio copies here and stay synchronized.",
        "Управляемые плейлисты хранят здесь локальные копии аудио и остаются синхронизированными."},
    {"Temporary playlists are not saved and reset on launch.",
        "Временные плейлисты не сохраняются и сбрасываются при запуске."},
    {"Theme:", "Тема:"},
    {"Follow System", "Как в системе"},
    {"Light", "Светлая"},
    {"Dark", "Тёмная"},
    {"Window transparency:", "Прозрачность окна:"},
    {"Floating block transparency:", "Прозрачность плавающих блоков:"},
    {"Restore last window layout on launch", "Восстанавливать последний макет окна при запуске"},
    {"Save current as default", "Сохранить текущий как стандартный"},
    {"Restore system default size", "Вернуть системный размер по умолчанию"},
    {"Window size and the center divider are saved together. When enabled, launch restores the last layout; otherwise "
     "it uses your saved default or the system default.",
        "Размер окна и центральный разделитель сохраняются вместе. Если параметр включён, при запуске "
        "восстанавливается последний макет; иначе используется сохранённый вами стандартный или системный."},
    {"Saving the default also stores the divider position. Restoring the system default clears that custom value.",
        "При сохранении стандартного макета запоминается и положение разделителя. Возврат к системному значению "
        "удаляет это пользовательское значение."},
    {"Accent color:", "Акцентный цвет:"},
    {"Reset Default", "Сбросить"},
    {"Track column contents:", "Содержимое столбцов треков:"},
    {"Restore Defaults", "Восстановить стандартные"},
    {"Switches the main window between system, light, and dark appearance.",
        "Переключает главное окно между системным, светлым и тёмным оформлением."},
    {"Affects only the three main panels. 100% keeps the glass look; 0% turns them solid.",
        "Влияет только на три основные панели. 100% сохраняет эффект стекла; 0% делает их непрозрачными."},
    {"Affects only floating blocks such as headers and transport panels. 100% gives the strongest glass look; 0% makes "
     "them solid.",
        "Влияет только на плавающие блоки, такие как заголовки и панели транспорта. 100% даёт самый сильный эффект "
        "стекла; 0% делает их непрозрачными."},
    {"Sets the global accent color without changing the neutral white/gray palette.",
        "Задаёт общий акцентный цвет, не меняя нейтральную бело-серую палитру."},
    {"Title stays fixed on the far left, and Artist is the default first adjustable column. This area controls "
     "visibility, order, and divider sizes, and Restore Defaults resets them together.",
        "Название всегда закреплено слева, а «Исполнитель» по умолчанию — первый настраиваемый столбец. Здесь задаются "
        "видимость, порядок и размеры разделителей, а «Восстановить стандартные» сбрасывает их все вместе."},
    {"Restore default accent color?", "Восстановить стандартный акцентный цвет?"},
    {"This will restore the current accent color to the default value.",
        "Текущий акцентный цвет будет возвращён к значению по умолчанию."},
    {"Restore track columns to defaults?", "Восстановить стандартные столбцы треков?"},
    {"This restores both the visible track columns and the saved divider positions / sizes back to their defaults.",
        "Видимые столбцы треков и сохранённые положения и размеры разделителей будут возвращены к значениям по "
        "умолчанию."},
    {"Artist", "Исполнитель"},
    {"Notes", "Заметки"},
    {"Tag Tempo", "Темп из тегов"},
    {"Playlists", "Плейлисты"},
    {"Search", "Поиск"},
    {"Search all playlists", "Искать во всех плейлистах"},
    {"No matching tracks", "Нет подходящих треков"},
    {"Playlist Actions", "Действия с плейлистом"},
    {"Open Managed Playlist Folder", "Открыть папку управляемого плейлиста"},
    {"Track Actions", "Действия с треком"},
    {"New Playlist", "Новый плейлист"},
    {"Add Audio to Playlist", "Добавить аудио в плейлист"},
    {"Switch appearance mode", "Переключить оформление"},
    {"Waveform channels:", "Каналы волны:"},
    {"Mono waveform", "Моно-волна"},
    {"Stereo waveform", "Стерео-волна"},
    {"Auto Detect", "Автоопределение"},
    {"Mono shows one merged waveform; stereo splits top and bottom; Auto follows the file’s channel count.",
        "Моно показывает одну объединённую волну; стерео делит её на верх и низ; «Авто» следует числу каналов файла."},
    {"Automatically split RuvuVAR by default", "Автоматически разделять RuvuVAR по умолчанию"},
    {"Disabled by default. When enabled, RuvuVAR files with multi-track iXML metadata split automatically; when "
     "disabled, the app asks each time.",
        "По умолчанию выключено. Если включено, файлы RuvuVAR с многодорожечными метаданными iXML разделяются "
        "автоматически; если выключено, приложение каждый раз спрашивает."},
    {"Sample rate:", "Частота дискретизации:"},
    {"Bitrate:", "Битрейт:"},
    {"PCM encoding", "Кодирование PCM"},
    {"32-bit float", "32-битное с плавающей точкой"},
    {"64-bit float", "64-битное с плавающей точкой"},
    {"128-bit float", "128-битное с плавающей точкой"},
    {"Takes effect after restart.", "Вступит в силу после перезапуска."},
    {"Playback and scrub preview are managed separately so they do not fight over state.",
        "Воспроизведение и предпрослушивание при перемотке управляются раздельно, чтобы не конфликтовать за "
        "состояние."},
    {"Open File", "Открыть файл"},
    {"Open Settings", "Открыть настройки"},
    {"Quit App", "Выйти из приложения"},
    {"Title", "Название"},
    {"Format", "Формат"},
    {"Encoding", "Кодирование"},
    {"Sample Rate", "Частота дискретизации"},
    {"Bit Depth / Bitrate", "Разрядность / битрейт"},
    {"Channels", "Каналы"},
    {"Time", "Время"},
    {"Timecode", "Таймкод"},
    {"SMPTE Frame Rate", "Частота кадров SMPTE"},
    {"Tags", "Теги"},
    {"Recorder", "Рекордер"},
    {"Move Up", "Переместить вверх"},
    {"Move Down", "Переместить вниз"},
    {"Unknown Audio", "Неизвестное аудио"},
    {"Temporary", "Временный"},
    {"Temporary Playlist", "Временный плейлист"},
    {"Ready.", "Готово."},
    {"Playlist \"%@\" has %lu tracks.", "В плейлисте «%@» треков: %lu."},
    {"BPM not analyzed", "BPM не проанализирован"},
    {"Analyze BPM", "Анализировать BPM"},
    {"Re-analyze BPM", "Повторно анализировать BPM"},
    {"Analyzing BPM…", "Анализ BPM…"},
    {"Analyze Key", "Анализировать тональность"},
    {"Re-analyze Key", "Повторно анализировать тональность"},
    {"Analyzing Key…", "Анализ тональности…"},
    {"Key analysis failed.", "Не удалось проанализировать тональность."},
    {"Rename Playlist", "Переименовать плейлист"},
    {"Disable Managed Library", "Отключить управляемую медиатеку"},
    {"Convert Playlist to Managed Library", "Преобразовать плейлист в управляемую медиатеку"},
    {"Delete Playlist", "Удалить плейлист"},
    {"Reveal in Finder", "Показать в файловом менеджере"},
    {"Remove from Playlist", "Удалить из плейлиста"},
    {"Play Next", "Воспроизвести следующим"},
    {"Show Playlist", "Показать плейлист"},
    {"Loaded and ready to play.", "Загружено и готово к воспроизведению."},
    {"Playing.", "Воспроизведение."},
    {"Paused.", "Пауза."},
    {"Stopped.", "Остановлено."},
    {"Back %ld Seconds", "Назад на %ld секунд"},
    {"Forward %ld Seconds", "Вперёд на %ld секунд"},
    {"Seeked.", "Позиция изменена."},
    {"Seek failed.", "Не удалось изменить позицию."},
    {"Seeked and resumed playback.", "Позиция изменена, воспроизведение продолжено."},
    {"Playback finished.", "Воспроизведение завершено."},
    {"The audio output was lost.", "Аудиовыход потерян."},
    {"RuvuVAR multi-channel audio detected", "Обнаружено многоканальное аудио RuvuVAR"},
    {"%@ contains %ld channels. Do you want to split it into separately playable tracks inside the player?",
        "%@ содержит каналов: %ld. Разделить файл на треки, которые можно воспроизводить по отдельности в плеере?"},
    {"Split Tracks", "Разделить треки"},
    {"Open As Is", "Открыть как есть"},
    {"Preparing managed audio files...", "Подготовка управляемых аудиофайлов..."},
    {"Copying managed audio files... %ld%%", "Копирование управляемых аудиофайлов... %ld%%"},
    {"BPM analysis", "Анализ BPM"},
    {"No reliable BPM found", "Надёжный BPM не найден"},
    {"Restore the system default window size?", "Вернуть системный размер окна по умолчанию?"},
    {"Restore", "Восстановить"},
    {"Cancel", "Отменить"},
    {"Confirm", "Подтвердить"},
    {"OK", "ОК"},
    {"Action Failed", "Не удалось выполнить действие"},
    {"Failure details:", "Подробности ошибки:"},
    {"The system did not provide more detail.", "Система не предоставила подробностей."},
    {"Default handlers updated", "Программы по умолчанию обновлены"},
    {"Default handlers partially updated", "Программы по умолчанию обновлены частично"},
    {"Default handlers were not updated", "Программы по умолчанию не обновлены"},
    {"Adjusts only the three main frosted panels in the main window without fading the text, buttons, or playback "
     "controls inside them. 100% keeps the current glass look; 0% turns them into fully opaque solid panels.",
        "Влияет только на три основные матовые панели главного окна, не делая бледнее текст, кнопки и элементы "
        "управления воспроизведением внутри них. 100% сохраняет текущий эффект стекла; 0% превращает их в полностью "
        "непрозрачные панели."},
    {"Separately controls the material transparency of floating blocks such as the playlist header, track header, "
     "transport block, playback mode block, volume block, and artwork block. 100% is the current maximum glass look; "
     "0% turns them fully solid.",
        "Отдельно задаёт прозрачность материала плавающих блоков: заголовка плейлиста, заголовка треков, блока "
        "транспорта, блока режима воспроизведения, блока громкости и блока обложки. 100% — текущий максимальный эффект "
        "стекла; 0% делает их полностью непрозрачными."},
    {"Window size and the divider between playlists and tracks are saved together. When enabled, launch restores the "
     "last layout. When disabled, launch uses your saved default size, or the built-in system default if you have not "
     "saved one yet.",
        "Размер окна и разделитель между плейлистами и треками сохраняются вместе. Если параметр включён, при запуске "
        "восстанавливается последний макет. Если выключен, при запуске используется сохранённый вами стандартный "
        "размер или встроенный системный, если вы его ещё не сохраняли."},
    {"Saving the current default also stores the divider position. Restoring the system default clears that custom "
     "default and immediately resets the current window.",
        "При сохранении текущего стандартного макета запоминается и положение разделителя. Возврат к системному "
        "значению удаляет этот пользовательский стандарт и сразу сбрасывает текущее окно."},
    {"Title always stays visible and stays at the far left. Artist is the default leftmost adjustable column. You can "
     "choose whether Format, Encoding, Sample Rate, Bit Depth / Bitrate, Channels, Time, Timecode, SMPTE Frame Rate, "
     "Tags, and Recorder are shown, and you can reorder those columns. Restore Defaults resets visibility, order, and "
     "divider positions / sizes together.",
        "Название всегда отображается и закреплено слева. «Исполнитель» по умолчанию — крайний левый настраиваемый "
        "столбец. Можно выбрать, показывать ли «Формат», «Кодирование», «Частота дискретизации», «Разрядность / "
        "битрейт», «Каналы», «Время», «Таймкод», «Частота кадров SMPTE», «Теги» и «Рекордер», а также изменить порядок "
        "этих столбцов. «Восстановить стандартные» сбрасывает видимость, порядок и положения / размеры разделителей "
        "вместе."},
    {"Mono mode shows one merged waveform; stereo mode places the left channel on top and the right channel below; "
     "Auto Detect switches according to the audio file’s actual channel count.",
        "Режим моно показывает одну объединённую волну; режим стерео размещает левый канал сверху, а правый снизу; "
        "«Автоопределение» переключается по фактическому числу каналов аудиофайла."},
    {"Disabled by default for new installs. When enabled, every imported/opened RuvuVAR that carries multi-track iXML "
     "metadata is split into separately playable channels automatically; when disabled, the app keeps asking each "
     "time.",
        "По умолчанию выключено для новых установок. Если включено, каждый импортированный или открытый RuvuVAR с "
        "многодорожечными метаданными iXML автоматически разделяется на каналы, которые можно воспроизводить по "
        "отдельности; если выключено, приложение продолжает каждый раз спрашивать."},
    {"The player will first copy every track already in this playlist into the managed library folder. After that, any "
     "audio you drag into, import into, or copy into this playlist will also be copied there automatically. This "
     "playlist will play the internal copies first and stay synchronized with its folder.",
        "Сначала плеер скопирует все треки этого плейлиста в папку управляемой медиатеки. После этого всё аудио, "
        "которое вы перетащите, импортируете или скопируете в этот плейлист, тоже будет автоматически копироваться "
        "туда. Этот плейлист будет в первую очередь воспроизводить внутренние копии и оставаться синхронизированным со "
        "своей папкой."},
    {"The selected playlist does not have a managed folder to open.",
        "У выбранного плейлиста нет управляемой папки, которую можно открыть."},
    {"The managed folder for this playlist does not currently exist.",
        "Управляемая папка этого плейлиста сейчас не существует."},
    {"The current audio pipeline keeps decoding and output separated: normal playback prioritizes stability, while "
     "scrub preview uses an isolated real-time preview path so it does not interfere with the main engine.",
        "Текущий аудиоконвейер разделяет декодирование и вывод: обычное воспроизведение ставит на первое место "
        "стабильность, а предпрослушивание при перемотке использует отдельный путь в реальном времени, чтобы не мешать "
        "основному движку."},
    {"Decoding", "Декодирование"},
    {"Output", "Вывод"},
    {"Internal output format", "Внутренний формат вывода"},
    {"Normal playback and real-time scrub preview use separate resource management so they do not fight over state "
     "during switching.",
        "Обычное воспроизведение и предпрослушивание при перемотке в реальном времени управляют ресурсами раздельно, "
        "чтобы не конфликтовать за состояние при переключении."},
    {"This page lists the shortcuts and system media controls currently wired into the app.",
        "На этой странице перечислены сочетания клавиш и системные элементы управления медиа, подключённые к "
        "приложению."},
    {"System media keys", "Системные медиаклавиши"},
    {"Play / Pause / Previous / Next / Seek", "Воспроизведение / Пауза / Назад / Далее / Перемотка"},
    {"Waveform interaction", "Работа с волной"},
    {"Click to seek; drag to scrub; double-click volume values to type directly",
        "Щелчок — переход; перетаскивание — перемотка с прослушиванием; двойной щелчок по значению громкости — прямой "
        "ввод"},
    {"Chinese", "Китайский"},
    {"English", "Английский"},
    {"Audio decoding failed.", "Не удалось декодировать аудио."},
    {"Audio playback failed.", "Не удалось воспроизвести аудио."},
    {"Channel %ld/%ld", "Канал %ld/%ld"},
    {"Channel %ld", "Канал %ld"},
    {"Decoding audio", "Декодирование аудио"},
    {"Selecting rhythmic segments", "Выбор ритмических фрагментов"},
    {"Extracting rhythm features", "Извлечение ритмических признаков"},
    {"Extracting tempo candidates", "Извлечение кандидатов темпа"},
    {"Running beat tracking", "Отслеживание долей"},
    {"Evaluating meter paths", "Оценка вариантов размера"},
    {"Aggregating global beat grid", "Сведение общей сетки долей"},
    {"Finalizing BPM result", "Завершение расчёта BPM"},
    {"This clears your saved startup default and restores the current main window size plus the divider position "
     "between playlists and tracks back to the built-in system default.",
        "Сохранённый стандарт запуска будет удалён, а текущий размер главного окна и положение разделителя между "
        "плейлистами и треками вернутся к встроенному системному значению."},
    {"Tried %lu audio types.", "Проверено аудиотипов: %lu."},
    {"Changed %lu items; %lu items were already using this player.",
        "Изменено элементов: %lu; элементов, уже использующих этот плеер: %lu."},
    {"%lu items failed.", "Не удалось обработать элементов: %lu."},
    {"- The remaining %lu items can be continued through the next run and macOS confirmation flow.",
        "- Оставшиеся элементы (%lu) можно обработать при следующем запуске и подтверждении в системе."},
    {"If macOS still needs your consent or manual follow-up, click “%@”.",
        "Если системе всё ещё требуется ваше согласие или ручные действия, нажмите «%@»."},
};

} // namespace

std::span<const MVCatalogEntry> MVRussianCatalogEntries()
{
    return kEntries;
}
