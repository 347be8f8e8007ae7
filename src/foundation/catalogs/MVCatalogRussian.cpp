// Russian interface texts, keyed by the English text of each pair.
// A translation keeps the format directives of its key; "%n$" reorders the arguments.
#include "foundation/catalogs/MVCatalogTables.h"

namespace {

constexpr MVCatalogEntry kEntries[] = {{"Settings", "Настройки"}, {"About %@", "О программе %@"},
    {"Settings…", "Настройки…"}, {"Quit %@", "Завершить %@"}, {"File", "Файл"}, {"Open…", "Открыть…"},
    {"%@ has been downloaded and verified.\nShow it in the file manager?",
        "%@ загружено и проверено.\nПоказать в файловом менеджере?"},
    {"A managed-library task is already running. Please wait.",
        "Задача управляемой библиотеки уже выполняется. Подождите."},
    {"Are you sure you want to delete \"%@\"? This action cannot be undone.",
        "Удалить «%@»? Это действие нельзя отменить."},
    {"Are you sure you want to delete the selected %lu playlists? This action cannot be undone.",
        "Удалить выбранные плейлисты (%lu)? Это действие нельзя отменить."},
    {"Bring All to Front", "Все окна — на передний план"}, {"Build %@\n", "Сборка %@\n"},
    {"Check for Updates…", "Проверить обновления…"}, {"Close Window", "Закрыть окно"},
    {"Convert to Managed Library", "Преобразовать в управляемую библиотеку"}, {"Copy", "Копировать"},
    {"Current build is newer than the published release", "Текущая сборка новее опубликованного выпуска"},
    {"Current version %@\n", "Текущая версия %@\n"},
    {"Current version %@; latest server version %@.", "Текущая версия %@; последняя версия на сервере %@."},
    {"Current version %@; the latest server version is %@.", "Текущая версия %@; последняя версия на сервере — %@."},
    {"Current: Play Once", "Сейчас: воспроизвести один раз"}, {"Current: Repeat One", "Сейчас: повтор одного"},
    {"Current: Sequential", "Сейчас: по порядку"}, {"Current: Shuffle", "Сейчас: в случайном порядке"},
    {"Cut", "Вырезать"}, {"Download and Open", "Загрузить и открыть"}, {"Edit", "Правка"},
    {"Enter a new playlist name", "Введите новое название плейлиста"},
    {"Enter a playlist name", "Введите название плейлиста"},
    {"Example: Favorites / Running / Night", "Например: Избранное / Бег / Ночь"},
    {"Failed to download the update", "Не удалось загрузить обновление"},
    {"Failed to rename the managed playlist folder.", "Не удалось переименовать папку управляемого плейлиста."},
    {"File size: %@\n", "Размер файла: %@\n"}, {"Find", "Найти"}, {"Hide Video Window", "Скрыть окно видео"},
    {"Latest version %@\n", "Последняя версия %@\n"}, {"Lock Gain", "Заблокировать усиление"},
    {"Mute", "Выключить звук"},
    {"No additional release notes were provided.", "Дополнительных примечаний к выпуску нет."}, {"Paste", "Вставить"},
    {"Play Tuning Fork", "Воспроизвести камертон"}, {"Playback", "Воспроизведение"},
    {"Playlist name cannot be empty.", "Название плейлиста не может быть пустым."},
    {"Please select a track first.", "Сначала выберите трек."}, {"Redo", "Повторить"},
    {"Remove \"%@\" from \"%@\"?", "Удалить «%@» из «%@»?"},
    {"Remove the selected %lu tracks from \"%@\"?", "Удалить выбранные треки (%lu) из «%@»?"},
    {"Select All", "Выбрать все"}, {"Show Video Window", "Показать окно видео"},
    {"Show in File Manager", "Показать в файловом менеджере"}, {"Stop Tuning Fork", "Остановить камертон"},
    {"System version does not meet the update requirement", "Версия системы не соответствует требованиям обновления"},
    {"The Temporary playlist cannot be deleted. Please select a saved playlist first.",
        "Временный плейлист нельзя удалить. Сначала выберите сохранённый плейлист."},
    {"The Temporary playlist cannot be renamed. Please select a saved playlist first.",
        "Временный плейлист нельзя переименовать. Сначала выберите сохранённый плейлист."},
    {"The update operation failed.", "Не удалось выполнить обновление."},
    {"The update server could not be reached right now. Please try again later.",
        "Сервер обновлений сейчас недоступен. Повторите попытку позже."},
    {"This system is too old to install the update.", "Эта система слишком старая для установки обновления."},
    {"This track is currently unavailable for playback.", "Этот трек сейчас недоступен для воспроизведения."},
    {"Unable to fetch update information", "Не удалось получить сведения об обновлении"},
    {"Unable to locate this audio file.", "Не удаётся найти этот аудиофайл."}, {"Undo", "Отменить"},
    {"Unknown", "Неизвестно"}, {"Unlock Gain", "Разблокировать усиление"}, {"Unmute", "Включить звук"},
    {"Update available", "Доступно обновление"}, {"Update package is ready", "Пакет обновления готов"},
    {"Update package verification failed", "Пакет обновления не прошёл проверку"}, {"Window", "Окно"},
    {"You're up to date", "Установлена последняя версия"}, {"General", "Основные"}, {"View", "Вид"}, {"Audio", "Аудио"},
    {"Shortcuts", "Сочетания клавиш"}, {"Launch, language, storage", "Запуск, язык, хранение"},
    {"Theme, waveform, columns", "Тема, волна, столбцы"}, {"Import, decode, output", "Импорт, декодирование, вывод"},
    {"Shortcuts and system control", "Сочетания клавиш и системное управление"},
    {"Open Application Support", "Открыть Application Support"}, {"Open Cache Folder", "Открыть папку кэша"},
    {"Open Managed Playlists Folder", "Открыть папку управляемых плейлистов"},
    {"Default launch volume:", "Громкость при запуске:"},
    {"Remember volume on quit", "Запоминать громкость при выходе"}, {"Rewind seconds:", "Перемотка назад, с:"},
    {"Forward seconds:", "Перемотка вперёд, с:"}, {"Click to play:", "Воспроизведение по щелчку:"},
    {"Double-click play", "Воспроизведение двойным щелчком"}, {"Single-click play", "Воспроизведение одним щелчком"},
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
    {"Playlist storage", "Хранение плейлистов"}, {"Cache folder", "Папка кэша"},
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
    {"Theme:", "Тема:"}, {"Follow System", "Как в системе"}, {"Light", "Светлая"}, {"Dark", "Тёмная"},
    {"Window transparency:", "Прозрачность окна:"}, {"Floating block transparency:", "Прозрачность плавающих блоков:"},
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
    {"Accent color:", "Акцентный цвет:"}, {"Reset Default", "Сбросить"},
    {"Track column contents:", "Содержимое столбцов треков:"}, {"Restore Defaults", "Восстановить стандартные"},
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
    {"Artist", "Исполнитель"}, {"Notes", "Заметки"}, {"Tag Tempo", "Темп из тегов"}, {"Playlists", "Плейлисты"},
    {"Search", "Поиск"}, {"Search all playlists", "Искать во всех плейлистах"},
    {"No matching tracks", "Нет подходящих треков"}, {"Playlist Actions", "Действия с плейлистом"},
    {"Open Managed Playlist Folder", "Открыть папку управляемого плейлиста"}, {"Track Actions", "Действия с треком"},
    {"New Playlist", "Новый плейлист"}, {"Add Audio to Playlist", "Добавить аудио в плейлист"},
    {"Switch appearance mode", "Переключить оформление"}, {"Waveform channels:", "Каналы волны:"},
    {"Mono waveform", "Моно-волна"}, {"Stereo waveform", "Стерео-волна"}, {"Auto Detect", "Автоопределение"},
    {"Mono shows one merged waveform; stereo splits top and bottom; Auto follows the file’s channel count.",
        "Моно показывает одну объединённую волну; стерео делит её на верх и низ; «Авто» следует числу каналов файла."},
    {"Automatically split RuvuVAR by default", "Автоматически разделять RuvuVAR по умолчанию"},
    {"Disabled by default. When enabled, RuvuVAR files with multi-track iXML metadata split automatically; when "
     "disabled, the app asks each time.",
        "По умолчанию выключено. Если включено, файлы RuvuVAR с многодорожечными метаданными iXML разделяются "
        "автоматически; если выключено, приложение каждый раз спрашивает."},
    {"Sample rate:", "Частота дискретизации:"}, {"Bitrate:", "Битрейт:"}, {"PCM encoding", "Кодирование PCM"},
    {"32-bit float", "32-битное с плавающей точкой"}, {"64-bit float", "64-битное с плавающей точкой"},
    {"128-bit float", "128-битное с плавающей точкой"},
    {"Takes effect after restart.", "Вступит в силу после перезапуска."},
    {"Playback and scrub preview are managed separately so they do not fight over state.",
        "Воспроизведение и предпрослушивание при перемотке управляются раздельно, чтобы не конфликтовать за "
        "состояние."},
    {"Open File", "Открыть файл"}, {"Open Settings", "Открыть настройки"},
    {"Current: Light mode. Click to switch to Dark mode.",
        "Сейчас: светлый режим. Нажмите, чтобы перейти в тёмный режим."},
    {"Current: Dark mode. Click to switch to Custom mode.",
        "Сейчас: тёмный режим. Нажмите, чтобы перейти в пользовательский режим."},
    {"Current: Custom mode. Click to switch to Follow System.",
        "Сейчас: пользовательский режим. Нажмите, чтобы следовать системе."},
    {"Current: Follow System. Click to switch to Light mode.",
        "Сейчас: как в системе. Нажмите, чтобы перейти в светлый режим."},
    {"Stop tuning fork reference tone", "Остановить эталонный тон камертона"},
    {"Play tuning fork reference tone", "Воспроизвести эталонный тон камертона"},
    {"Disable ZUNO Mode particle effects", "Выключить эффекты частиц режима ZUNO"},
    {"Enable ZUNO Mode particle effects", "Включить эффекты частиц режима ZUNO"},
    {"No video window is available for the current media", "Для текущего файла нет окна видео"},
    {"Hide video window", "Скрыть окно видео"}, {"Show video window", "Показать окно видео"},
    {"The tuning fork reference tone could not be found.", "Эталонный тон камертона не найден."},
    {"Select or play a track before importing a subtitle file.",
        "Выберите или воспроизведите трек, прежде чем импортировать файл субтитров."},
    {"Failed to import subtitle file.", "Не удалось импортировать файл субтитров."},
    {"Subtitle file path is invalid.", "Неверный путь к файлу субтитров."}, {"Quit App", "Выйти из приложения"},
    {"Title", "Название"}, {"Format", "Формат"}, {"Encoding", "Кодирование"}, {"Sample Rate", "Частота дискретизации"},
    {"Bit Depth / Bitrate", "Разрядность / битрейт"}, {"Channels", "Каналы"}, {"Time", "Время"},
    {"Timecode", "Таймкод"}, {"SMPTE Frame Rate", "Частота кадров SMPTE"}, {"Tags", "Теги"}, {"Recorder", "Рекордер"},
    {"Move Up", "Переместить вверх"}, {"Move Down", "Переместить вниз"}, {"Unknown Audio", "Неизвестное аудио"},
    {"Temporary", "Временный"}, {"Temporary Playlist", "Временный плейлист"}, {"Ready.", "Готово."},
    {"Playlist \"%@\" has %lu tracks.", "В плейлисте «%@» треков: %lu."},
    {"BPM not analyzed", "BPM не проанализирован"}, {"Analyze BPM", "Анализировать BPM"},
    {"Re-analyze BPM", "Повторно анализировать BPM"}, {"Analyzing BPM…", "Анализ BPM…"},
    {"Analyze Key", "Анализировать тональность"}, {"Re-analyze Key", "Повторно анализировать тональность"},
    {"Analyzing Key…", "Анализ тональности…"}, {"Key analysis failed.", "Не удалось проанализировать тональность."},
    {"Rename Playlist", "Переименовать плейлист"}, {"Disable Managed Library", "Отключить управляемую медиатеку"},
    {"Convert Playlist to Managed Library", "Преобразовать плейлист в управляемую медиатеку"},
    {"Delete Playlist", "Удалить плейлист"}, {"Reveal in Finder", "Показать в файловом менеджере"},
    {"Remove from Playlist", "Удалить из плейлиста"}, {"Play Next", "Воспроизвести следующим"},
    {"Show Playlist", "Показать плейлист"}, {"Loaded and ready to play.", "Загружено и готово к воспроизведению."},
    {"Playing.", "Воспроизведение."}, {"Paused.", "Пауза."}, {"Stopped.", "Остановлено."},
    {"Back %ld Seconds", "Назад на %ld секунд"}, {"Forward %ld Seconds", "Вперёд на %ld секунд"},
    {"Seeked.", "Позиция изменена."}, {"Seek failed.", "Не удалось изменить позицию."},
    {"Seeked and resumed playback.", "Позиция изменена, воспроизведение продолжено."},
    {"Playback finished.", "Воспроизведение завершено."}, {"The audio output was lost.", "Аудиовыход потерян."},
    {"RuvuVAR multi-channel audio detected", "Обнаружено многоканальное аудио RuvuVAR"},
    {"%@ contains %ld channels. Do you want to split it into separately playable tracks inside the player?",
        "%@ содержит каналов: %ld. Разделить файл на треки, которые можно воспроизводить по отдельности в плеере?"},
    {"Split Tracks", "Разделить треки"}, {"Open As Is", "Открыть как есть"},
    {"Preparing managed audio files...", "Подготовка управляемых аудиофайлов..."},
    {"Copying managed audio files... %ld%%", "Копирование управляемых аудиофайлов... %ld%%"},
    {"BPM analysis", "Анализ BPM"}, {"No reliable BPM found", "Надёжный BPM не найден"},
    {"Restore the system default window size?", "Вернуть системный размер окна по умолчанию?"},
    {"Restore", "Восстановить"}, {"Cancel", "Отменить"}, {"Confirm", "Подтвердить"}, {"OK", "ОК"},
    {"Action Failed", "Не удалось выполнить действие"}, {"Failure details:", "Подробности ошибки:"},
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
    {"Decoding", "Декодирование"}, {"Output", "Вывод"}, {"Internal output format", "Внутренний формат вывода"},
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
    {"Chinese", "Китайский"}, {"English", "Английский"}, {"Audio decoding failed.", "Не удалось декодировать аудио."},
    {"Audio playback failed.", "Не удалось воспроизвести аудио."}, {"Channel %ld/%ld", "Канал %ld/%ld"},
    {"Channel %ld", "Канал %ld"}, {"Decoding audio", "Декодирование аудио"},
    {"Selecting rhythmic segments", "Выбор ритмических фрагментов"},
    {"Extracting rhythm features", "Извлечение ритмических признаков"},
    {"Extracting tempo candidates", "Извлечение кандидатов темпа"}, {"Running beat tracking", "Отслеживание долей"},
    {"Evaluating meter paths", "Оценка вариантов размера"},
    {"Aggregating global beat grid", "Сведение общей сетки долей"}, {"Finalizing BPM result", "Завершение расчёта BPM"},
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
    {"Press shortcut…", "Нажмите сочетание клавиш…"}, {"Not set", "Не задано"}, {"Space", "Пробел"}, {"Return", "Ввод"},
    {"Tab", "Tab"},
    {"This installed app does not currently claim that it can open this audio type, so the system rejected the "
     "default-handler change.",
        "Установленное приложение пока не заявляет, что может открывать этот тип аудио, поэтому система отклонила "
        "смену приложения по умолчанию."},
    {"The system did not confirm the new default handler.", "Система не подтвердила новое приложение по умолчанию."},
    {"The system did not provide a writable audio content type object.",
        "Система не предоставила доступный для записи объект типа аудиоконтента."},
    {"This system does not provide the interactive default-association API.",
        "Эта система не предоставляет интерактивный API назначения по умолчанию."},
    {"The default-association API is currently unavailable.", "API назначения по умолчанию сейчас недоступен."},
    {"You cancelled the system confirmation, so this file type was not changed.",
        "Вы отменили подтверждение системы, поэтому этот тип файлов не изменён."},
    {"Missing content type identifier, so the app cannot request system confirmation.",
        "Отсутствует идентификатор типа контента, поэтому приложение не может запросить подтверждение системы."},
    {"The current app path is invalid, so the app cannot request system confirmation.",
        "Путь к текущему приложению недействителен, поэтому нельзя запросить подтверждение системы."},
    {"Unable to register the current app with the system file-type database: %@",
        "Не удалось зарегистрировать текущее приложение в системной базе типов файлов: %@"},
    {"The current app is missing its bundle identifier, so the system cannot write default file associations.",
        "У текущего приложения нет идентификатора пакета, поэтому система не может записать назначения файлов по "
        "умолчанию."},
    {"The current app path is invalid, so the system cannot change default file associations.",
        "Путь к текущему приложению недействителен, поэтому система не может изменить назначения файлов по умолчанию."},
    {"The current app has no installed desktop entry (%@), so the system cannot use it as the default handler.",
        "У текущего приложения нет установленного ярлыка рабочего стола (%@), поэтому система не может назначить его "
        "по умолчанию."},
    {"The current app's program file is missing, so the system cannot change default file associations.",
        "Файл программы текущего приложения отсутствует, поэтому система не может изменить назначения файлов по "
        "умолчанию."},
    {"Your configuration folder (%@) is not writable, so the default file associations cannot be recorded. Make the "
     "folder writable, then try again.",
        "Папка конфигурации (%@) недоступна для записи, поэтому назначения файлов по умолчанию нельзя сохранить. "
        "Разрешите запись в папку и повторите попытку."},
    {"Open Configuration Folder", "Открыть папку конфигурации"}, {"Open System Help", "Открыть справку системы"},
    {"%@ audio", "Аудио %@"}, {"Audio file", "Аудиофайл"},
    {"The system returned error %d.", "Система вернула ошибку %d."},
    {"Unable to fetch update information.", "Не удалось получить сведения об обновлении."},
    {"Failed to download the update package.", "Не удалось загрузить пакет обновления."},
    {"Only secure HTTPS addresses are allowed.", "Разрешены только защищённые адреса HTTPS."},
    {"The URL is invalid.", "Недопустимый URL."}, {"The request timed out.", "Время ожидания запроса истекло."},
    {"The server returned more data than allowed.", "Сервер вернул больше данных, чем допустимо."},
    {"Could not connect to the server.", "Не удалось подключиться к серверу."},
    {"A secure connection to the server could not be made.", "Не удалось установить защищённое соединение с сервером."},
    {"The request was cancelled.", "Запрос отменён."},
    {"The downloaded data could not be written.", "Не удалось записать загруженные данные."},
    {"The network transfer failed.", "Сетевая передача не удалась."},
    {"The update metadata format is invalid.", "Неверный формат сведений об обновлении."},
    {"Timed out while fetching update information.", "Истекло время ожидания сведений об обновлении."},
    {"The update server returned an invalid response (%ld).", "Сервер обновлений вернул недопустимый ответ (%ld)."},
    {"The update metadata is missing required fields.", "В сведениях об обновлении нет обязательных полей."},
    {"Unable to prepare the update download directory.", "Не удалось подготовить папку для загрузки обновления."},
    {"Unable to verify the update package integrity.", "Не удалось проверить целостность пакета обновления."},
    {"The update package checksum failed verification and the file was removed.",
        "Контрольная сумма пакета обновления не прошла проверку, файл удалён."},
    {"Unable to save the downloaded update package.", "Не удалось сохранить загруженный пакет обновления."},
    {"Unable to read the update package for verification.", "Не удалось прочитать пакет обновления для проверки."},
    {"Failed to verify the update package.", "Не удалось проверить пакет обновления."},
    {"File & Window", "Файл и окно"}, {"Transport", "Управление воспроизведением"},
    {"Volume & Gain", "Громкость и усиление"}, {"Appearance & Tools", "Оформление и инструменты"},
    {"Playlist", "Плейлист"}, {"Current Audio Analysis", "Анализ текущего аудио"},
    {"File Missing/Damaged", "Файл отсутствует/повреждён"},
    {"The managed playlists folder is unavailable, so synchronization was skipped.",
        "Папка управляемых плейлистов недоступна, поэтому синхронизация пропущена."},
    {"Untitled Playlist", "Плейлист без названия"},
    {"Unsupported subtitle format.", "Неподдерживаемый формат субтитров."},
    {"Subtitle file is empty.", "Файл субтитров пуст."},
    {"Could not decode subtitle file text.", "Не удалось распознать кодировку текста субтитров."},
    {"No usable subtitle timeline could be parsed.", "Не удалось разобрать пригодную временную шкалу субтитров."},
    {"Subtitle file is too large.", "Файл субтитров слишком большой."}, {"Close", "Закрыть"}, {"Minimize", "Свернуть"},
    {"Zoom", "Масштаб"}, {"Failed to import the shortcut preset.", "Не удалось импортировать набор сочетаний клавиш."},
    {"Failed to import the appearance preset.", "Не удалось импортировать набор оформления."},
    {"Missing key-analysis buffer parameters.", "Отсутствуют параметры буфера анализа тональности."},
    {"Decoded audio produced no analyzable samples.", "В декодированном аудио нет пригодных для анализа сэмплов."},
    {"Key-analysis sample buffer length is invalid.", "Недопустимая длина буфера сэмплов анализа тональности."},
    {"Key-analysis sample rate is invalid.", "Недопустимая частота дискретизации анализа тональности."},
    {"Key analysis requires a local audio file.", "Для анализа тональности нужен локальный аудиофайл."},
    {"No reliable key could be resolved.", "Не удалось надёжно определить тональность."},
    {"Invalid key-analysis input.", "Недопустимые входные данные анализа тональности."},
    {"Key analysis ran out of memory.", "Для анализа тональности не хватило памяти."},
    {"Audio is too short for reliable key analysis.", "Аудио слишком короткое для надёжного анализа тональности."},
    {"The key-analysis core reported an internal error.", "Ядро анализа тональности сообщило о внутренней ошибке."},
    {"Reading file metadata", "Чтение метаданных файла"},
    {"Preprocessing and trim analysis", "Предобработка и обрезка тишины"},
    {"Estimating key and A reference", "Оценка тональности и эталонной ноты ля"},
    {"Finalizing result", "Подготовка результата"}, {" · Suspected tempo drift", " · Возможное плавание темпа"},
    {" · Low confidence", " · Низкая достоверность"}, {"Reference A is %.1f Hz", "Эталонная ля — %.1f Гц"},
    {"Detected %@ with modulation. Click to re-analyze.",
        "Определено: %@, обнаружена модуляция. Нажмите, чтобы проанализировать снова."},
    {"Detected %@, %@, with modulation. Click to re-analyze.",
        "Определено: %@, %@, обнаружена модуляция. Нажмите, чтобы проанализировать снова."},
    {"Detected %@. Click to re-analyze.", "Определено: %@. Нажмите, чтобы проанализировать снова."},
    {"Detected %@, %@. Click to re-analyze.", "Определено: %@, %@. Нажмите, чтобы проанализировать снова."},
    {"Analyzing key for the selected track", "Анализ тональности выбранного трека"},
    {"Shows the loudness metrics selected in Audio settings; click to re-analyze.",
        "Показывает показатели громкости, выбранные в настройках аудио; нажмите, чтобы измерить снова."},
    {"Analyzing loudness for the selected track with ITU-R BS.1770 / EBU R128.",
        "Измерение громкости выбранного трека по ITU-R BS.1770 / EBU R128."},
    {"Loudness analysis requires a local audio file.", "Для измерения громкости нужен локальный аудиофайл."},
    {"Failed to initialize the loudness analysis decoder.",
        "Не удалось инициализировать декодер для измерения громкости."},
    {"The loudness analysis sample rate is invalid.", "Недопустимая частота дискретизации для измерения громкости."},
    {"Failed to allocate loudness analysis state.", "Не удалось выделить память для состояния измерения громкости."},
    {"Failed to initialize the true-peak resampler.", "Не удалось инициализировать ресемплер для истинного пика."},
    {"Failed to decode audio for loudness analysis.", "Не удалось декодировать аудио для измерения громкости."},
    {"The audio is too short for reliable loudness analysis.",
        "Аудио слишком короткое для надёжного измерения громкости."},
    {"Invalid loudness buffer parameters.", "Недопустимые параметры буфера громкости."},
    {"Failed to allocate the loudness analysis buffer.", "Не удалось выделить буфер для измерения громкости."},
    {"Invalid true-peak resampler parameters.", "Недопустимые параметры ресемплера истинного пика."},
    {"Failed to oversample audio for true-peak analysis.",
        "Не удалось выполнить передискретизацию для измерения истинного пика."},
    {"Failed to flush the true-peak resampler.", "Не удалось завершить работу ресемплера истинного пика."},
    {"Loudness analysis failed.", "Измерение громкости не удалось."},
    {"No reliable loudness result could be derived.", "Не удалось получить надёжный результат громкости."},
    {"Decoding audio and measuring loudness", "Декодирование аудио и измерение громкости"}, {"None", "Нет"},
    {"ZUNO Mode", "Режим ZUNO"}, {"Video Window", "Окно видео"}, {"Tuning Fork", "Камертон"}, {"Matrix", "Матрица"},
    {"Theme", "Тема"}, {"The playlist object is invalid.", "Недопустимый объект плейлиста."},
    {"The current playlist name cannot be used as a managed folder name. Rename the playlist first.",
        "Текущее имя плейлиста нельзя использовать как имя управляемой папки. Сначала переименуйте плейлист."},
    {"The managed folder metadata file is invalid.", "Файл метаданных управляемой папки недействителен."},
    {"A managed folder with this name already exists and belongs to another playlist. Rename the playlist first.",
        "Управляемая папка с таким именем уже существует и принадлежит другому плейлисту. Сначала переименуйте "
        "плейлист."},
    {"The new playlist name cannot be used as a managed folder name.",
        "Новое имя плейлиста нельзя использовать как имя управляемой папки."},
    {"The destination managed folder already exists, so the playlist cannot be renamed.",
        "Целевая управляемая папка уже существует, поэтому плейлист нельзя переименовать."},
    {"Unable to create the temporary managed file copy.", "Не удалось создать временную копию управляемого файла."},
    {"An unexpected error occurred while copying the managed audio file.",
        "При копировании управляемого аудиофайла произошла непредвиденная ошибка."},
    {"The managed destination file already exists, so the copy was stopped to avoid overwriting an existing file.",
        "Целевой управляемый файл уже существует, поэтому копирование остановлено, чтобы не перезаписать существующий "
        "файл."},
    {"The managed folder is invalid and cannot be removed.",
        "Управляемая папка недействительна и не может быть удалена."},
    {"The managed folder belongs to a different playlist, so deletion was stopped.",
        "Управляемая папка принадлежит другому плейлисту, поэтому удаление остановлено."},
    {"The managed track origins file is invalid.", "Файл источников управляемых треков недействителен."},
    {"Choose media files and add them to the current playlist.",
        "Выбрать медиафайлы и добавить их в текущий плейлист."},
    {"Open the settings window.", "Открыть окно настроек."}, {"Check for Updates", "Проверить обновления"},
    {"Check whether a new version is available.", "Проверить, доступна ли новая версия."},
    {"Quit Morvane.", "Выйти из Morvane."}, {"Play / Pause", "Воспроизведение / пауза"},
    {"Toggle playback for the current track.", "Переключить воспроизведение текущего трека."},
    {"Previous Track", "Предыдущий трек"},
    {"Play the previous playable track.", "Воспроизвести предыдущий доступный трек."}, {"Next Track", "Следующий трек"},
    {"Play the next playable track.", "Воспроизвести следующий доступный трек."},
    {"Left Transport / Hold to Reverse", "Влево — назад / удерживать — перемотка назад"},
    {"Tap to jump backward by the configured seek amount; hold to preview backward at 3x and stop at the reached "
     "position when released.",
        "Нажатие переходит назад на заданное число секунд; удержание прослушивает назад на скорости 3x и "
        "останавливается в достигнутой точке при отпускании."},
    {"Right Transport / Hold to Forward", "Вправо — вперёд / удерживать — перемотка вперёд"},
    {"Tap to jump forward by the configured seek amount; hold to preview forward at 3x and stop at the reached "
     "position when released.",
        "Нажатие переходит вперёд на заданное число секунд; удержание прослушивает вперёд на скорости 3x и "
        "останавливается в достигнутой точке при отпускании."},
    {"Play / Stop Tuning Fork", "Включить / выключить камертон"},
    {"Play or stop the bundled tuning-fork reference tone.",
        "Включить или выключить встроенный эталонный тон камертона."},
    {"Cycle Playlist Playback Mode", "Сменить режим воспроизведения плейлиста"},
    {"Cycle the selected playlist playback mode.", "Переключать режимы воспроизведения выбранного плейлиста по кругу."},
    {"Mute / Unmute", "Выключить / включить звук"}, {"Toggle player mute.", "Включить или выключить звук плеера."},
    {"Lock / Unlock Gain", "Заблокировать / разблокировать усиление"},
    {"Toggle the gain lock.", "Включить или выключить блокировку усиления."},
    {"Cycle Interface Theme", "Сменить тему интерфейса"},
    {"Cycle system, light, dark, and custom appearance modes.",
        "Переключать системное, светлое, тёмное и пользовательское оформление по кругу."},
    {"Open Matrix Routing", "Открыть матричную маршрутизацию"},
    {"Open the audio matrix settings.", "Открыть настройки аудиоматрицы."},
    {"Show / Hide Video Window", "Показать / скрыть окно видео"},
    {"Show or hide the detached video window when the current media has video.",
        "Показать или скрыть отдельное окно видео, если в текущем файле есть видео."},
    {"Focus Search", "Перейти к поиску"},
    {"Move keyboard focus to the main-window search field.",
        "Переместить фокус клавиатуры в поле поиска главного окна."},
    {"Create a new saved playlist.", "Создать новый сохранённый плейлист."},
    {"Rename the selected playlist.", "Переименовать выбранный плейлист."},
    {"Delete the selected saved playlist.", "Удалить выбранный сохранённый плейлист."},
    {"Add files to the selected playlist.", "Добавить файлы в выбранный плейлист."},
    {"Reveal Selected Audio", "Показать выбранное аудио"},
    {"Reveal the selected audio in the file manager.", "Показать выбранное аудио в файловом менеджере."},
    {"Remove Selected Audio", "Убрать выбранное аудио"},
    {"Remove the selected audio from the current playlist.", "Убрать выбранное аудио из текущего плейлиста."},
    {"Play Selected Audio Next", "Воспроизвести выбранное аудио следующим"},
    {"Queue the selected audio as the next track.", "Поставить выбранное аудио следующим треком."},
    {"Analyze BPM for the selected audio.", "Определить BPM выбранного аудио."},
    {"Toggle Selected Audio Meter", "Переключить размер выбранного аудио"},
    {"Toggle 3/4 and 4/4 and re-analyze.", "Переключить 3/4 и 4/4 и проанализировать заново."},
    {"Analyze key for the selected audio.", "Определить тональность выбранного аудио."},
    {"Analyze Loudness", "Измерить громкость"},
    {"Analyze loudness for the selected audio.", "Измерить громкость выбранного аудио."},
    {"Failed to import appearance preset", "Не удалось импортировать пресет оформления"},
    {"Failed to import shortcut preset", "Не удалось импортировать пресет сочетаний клавиш"},
    {"Open or drop audio files to play", "Откройте или перетащите аудиофайлы для воспроизведения"},
    {"Some changes could not be saved before quitting", "Не удалось сохранить некоторые изменения перед выходом"},
    {"The file does not exist.", "Файл не существует."},
    {"The preset file could not be read.", "Не удалось прочитать файл пресета."}, {"Video", "Видео"},
    {"Play", "Воспроизвести"}, {"Pause", "Пауза"}, {"Volume", "Громкость"},
    {"Subtitle window is pinned on top. Click to unpin.",
        "Окно субтитров закреплено поверх других. Нажмите, чтобы открепить."},
    {"Keep the subtitle window always on top.", "Всегда показывать окно субтитров поверх других окон."},
    {"Unable to play this audio file.", "Не удаётся воспроизвести этот аудиофайл."},
    {"No playable audio file was found.", "Не найдено ни одного воспроизводимого аудиофайла."},
    {"No importable audio files were detected.", "Не обнаружено аудиофайлов для импорта."},
    {"Could not write %@.", "Не удалось записать %@."},
    {"The playlists could not be saved.", "Не удалось сохранить плейлисты."}, {"Audio Files", "Аудиофайлы"},
    {"%@ · Waveform %ld%%", "%@ · Волна %ld%%"}, {"High-risk BPM", "BPM с высоким риском"},
    {"Invalid BPM result payload.", "Недопустимый формат результата BPM."},
    {"Invalid file path for BPM analysis.", "Недопустимый путь к файлу для анализа BPM."},
    {"Not enough memory to analyze the audio.", "Недостаточно памяти для анализа аудио."},
    {"Rhythmic evidence too weak; likely non-musical content",
        "Ритмические признаки слишком слабые; вероятно, это не музыка"},
    {"Suspected tempo change near the end: the closing beats clearly disagree with the track's main tempo. Check the "
     "ending, or measure again without it.",
        "Подозревается смена темпа в конце: последние доли заметно расходятся с основным темпом трека. Проверьте "
        "окончание или измерьте повторно без него."},
    {"The 4-beat path did not form a reliable whole-track beat lattice.",
        "Путь на 4 доли не дал надёжной сетки долей для всего трека."},
    {"The audio is too short for BPM segment analysis.", "Аудио слишком короткое для посегментного анализа BPM."},
    {"Unable to parse BPM result.", "Не удалось разобрать результат BPM."},
    // The settings window's General and Shortcuts pages.
    {"- The remaining %lu items can be continued through the next run.",
        "- Остальные элементы (%lu) можно обработать при следующем запуске."},
    {"Choose a shortcut preset file.", "Выберите файл пресета сочетаний клавиш."},
    {"Current shortcuts were updated from the preset.", "Текущие сочетания клавиш обновлены по пресету."},
    {"Default", "По умолчанию"}, {"Export Current", "Экспортировать текущие"},
    {"Export Shortcut Preset", "Экспорт пресета сочетаний клавиш"},
    {"Export current shortcuts as a shareable preset file.",
        "Экспортирует текущие сочетания клавиш в файл пресета, которым можно поделиться."},
    {"Failed to export shortcut preset", "Не удалось экспортировать пресет сочетаний клавиш"},
    {"Failed to reset shortcut", "Не удалось сбросить сочетание клавиш"},
    {"Failed to restore default shortcuts", "Не удалось восстановить стандартные сочетания клавиш"},
    {"If your desktop still needs manual follow-up, click “%@”.",
        "Если рабочему столу ещё нужны ручные действия, нажмите «%@»."},
    {"Import Preset", "Импортировать пресет"}, {"Import Shortcut Preset", "Импорт пресета сочетаний клавиш"},
    {"Load Default", "Загрузить Default"}, {"Reset All", "Сбросить все"},
    {"Restore Default Shortcuts?", "Восстановить стандартные сочетания клавиш?"},
    {"Sets supported audio formats as the default opener. The change applies to your user only, no confirmation "
     "dialogs appear, and you can change it back in your desktop's default application settings.",
        "Назначает этот плеер приложением по умолчанию для поддерживаемых аудиоформатов. Изменение касается только "
        "вашего пользователя, окна подтверждения не появляются, и его можно отменить в настройках приложений по "
        "умолчанию вашего рабочего стола."},
    {"Shortcut Already Used", "Сочетание уже занято"},
    {"Shortcut preset exported", "Пресет сочетаний клавиш экспортирован"},
    {"Shortcut preset imported", "Пресет сочетаний клавиш импортирован"},
    {"Shortcut presets are stored in:", "Пресеты сочетаний клавиш хранятся в:"},
    {"Shortcut update failed", "Не удалось изменить сочетание клавиш"},
    {"Shortcuts fire only while Morvane is frontmost and either the main window or the video window is key. Click a "
     "shortcut field and press a new combination; press Delete to clear or Esc to cancel.",
        "Сочетания клавиш работают, только когда Morvane на переднем плане и активно главное окно или окно видео; "
        "глобальные сочетания в системе не регистрируются. Щёлкните поле сочетания и нажмите новую комбинацию; Delete "
        "очищает, Esc отменяет."},
    {"The shortcut could not be saved.", "Не удалось сохранить сочетание клавиш."},
    {"This changes the default opener for %lu supported audio types to %@. The change applies to your user only and no "
     "confirmation dialogs appear; you can still change them back later in your desktop's default application "
     "settings.",
        "Приложением по умолчанию для поддерживаемых аудиотипов (%1$lu) станет %2$@. Изменение касается только вашего "
        "пользователя, окна подтверждения не появляются; позже его можно отменить в настройках приложений по умолчанию "
        "вашего рабочего стола."},
    {"This restores all shortcuts to the Default preset.",
        "Все сочетания клавиш будут восстановлены из пресета Default."},
    {"Use Here", "Назначить здесь"},
    {"“%@” is already assigned to “%@”. Give it to “%@” and clear the previous command?",
        "«%1$@» уже назначено команде «%2$@». Назначить его команде «%3$@» и убрать у прежней?"},
    // The settings window's View page.
    {"Appearance preset exported", "Пресет оформления экспортирован"},
    {"Appearance preset imported", "Пресет оформления импортирован"}, {"Appearance preset:", "Пресет оформления:"},
    {"Appearance presets save the theme, custom-mode state, font color, window transparency, floating block "
     "transparency, accent color, background color, and floating block color together for import, export, and sharing. "
     "Imported presets are copied into the fixed preset library, which always keeps a Default preset that can also be "
     "applied directly from the button.",
        "Пресеты оформления сохраняют вместе тему, состояние пользовательского режима, цвет текста, прозрачность окна, "
        "прозрачность плавающих блоков, акцентный цвет, цвет фона и цвет плавающих блоков — для импорта, экспорта и "
        "обмена. Импортированные пресеты копируются в постоянную папку пресетов, где всегда есть пресет Default, "
        "который можно применить и кнопкой."},
    {"Background and floating block colors control the solid base color only in Custom mode; when transparency is "
     "above 0%, they also tint the frosted material. Non-custom modes automatically return to the built-in light / "
     "dark defaults.",
        "Цвета фона и плавающих блоков задают сплошной базовый цвет только в пользовательском режиме; при прозрачности "
        "выше 0% они также окрашивают матовое стекло. Остальные режимы автоматически возвращаются к встроенным светлым "
        "/ тёмным цветам."},
    {"Background color:", "Цвет фона:"}, {"Choose Toolbar Function", "Выбор функции панели инструментов"},
    {"Choose an appearance preset file.", "Выберите файл пресета оформления."},
    {"Click to choose the function for toolbar slot %lu",
        "Нажмите, чтобы выбрать функцию ячейки %lu панели инструментов"},
    {"Controls the shadow depth cast by floating blocks onto the three main panels. 50% is the default and snaps when "
     "the slider is nearby.",
        "Задаёт глубину тени, которую плавающие блоки отбрасывают на три главные панели. 50% — значение по умолчанию, "
        "рядом с ним ползунок примагничивается."},
    {"Custom", "Пользовательский"}, {"Dark Text", "Тёмный текст"},
    {"Export Appearance Preset", "Экспорт пресета оформления"},
    {"Export the current theme, transparency, and colors as a shareable preset file.",
        "Экспортирует текущие тему, прозрачность и цвета в файл пресета, которым можно поделиться."},
    {"Failed to export appearance preset", "Не удалось экспортировать пресет оформления"},
    {"Floating block color:", "Цвет плавающих блоков:"}, {"Font color:", "Цвет текста:"},
    {"Import Appearance Preset", "Импорт пресета оформления"}, {"Light Text", "Светлый текст"},
    {"Preset folder", "Папка пресетов"}, {"Restore Default", "Восстановить по умолчанию"},
    {"Restore default background color?", "Восстановить цвет фона по умолчанию?"},
    {"Restore default floating block color?", "Восстановить цвет плавающих блоков по умолчанию?"},
    {"Shadow size:", "Размер тени:"},
    {"Switches the main window between system, light, dark, or custom appearance. Background color, floating block "
     "color, and font color are editable and active only in Custom mode.",
        "Переключает оформление главного окна: системное, светлое, тёмное или пользовательское. Цвета фона, плавающих "
        "блоков и текста действуют и редактируются только в пользовательском режиме."},
    {"The current theme, transparency, and colors were updated from the preset.",
        "Текущие тема, прозрачность и цвета обновлены по пресету."},
    {"The preset file could not be written.", "Не удалось записать файл пресета."},
    {"This defines every slot in the main-window 2x5 toolbar. Each slot can be assigned independently to ZUNO Mode, "
     "Video Window, Tuning Fork, Matrix, Theme, Settings, or left empty. The configuration is persisted and is not "
     "reset by normal app updates.",
        "Здесь задаётся функция каждой ячейки панели инструментов 2x5 главного окна. Каждой ячейке можно назначить "
        "режим ZUNO, окно видео, камертон, матрицу, тему, настройки или оставить её пустой. Настройка сохраняется и не "
        "сбрасывается обычными обновлениями."},
    {"This will restore the background solid base color to the default value.",
        "Сплошной базовый цвет фона будет восстановлен по умолчанию."},
    {"This will restore the floating block solid base color to the default value.",
        "Сплошной базовый цвет плавающих блоков будет восстановлен по умолчанию."},
    {"Toolbar:", "Панель инструментов:"},
    {"Current: Sequential. Click to switch to Repeat One.",
        "Сейчас: по порядку. Нажмите, чтобы включить повтор одного трека."},
    {"Current: Repeat One. Click to switch to Shuffle.",
        "Сейчас: повтор одного трека. Нажмите, чтобы включить случайный порядок."},
    {"Current: Shuffle. Click to switch to Play Once.",
        "Сейчас: случайный порядок. Нажмите, чтобы включить однократное воспроизведение."},
    {"Current: Play Once. Click to switch to Sequential.",
        "Сейчас: однократное воспроизведение. Нажмите, чтобы включить воспроизведение по порядку."},
    {"Lock gain and restore 0 dB.", "Заблокировать усиление и вернуть 0 дБ."},
    {"Unlock gain adjustment.", "Разблокировать регулировку усиления."},
    {"The bundled tuning fork audio file could not be found.", "Встроенный аудиофайл камертона не найден."},
    {"Unable to play the bundled tuning fork audio.", "Не удаётся воспроизвести встроенный звук камертона."},
    {" (File Missing/Damaged)", " (файл отсутствует/повреждён)"}, {"Loudness metrics:", "Показатели громкости:"},
    {"Loudness analysis always computes the full result; this only controls which metrics the main-window Loudness "
     "button displays. By default it shows Integrated LUFS and True Peak.",
        "Анализ громкости всегда вычисляет полный результат; здесь выбирается лишь то, что показывает кнопка Loudness "
        "главного окна. По умолчанию — Integrated LUFS и True Peak."},
    {"Multichannel routing lock:", "Блокировка многоканальной маршрутизации:"},
    {"Locked by default. When the lock is closed, the player falls back to the exact safe output path used before "
     "multichannel routing was added. Layout and matrix editing are enabled only after you unlock it manually.",
        "По умолчанию заблокировано. Пока замок закрыт, плеер использует тот же безопасный путь вывода, что и до "
        "появления многоканальной маршрутизации. Раскладку и матрицу можно менять только после ручной разблокировки."},
    {"Current output device:", "Текущее устройство вывода:"}, {"Refresh Device", "Обновить устройство"},
    {"Layout preset:", "Пресет раскладки:"}, {"Order standard:", "Стандарт порядка:"},
    {"Restore Default Routing", "Восстановить маршрутизацию по умолчанию"},
    {"Rows are source-channel roles and columns are the actual channels of the current system output device. Click to "
     "route a source directly to one output; hold Alt / Ctrl / Shift to fan a source out to multiple outputs.",
        "Строки — роли каналов источника, столбцы — реальные каналы текущего системного устройства вывода. Щелчок "
        "направляет источник на один выход; с Alt / Ctrl / Shift источник добавляется к нескольким выходам."},
    {"Click to lock multichannel routing and restore the legacy safe output path.",
        "Нажмите, чтобы заблокировать многоканальную маршрутизацию и вернуть прежний безопасный путь вывода."},
    {"Click to unlock multichannel routing and allow layout and matrix edits.",
        "Нажмите, чтобы разблокировать многоканальную маршрутизацию и разрешить изменение раскладки и матрицы."},
    {"Unlocked. Layout and matrix routing can now be edited.",
        "Разблокировано. Теперь можно менять раскладку и матрицу маршрутизации."},
    {"Locked. The current playback path stays on the legacy safe output route.",
        "Заблокировано. Воспроизведение идёт по прежнему безопасному пути вывода."},
    {"%@ → Default L/R", "%@ → L/R по умолчанию"},
    {"Downmix mode: matrix columns use the %@ Dolby-ordered virtual channels, while physical playback writes only to "
     "the current device's default L / R. Patch the source order in the matrix first, then the player folds it down to "
     "stereo.",
        "Режим даунмикса: столбцы матрицы — виртуальные каналы %@ в порядке Dolby, а реальный вывод идёт только в L / "
        "R по умолчанию текущего устройства. Сначала исправьте порядок источника в матрице, затем плеер сведёт его в "
        "стерео."},
    {"Detected %lu output channels. Matrix columns prefer the device's own output names; only unnamed outputs fall "
     "back to Ch 1 / Ch 2 / .... The selected layout preset interprets known channel layouts and provides a safe "
     "fallback for ordinary mono/stereo sources; unknown multichannel sources keep their raw Ch 1 / Ch 2 / ... input "
     "rows.",
        "Обнаружено выходных каналов: %lu. Столбцы матрицы используют собственные имена выходов устройства; только "
        "безымянные выходы называются Ch 1 / Ch 2 / .... Выбранный пресет раскладки толкует известные раскладки и даёт "
        "безопасный запасной вариант для обычных моно/стерео источников; неизвестные многоканальные источники "
        "сохраняют исходные строки Ch 1 / Ch 2 / ...."},
    {"Unavailable", "Недоступно"},
    {"The current system output device could not be resolved, so the matrix keeps only the source-layout rows for now.",
        "Не удалось определить текущее системное устройство вывода, поэтому матрица пока показывает только строки "
        "раскладки источника."},
    {"Virtual Dolby Stereo Downmix", "Виртуальный стереодаунмикс Dolby"},
    {"Restore the default multichannel routing?", "Восстановить многоканальную маршрутизацию по умолчанию?"},
    {"This clears the saved custom matrix for %@ under the %@ preset and restores the default routing.",
        "Будет удалена сохранённая матрица для %@ в пресете %@ и восстановлена маршрутизация по умолчанию."},
    {"Current output device", "Текущее устройство вывода"},
    {"Current playback channels", "Текущие каналы воспроизведения"}, {"Null device", "Пустое устройство"},
    {"ITU-R | Broadcast / TV / Music", "ITU-R | Вещание / ТВ / Музыка"},
    {"SMPTE | IMF / MXF / Film Delivery", "SMPTE | IMF / MXF / Сдача фильмов"},
    {"SMPTE ST 2110-30 | IP / Live", "SMPTE ST 2110-30 | IP / Прямой эфир"},
    {"Dolby | Atmos / Film / Streaming", "Dolby | Atmos / Кино / Стриминг"},
    {"Audio Vivid | UHD Broadcast / Devices", "Audio Vivid | UHD-вещание / Устройства"},
    {"Dolby Downmix | Virtual Layout to Stereo", "Dolby Downmix | Виртуальная раскладка в стерео"},
    {"Authority: ITU-R. Common in broadcast, television, home multichannel monitoring, and music monitoring. The "
     "player's 9.1.x / .2 shorthand extends the ITU bed ordering for the extra roles.",
        "Разработчик: ITU-R. Распространён в вещании, телевидении, домашнем многоканальном и музыкальном мониторинге. "
        "Сокращения 9.1.x / .2 плеера продолжают порядок основы ITU для дополнительных ролей."},
    {"Authority: SMPTE. Common in IMF / MXF, digital cinema, and post-production delivery labeling. This is the "
     "screen-first order that keeps L / C / R ahead of surrounds and height channels.",
        "Разработчик: SMPTE. Распространён в IMF / MXF, цифровом кино и маркировке материалов постпродакшна. Это "
        "порядок «сначала экран»: L / C / R идут раньше каналов окружения и высоты."},
    {"Authority: SMPTE, following the ST 2110-30 multichannel grouping order. Common in broadcast Audio-over-IP and "
     "live infrastructure. For the layouts currently exposed here it matches the ITU / Dolby order, but it remains "
     "separate so the IMF-style SMPTE profile does not get conflated with the IP-broadcast SMPTE profile.",
        "Разработчик: SMPTE, порядок группировки каналов ST 2110-30. Распространён в вещательном Audio-over-IP и "
        "инфраструктуре прямого эфира. Для доступных здесь раскладок совпадает с порядком ITU / Dolby, но вынесен "
        "отдельно, чтобы не путать профиль SMPTE для IMF с профилем SMPTE для IP-вещания."},
    {"Authority: Dolby Laboratories. Common in Dolby Atmos / immersive IMF workflows for film and streaming post. For "
     "the layouts currently exposed here it matches the ITU ordering, but it stays as a separate profile so you can "
     "validate against Dolby documentation directly.",
        "Разработчик: Dolby Laboratories. Распространён в процессах Dolby Atmos / иммерсивного IMF для кино и "
        "стриминга. Для доступных здесь раскладок совпадает с порядком ITU, но остаётся отдельным профилем, чтобы "
        "сверяться с документацией Dolby напрямую."},
    {"Authority: UWA / Audio Vivid public specifications. The player treats it as a dedicated presentation profile: "
     "ordering follows the published Audio Vivid bed allocation logic, side surrounds render as Lss / Rss, and the "
     "back-height pair renders as Ltb / Rtb so it does not get conflated with Dolby / SMPTE abbreviations.",
        "Разработчик: открытые спецификации UWA / Audio Vivid. Плеер рассматривает их как отдельный профиль "
        "отображения: порядок следует опубликованной схеме Audio Vivid, боковые каналы окружения обозначаются Lss / "
        "Rss, а задняя пара высоты — Ltb / Rtb, чтобы не путать их с сокращениями Dolby / SMPTE."},
    {"Stereo Downmix mode turns the matrix columns into Dolby-ordered virtual channels for the selected layout. You "
     "can manually patch source channels into L / R / C / LFE / surround / height virtual positions first; the player "
     "then applies a fixed Dolby-style fold-down to the real device's default L / R outputs. LFE is not folded down by "
     "default so effects-only low frequency content does not pollute ordinary speakers or headphones.",
        "В режиме стереодаунмикса столбцы матрицы становятся виртуальными каналами выбранной раскладки в порядке "
        "Dolby. Сначала вручную назначьте каналы источника на виртуальные позиции L / R / C / LFE / окружение / "
        "высота; затем плеер сводит их фиксированным способом в стиле Dolby на L / R по умолчанию реального "
        "устройства. LFE по умолчанию не подмешивается, чтобы низкочастотные эффекты не засоряли обычные колонки или "
        "наушники."},
    {"Disabled by default. When enabled, RuvuVAR files with multi-track iXML metadata split automatically. Files with "
     "explicit channel-role layouts such as 2.1 / 5.1 / 7.1.4 / 9.1.6 are excluded and stay as one file by default; "
     "you can still split them manually from the context menu. When disabled, the app asks each time.",
        "По умолчанию выключено. Если включено, файлы RuvuVAR с многодорожечными метаданными iXML разделяются "
        "автоматически. Файлы с явными раскладками ролей каналов, например 2.1 / 5.1 / 7.1.4 / 9.1.6, исключаются и по "
        "умолчанию остаются одним файлом; их можно разделить вручную через контекстное меню. Если выключено, "
        "приложение спрашивает каждый раз."},
    {"Current track artwork", "Обложка текущего трека"}, {"Previous", "Предыдущий"},
    {"Play or Pause", "Воспроизведение или пауза"}, {"Next", "Следующий"},
    {"Switch playlist playback mode", "Переключить режим воспроизведения плейлиста"},
    {"Split Channels", "Разделить каналы"}, {"Collapse Channel Split", "Объединить разделённые каналы"},
    {"This file does not currently support channel split management.",
        "Этот файл сейчас не поддерживает управление разделением каналов."},
    {"Unable to split this RuvuVAR.", "Не удалось разделить этот RuvuVAR."},
    {"Adding audio files... %ld/%ld", "Добавление аудиофайлов… %ld/%ld"},
    {"Please select a saved playlist first.", "Сначала выберите сохранённый плейлист."},
    {"Failed to convert the playlist into managed mode.", "Не удалось перевести плейлист в управляемый режим."},
    {"Start Managing", "Начать управление"}, {"Disable and Delete Copies", "Отключить и удалить копии"},
    {"Keep Current State", "Оставить как есть"},
    {"The player will delete the managed folder copies for this playlist and then fall back to the original file "
     "paths. If an original file is missing, the affected row will immediately show as missing.",
        "Плеер удалит копии этого плейлиста в управляемой папке и вернётся к исходным путям файлов. Если исходного "
        "файла нет, соответствующая строка сразу будет показана как отсутствующая."},
    {"Deleting managed audio files...", "Удаление управляемых аудиофайлов…"},
    {"Copying into the managed library...", "Копирование в управляемую медиатеку…"},
    {"Reading audio metadata...", "Чтение сведений об аудио…"},
    {"Failed to import into the managed library.", "Не удалось импортировать в управляемую медиатеку."},
    {"Failed to copy the tracks into the managed playlist.", "Не удалось скопировать треки в управляемый плейлист."},
    {"Failed to disable managed mode.", "Не удалось отключить управляемый режим."},
    {"Managed library sync failed.", "Не удалось синхронизировать управляемую медиатеку."},
    {"These files exist only in the managed folder and will be kept:",
        "Эти файлы есть только в управляемой папке и будут сохранены:"},
    {"and %ld more", "и ещё %ld"},
    {"The managed folder %@ was kept because it holds files that exist only there.",
        "Управляемая папка %@ сохранена: в ней есть файлы, которых больше нигде нет."},
    {"The managed folder's record of track origins could not be written: %@",
        "Не удалось записать сведения о происхождении треков в управляемой папке: %@"},
    {"BPM analysis failed.", "Не удалось проанализировать BPM."},
    {"Re-analyzing with a manual meter override.", "Повторный анализ с размером, заданным вручную."},
    {"Restoring auto meter and re-analyzing (%@).", "Возврат к автоматическому размеру и повторный анализ (%@)."},
    {"Restoring auto meter and re-analyzing.", "Возврат к автоматическому размеру и повторный анализ."},
    {"Analyze BPM for the selected track", "Анализировать BPM выбранного трека"},
    {"Analyze BPM for selected track", "Анализ BPM выбранного трека"},
    {"BPM analysis is already running. Wait for the current task to finish.",
        "Анализ BPM уже выполняется. Дождитесь его завершения."},
    {"BPM analysis in progress", "Идёт анализ BPM"},
    {"Select a playable track first, then analyze BPM.",
        "Сначала выберите воспроизводимый трек, затем анализируйте BPM."},
    {"Select a track before analyzing BPM", "Выберите трек перед анализом BPM"},
    {"Analyze key for selected track", "Анализ тональности выбранного трека"},
    {"Analyze key for the selected track", "Анализировать тональность выбранного трека"},
    {"Select a track before analyzing key", "Выберите трек перед анализом тональности"},
    {"Select a playable track first, then analyze key.",
        "Сначала выберите воспроизводимый трек, затем анализируйте тональность."},
    {"Analyze loudness for selected track", "Измерение громкости выбранного трека"},
    {"Select a track before analyzing loudness", "Выберите трек перед измерением громкости"},
    {"Select a playable track first, then analyze loudness.",
        "Сначала выберите воспроизводимый трек, затем измерьте громкость."},
    {"Auto meter is active. Click to switch to %@ and re-analyze.",
        "Активен автоматический размер. Нажмите, чтобы переключиться на %@ и повторить анализ."},
    {"Auto meter is active. Click to switch meter and re-analyze.",
        "Активен автоматический размер. Нажмите, чтобы сменить размер и повторить анализ."},
    {"Manual meter is active. Click to restore auto meter and re-analyze.",
        "Активен ручной размер. Нажмите, чтобы вернуть автоматический размер и повторить анализ."},
    {"%@ %ld%%", "%@ %ld%%"}, {"Clear Measurement Result", "Удалить результат измерения"},
    {"Clear All Measurement Results", "Удалить все результаты измерений"},
    {"Remove Subtitle Association", "Удалить привязку субтитров"},
    {"Re-analyze Loudness", "Повторно измерить громкость"}, {"Analyzing Loudness…", "Измерение громкости…"},
    {"Click the waveform to seek; drag with the left mouse button to preview the target time and seek on release.",
        "Щёлкните по волновой форме, чтобы перейти; перетаскивайте левой кнопкой, чтобы предварительно выбрать позицию "
        "и перейти при отпускании."},
    {"Toggle Mute", "Включить или выключить звук"},
    {"The playlist for this track is no longer available.", "Плейлист этого трека больше не существует."},
    {"This track is no longer available at its saved playlist location.",
        "Этого трека больше нет на сохранённом месте в плейлисте."},
    {"Toggle gain lock", "Включить или снять блокировку усиления"},
    {"Double-click the current time and enter h:m:s to seek.",
        "Дважды щёлкните текущее время и введите ч:м:с, чтобы перейти."},
    "Щёлкните по волновой форме для перехода; перетаскивайте левой кнопкой мыши, чтобы предварительно прослушать "
    "позицию, и отпустите для перехода."},
};

} // namespace

std::span<const MVCatalogEntry> MVRussianCatalogEntries()
{
    return kEntries;
}
