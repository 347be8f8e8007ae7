// German interface texts, keyed by the English text of each pair.
// A translation keeps the format directives of its key; "%n$" reorders the arguments.
#include "foundation/catalogs/MVCatalogTables.h"

namespace {

constexpr MVCatalogEntry kEntries[] = {{"Settings", "Einstellungen"}, {"About %@", "Über %@"},
    {"Settings…", "Einstellungen …"}, {"Quit %@", "%@ beenden"}, {"File", "Datei"}, {"Open…", "Öffnen …"},
    {"%@ has been downloaded and verified.\nShow it in the file manager?",
        "%@ wurde geladen und geprüft.\nIm Dateimanager anzeigen?"},
    {"A managed-library task is already running. Please wait.",
        "Eine Aufgabe der verwalteten Bibliothek läuft bereits. Bitte warten."},
    {"Are you sure you want to delete \"%@\"? This action cannot be undone.",
        "„%@“ wirklich löschen? Dies kann nicht rückgängig gemacht werden."},
    {"Are you sure you want to delete the selected %lu playlists? This action cannot be undone.",
        "Die %lu ausgewählten Playlists wirklich löschen? Dies kann nicht rückgängig gemacht werden."},
    {"Bring All to Front", "Alle nach vorne bringen"}, {"Build %@\n", "Build %@\n"},
    {"Check for Updates…", "Nach Updates suchen …"}, {"Close Window", "Fenster schließen"},
    {"Convert to Managed Library", "In verwaltete Bibliothek umwandeln"}, {"Copy", "Kopieren"},
    {"Current build is newer than the published release", "Diese Version ist neuer als die veröffentlichte"},
    {"Current version %@\n", "Aktuelle Version %@\n"},
    {"Current version %@; latest server version %@.", "Aktuelle Version %@; neueste Version auf dem Server %@."},
    {"Current version %@; the latest server version is %@.",
        "Aktuelle Version %@; die neueste Version auf dem Server ist %@."},
    {"Current: Play Once", "Aktuell: Einmal abspielen"}, {"Current: Repeat One", "Aktuell: Einen wiederholen"},
    {"Current: Sequential", "Aktuell: Der Reihe nach"}, {"Current: Shuffle", "Aktuell: Zufällig"},
    {"Cut", "Ausschneiden"}, {"Download and Open", "Laden und öffnen"}, {"Edit", "Bearbeiten"},
    {"Enter a new playlist name", "Neuen Namen der Playlist eingeben"},
    {"Enter a playlist name", "Namen der Playlist eingeben"},
    {"Example: Favorites / Running / Night", "Beispiel: Favoriten / Laufen / Nacht"},
    {"Failed to download the update", "Das Update konnte nicht geladen werden"},
    {"Failed to rename the managed playlist folder.",
        "Der Ordner der verwalteten Playlist konnte nicht umbenannt werden."},
    {"File size: %@\n", "Dateigröße: %@\n"}, {"Find", "Suchen"}, {"Hide Video Window", "Videofenster ausblenden"},
    {"Latest version %@\n", "Neueste Version %@\n"}, {"Lock Gain", "Verstärkung sperren"}, {"Mute", "Stumm"},
    {"No additional release notes were provided.", "Es gibt keine weiteren Versionshinweise."}, {"Paste", "Einfügen"},
    {"Play Tuning Fork", "Stimmgabel abspielen"}, {"Playback", "Wiedergabe"},
    {"Playlist name cannot be empty.", "Der Name der Playlist darf nicht leer sein."},
    {"Please select a track first.", "Bitte zuerst einen Titel auswählen."}, {"Redo", "Wiederholen"},
    {"Remove \"%@\" from \"%@\"?", "„%@“ aus „%@“ entfernen?"},
    {"Remove the selected %lu tracks from \"%@\"?", "Die %lu ausgewählten Titel aus „%@“ entfernen?"},
    {"Select All", "Alles auswählen"}, {"Show Video Window", "Videofenster einblenden"},
    {"Show in File Manager", "Im Dateimanager zeigen"}, {"Stop Tuning Fork", "Stimmgabel stoppen"},
    {"System version does not meet the update requirement",
        "Die Systemversion erfüllt die Anforderungen des Updates nicht"},
    {"The Temporary playlist cannot be deleted. Please select a saved playlist first.",
        "Die temporäre Playlist kann nicht gelöscht werden. Bitte zuerst eine gespeicherte Playlist auswählen."},
    {"The Temporary playlist cannot be renamed. Please select a saved playlist first.",
        "Die temporäre Playlist kann nicht umbenannt werden. Bitte zuerst eine gespeicherte Playlist auswählen."},
    {"The update operation failed.", "Der Update-Vorgang ist fehlgeschlagen."},
    {"The update server could not be reached right now. Please try again later.",
        "Der Update-Server ist gerade nicht erreichbar. Bitte später erneut versuchen."},
    {"This system is too old to install the update.", "Dieses System ist zu alt, um das Update zu installieren."},
    {"This track is currently unavailable for playback.", "Dieser Titel kann gerade nicht abgespielt werden."},
    {"Unable to fetch update information", "Update-Informationen können nicht abgerufen werden"},
    {"Unable to locate this audio file.", "Diese Audiodatei wurde nicht gefunden."}, {"Undo", "Widerrufen"},
    {"Unknown", "Unbekannt"}, {"Unlock Gain", "Verstärkung entsperren"}, {"Unmute", "Ton an"},
    {"Update available", "Update verfügbar"}, {"Update package is ready", "Das Update-Paket ist bereit"},
    {"Update package verification failed", "Prüfung des Update-Pakets fehlgeschlagen"}, {"Window", "Fenster"},
    {"You're up to date", "Alles ist aktuell"}, {"General", "Allgemein"}, {"View", "Darstellung"}, {"Audio", "Audio"},
    {"Shortcuts", "Tastenkürzel"}, {"Launch, language, storage", "Start, Sprache, Speicherorte"},
    {"Theme, waveform, columns", "Design, Wellenform, Spalten"},
    {"Import, decode, output", "Import, Dekodierung, Ausgabe"},
    {"Shortcuts and system control", "Tastenkürzel und Systemsteuerung"},
    {"Open Application Support", "Application Support öffnen"}, {"Open Cache Folder", "Cache-Ordner öffnen"},
    {"Open Managed Playlists Folder", "Ordner für verwaltete Playlists öffnen"},
    {"Default launch volume:", "Standardlautstärke beim Start:"},
    {"Remember volume on quit", "Lautstärke beim Beenden merken"}, {"Rewind seconds:", "Sekunden zurück:"},
    {"Forward seconds:", "Sekunden vor:"}, {"Click to play:", "Wiedergabe per Klick:"},
    {"Double-click play", "Wiedergabe per Doppelklick"}, {"Single-click play", "Wiedergabe per Einfachklick"},
    {"Controls the jump amount for the bottom rewind and forward buttons, and updates their icons immediately.",
        "Legt die Sprungweite der unteren Zurück- und Vorspultasten fest und aktualisiert ihre Symbole sofort."},
    {"Controls the jump amount for the bottom transport buttons and updates their icons immediately.",
        "Legt die Sprungweite der unteren Transporttasten fest und aktualisiert ihre Symbole sofort."},
    {"Controls whether tracks start on single click or double click in the track list and search results.",
        "Legt fest, ob Titel in der Titelliste und in den Suchergebnissen per Einfach- oder Doppelklick starten."},
    {"Interface language:", "Sprache der Oberfläche:"},
    {"Use this player for all supported audio files", "Diesen Player für alle unterstützten Audiodateien verwenden"},
    {"Use this player for all supported audio files?", "Diesen Player für alle unterstützten Audiodateien verwenden?"},
    {"Registers every audio format that this player genuinely supports as the system default opener. Because of "
     "Apple's system requirements, macOS may show multiple confirmation dialogs in a row. This is normal, and you can "
     "still change them back later in Finder.",
        "Registriert jedes Audioformat, das dieser Player tatsächlich unterstützt, als Standardprogramm des Systems. "
        "Das System kann mehrere Bestätigungsdialoge nacheinander anzeigen. Das ist normal, und du kannst die "
        "Zuordnungen später in der Dateiverwaltung wieder ändern."},
    {"Sets supported audio formats as the default opener. macOS may show multiple confirmation dialogs, and you can "
     "still change them back in Finder.",
        "Legt den Player als Standardprogramm für unterstützte Audioformate fest. Das System kann mehrere "
        "Bestätigungsdialoge anzeigen, und du kannst die Zuordnungen in der Dateiverwaltung wieder ändern."},
    {"Applying default associations...", "Standardzuordnungen werden angewendet ..."},
    {"This changes the system-wide default opener for %lu supported audio types to %@. Because of Apple's system "
     "requirements, macOS may show multiple confirmation dialogs in a row. This is normal and not a problem with the "
     "app, and you can still change them back later in Finder.",
        "Damit wird das systemweite Standardprogramm für %lu unterstützte Audiotypen auf %@ geändert. Das System kann "
        "mehrere Bestätigungsdialoge nacheinander anzeigen. Das ist normal und kein Fehler der App, und du kannst die "
        "Zuordnungen später in der Dateiverwaltung wieder ändern."},
    {"Playlist storage", "Speicherort der Playlists"}, {"Cache folder", "Cache-Ordner"},
    {"Managed playlists folder", "Ordner für verwaltete Playlists"},
    {"Playlists that use managed-library mode store their local audio copies here, and the playlist stays synchronized "
     "with this folder.",
        "Playlists im Modus „Verwaltete Mediathek“ legen ihre lokalen Audiokopien hier ab und bleiben mit diesem "
        "Ordner synchronisiert."},
    {"Temporary playlists are not written to disk and start empty on each launch.",
        "Temporäre Playlists werden nicht auf die Festplatte geschrieben und beginnen bei jedem Start leer."},
    {"Managed playlists store their local audio copies here and stay synchronized.",
        "Verwaltete Playlists legen ihre lokalen Audiokopien hier ab und bleiben synchronisiert."},
    {"Temporary playlists are not saved and reset on launch.",
        "Temporäre Playlists werden nicht gespeichert und beim Start zurückgesetzt."},
    {"Theme:", "Design:"}, {"Follow System", "Wie System"}, {"Light", "Hell"}, {"Dark", "Dunkel"},
    {"Window transparency:", "Fenstertransparenz:"},
    {"Floating block transparency:", "Transparenz schwebender Blöcke:"},
    {"Restore last window layout on launch", "Letztes Fensterlayout beim Start wiederherstellen"},
    {"Save current as default", "Aktuelles als Standard sichern"},
    {"Restore system default size", "Systemstandardgröße wiederherstellen"},
    {"Window size and the center divider are saved together. When enabled, launch restores the last layout; otherwise "
     "it uses your saved default or the system default.",
        "Fenstergröße und mittlere Trennlinie werden zusammen gesichert. Wenn aktiviert, stellt der Start das letzte "
        "Layout wieder her, andernfalls wird dein gesicherter Standard oder der Systemstandard verwendet."},
    {"Saving the default also stores the divider position. Restoring the system default clears that custom value.",
        "Beim Sichern des Standards wird auch die Position der Trennlinie gespeichert. Das Wiederherstellen des "
        "Systemstandards löscht diesen eigenen Wert."},
    {"Accent color:", "Akzentfarbe:"}, {"Reset Default", "Auf Standard zurücksetzen"},
    {"Track column contents:", "Inhalt der Titelspalten:"}, {"Restore Defaults", "Standards wiederherstellen"},
    {"Switches the main window between system, light, and dark appearance.",
        "Schaltet das Hauptfenster zwischen System-, hellem und dunklem Erscheinungsbild um."},
    {"Affects only the three main panels. 100% keeps the glass look; 0% turns them solid.",
        "Wirkt nur auf die drei Hauptbereiche. 100 % behält den Glaslook, 0 % macht sie deckend."},
    {"Affects only floating blocks such as headers and transport panels. 100% gives the strongest glass look; 0% makes "
     "them solid.",
        "Wirkt nur auf schwebende Blöcke wie Kopfzeilen und Transportleisten. 100 % ergibt den stärksten Glaslook, 0 % "
        "macht sie deckend."},
    {"Sets the global accent color without changing the neutral white/gray palette.",
        "Legt die globale Akzentfarbe fest, ohne die neutrale Weiß-/Grau-Palette zu ändern."},
    {"Title stays fixed on the far left, and Artist is the default first adjustable column. This area controls "
     "visibility, order, and divider sizes, and Restore Defaults resets them together.",
        "Der Titel bleibt ganz links fixiert, und Künstler ist standardmäßig die erste anpassbare Spalte. Hier "
        "steuerst du Sichtbarkeit, Reihenfolge und Trennliniengrößen; „Standards wiederherstellen“ setzt alles "
        "gemeinsam zurück."},
    {"Restore default accent color?", "Standard-Akzentfarbe wiederherstellen?"},
    {"This will restore the current accent color to the default value.",
        "Dadurch wird die aktuelle Akzentfarbe auf den Standardwert zurückgesetzt."},
    {"Restore track columns to defaults?", "Titelspalten auf Standard zurücksetzen?"},
    {"This restores both the visible track columns and the saved divider positions / sizes back to their defaults.",
        "Dadurch werden sowohl die sichtbaren Titelspalten als auch die gesicherten Positionen und Größen der "
        "Trennlinien auf ihre Standardwerte zurückgesetzt."},
    {"Artist", "Künstler"}, {"Notes", "Notizen"}, {"Tag Tempo", "Tag-Tempo"}, {"Playlists", "Playlists"},
    {"Search", "Suchen"}, {"Search all playlists", "Alle Playlists durchsuchen"},
    {"No matching tracks", "Keine passenden Titel"}, {"Playlist Actions", "Playlist-Aktionen"},
    {"Open Managed Playlist Folder", "Ordner der verwalteten Playlist öffnen"}, {"Track Actions", "Titelaktionen"},
    {"New Playlist", "Neue Playlist"}, {"Add Audio to Playlist", "Audio zur Playlist hinzufügen"},
    {"Switch appearance mode", "Erscheinungsbild wechseln"}, {"Waveform channels:", "Wellenformkanäle:"},
    {"Mono waveform", "Mono-Wellenform"}, {"Stereo waveform", "Stereo-Wellenform"},
    {"Auto Detect", "Automatisch erkennen"},
    {"Mono shows one merged waveform; stereo splits top and bottom; Auto follows the file’s channel count.",
        "Mono zeigt eine zusammengeführte Wellenform, Stereo teilt sie in oben und unten, Automatisch richtet sich "
        "nach der Kanalzahl der Datei."},
    {"Automatically split RuvuVAR by default", "RuvuVAR standardmäßig automatisch aufteilen"},
    {"Disabled by default. When enabled, RuvuVAR files with multi-track iXML metadata split automatically; when "
     "disabled, the app asks each time.",
        "Standardmäßig deaktiviert. Wenn aktiviert, werden RuvuVAR-Dateien mit Mehrspur-iXML-Metadaten automatisch "
        "aufgeteilt; wenn deaktiviert, fragt die App jedes Mal nach."},
    {"Sample rate:", "Abtastrate:"}, {"Bitrate:", "Bitrate:"}, {"PCM encoding", "PCM-Kodierung"},
    {"32-bit float", "32-Bit-Gleitkomma"}, {"64-bit float", "64-Bit-Gleitkomma"},
    {"128-bit float", "128-Bit-Gleitkomma"}, {"Takes effect after restart.", "Wird nach einem Neustart wirksam."},
    {"Playback and scrub preview are managed separately so they do not fight over state.",
        "Wiedergabe und Scrub-Vorschau werden getrennt verwaltet, damit sie sich nicht gegenseitig stören."},
    {"Open File", "Datei öffnen"}, {"Open Settings", "Einstellungen öffnen"},
    {"Current: Light mode. Click to switch to Dark mode.",
        "Aktuell: Heller Modus. Klicken, um zum dunklen Modus zu wechseln."},
    {"Current: Dark mode. Click to switch to Custom mode.",
        "Aktuell: Dunkler Modus. Klicken, um zum benutzerdefinierten Modus zu wechseln."},
    {"Current: Custom mode. Click to switch to Follow System.",
        "Aktuell: Benutzerdefinierter Modus. Klicken, um dem System zu folgen."},
    {"Current: Follow System. Click to switch to Light mode.",
        "Aktuell: Wie System. Klicken, um zum hellen Modus zu wechseln."},
    {"Stop tuning fork reference tone", "Stimmgabel-Referenzton stoppen"},
    {"Play tuning fork reference tone", "Stimmgabel-Referenzton abspielen"},
    {"Disable ZUNO Mode particle effects", "ZUNO-Modus-Partikeleffekte ausschalten"},
    {"Enable ZUNO Mode particle effects", "ZUNO-Modus-Partikeleffekte einschalten"},
    {"No video window is available for the current media", "Für das aktuelle Medium gibt es kein Videofenster"},
    {"Hide video window", "Videofenster ausblenden"}, {"Show video window", "Videofenster einblenden"},
    {"The tuning fork reference tone could not be found.", "Der Stimmgabel-Referenzton wurde nicht gefunden."},
    {"Select or play a track before importing a subtitle file.",
        "Wähle oder spiele einen Titel, bevor du eine Untertiteldatei importierst."},
    {"Failed to import subtitle file.", "Die Untertiteldatei konnte nicht importiert werden."},
    {"Subtitle file path is invalid.", "Der Pfad der Untertiteldatei ist ungültig."}, {"Quit App", "App beenden"},
    {"Title", "Titel"}, {"Format", "Format"}, {"Encoding", "Kodierung"}, {"Sample Rate", "Abtastrate"},
    {"Bit Depth / Bitrate", "Bittiefe / Bitrate"}, {"Channels", "Kanäle"}, {"Time", "Dauer"}, {"Timecode", "Timecode"},
    {"SMPTE Frame Rate", "SMPTE-Bildrate"}, {"Tags", "Tags"}, {"Recorder", "Recorder"}, {"Move Up", "Nach oben"},
    {"Move Down", "Nach unten"}, {"Unknown Audio", "Unbekanntes Audio"}, {"Temporary", "Temporär"},
    {"Temporary Playlist", "Temporäre Playlist"}, {"Ready.", "Bereit."},
    {"Playlist \"%@\" has %lu tracks.", "Playlist „%@“ enthält %lu Titel."},
    {"BPM not analyzed", "BPM nicht analysiert"}, {"Analyze BPM", "BPM analysieren"},
    {"Re-analyze BPM", "BPM erneut analysieren"}, {"Analyzing BPM…", "BPM wird analysiert …"},
    {"Analyze Key", "Tonart analysieren"}, {"Re-analyze Key", "Tonart erneut analysieren"},
    {"Analyzing Key…", "Tonart wird analysiert …"}, {"Key analysis failed.", "Tonartanalyse fehlgeschlagen."},
    {"Rename Playlist", "Playlist umbenennen"}, {"Disable Managed Library", "Verwaltete Mediathek deaktivieren"},
    {"Convert Playlist to Managed Library", "Playlist in verwaltete Mediathek umwandeln"},
    {"Delete Playlist", "Playlist löschen"}, {"Reveal in Finder", "In der Dateiverwaltung zeigen"},
    {"Remove from Playlist", "Aus Playlist entfernen"}, {"Play Next", "Als Nächstes abspielen"},
    {"Show Playlist", "Playlist anzeigen"}, {"Loaded and ready to play.", "Geladen und bereit zur Wiedergabe."},
    {"Playing.", "Wiedergabe läuft."}, {"Paused.", "Pausiert."}, {"Stopped.", "Gestoppt."},
    {"Back %ld Seconds", "%ld Sekunden zurück"}, {"Forward %ld Seconds", "%ld Sekunden vor"},
    {"Seeked.", "Position geändert."}, {"Seek failed.", "Positionswechsel fehlgeschlagen."},
    {"Seeked and resumed playback.", "Position geändert und Wiedergabe fortgesetzt."},
    {"Playback finished.", "Wiedergabe beendet."},
    {"The audio output was lost.", "Die Audioausgabe ist verloren gegangen."},
    {"RuvuVAR multi-channel audio detected", "RuvuVAR-Mehrkanalaudio erkannt"},
    {"%@ contains %ld channels. Do you want to split it into separately playable tracks inside the player?",
        "%@ enthält %ld Kanäle. Möchtest du die Datei im Player in einzeln abspielbare Titel aufteilen?"},
    {"Split Tracks", "Titel aufteilen"}, {"Open As Is", "Unverändert öffnen"},
    {"Preparing managed audio files...", "Verwaltete Audiodateien werden vorbereitet ..."},
    {"Copying managed audio files... %ld%%", "Verwaltete Audiodateien werden kopiert ... %ld %%"},
    {"BPM analysis", "BPM-Analyse"}, {"No reliable BPM found", "Kein verlässliches BPM gefunden"},
    {"Restore the system default window size?", "Systemstandardgröße des Fensters wiederherstellen?"},
    {"Restore", "Wiederherstellen"}, {"Cancel", "Abbrechen"}, {"Confirm", "Bestätigen"}, {"OK", "OK"},
    {"Action Failed", "Aktion fehlgeschlagen"}, {"Failure details:", "Fehlerdetails:"},
    {"The system did not provide more detail.", "Das System hat keine weiteren Details geliefert."},
    {"Default handlers updated", "Standardprogramme aktualisiert"},
    {"Default handlers partially updated", "Standardprogramme teilweise aktualisiert"},
    {"Default handlers were not updated", "Standardprogramme wurden nicht aktualisiert"},
    {"Adjusts only the three main frosted panels in the main window without fading the text, buttons, or playback "
     "controls inside them. 100% keeps the current glass look; 0% turns them into fully opaque solid panels.",
        "Wirkt nur auf die drei mattierten Hauptbereiche des Hauptfensters, ohne Text, Tasten oder Wiedergabesteuerung "
        "darin zu verblassen. 100 % behält den aktuellen Glaslook, 0 % macht sie zu vollständig deckenden Flächen."},
    {"Separately controls the material transparency of floating blocks such as the playlist header, track header, "
     "transport block, playback mode block, volume block, and artwork block. 100% is the current maximum glass look; "
     "0% turns them fully solid.",
        "Steuert getrennt die Materialtransparenz schwebender Blöcke wie Playlist-Kopf, Titel-Kopf, Transportblock, "
        "Wiedergabemodus-Block, Lautstärkeblock und Cover-Block. 100 % ist der aktuell stärkste Glaslook, 0 % macht "
        "sie vollständig deckend."},
    {"Window size and the divider between playlists and tracks are saved together. When enabled, launch restores the "
     "last layout. When disabled, launch uses your saved default size, or the built-in system default if you have not "
     "saved one yet.",
        "Die Fenstergröße und die Trennlinie zwischen Playlists und Titeln werden zusammen gesichert. Wenn aktiviert, "
        "stellt der Start das letzte Layout wieder her. Wenn deaktiviert, verwendet der Start deine gesicherte "
        "Standardgröße oder, falls du noch keine gesichert hast, den eingebauten Systemstandard."},
    {"Saving the current default also stores the divider position. Restoring the system default clears that custom "
     "default and immediately resets the current window.",
        "Beim Sichern des aktuellen Standards wird auch die Position der Trennlinie gespeichert. Das Wiederherstellen "
        "des Systemstandards löscht diesen eigenen Standard und setzt das aktuelle Fenster sofort zurück."},
    {"Title always stays visible and stays at the far left. Artist is the default leftmost adjustable column. You can "
     "choose whether Format, Encoding, Sample Rate, Bit Depth / Bitrate, Channels, Time, Timecode, SMPTE Frame Rate, "
     "Tags, and Recorder are shown, and you can reorder those columns. Restore Defaults resets visibility, order, and "
     "divider positions / sizes together.",
        "Der Titel ist immer sichtbar und bleibt ganz links. Künstler ist standardmäßig die linke anpassbare Spalte. "
        "Du kannst wählen, ob Format, Kodierung, Abtastrate, Bittiefe / Bitrate, Kanäle, Dauer, Timecode, "
        "SMPTE-Bildrate, Tags und Recorder angezeigt werden, und diese Spalten neu anordnen. „Standards "
        "wiederherstellen“ setzt Sichtbarkeit, Reihenfolge sowie Positionen und Größen der Trennlinien gemeinsam "
        "zurück."},
    {"Mono mode shows one merged waveform; stereo mode places the left channel on top and the right channel below; "
     "Auto Detect switches according to the audio file’s actual channel count.",
        "Der Mono-Modus zeigt eine zusammengeführte Wellenform, der Stereo-Modus zeigt den linken Kanal oben und den "
        "rechten unten, und „Automatisch erkennen“ richtet sich nach der tatsächlichen Kanalzahl der Audiodatei."},
    {"Disabled by default for new installs. When enabled, every imported/opened RuvuVAR that carries multi-track iXML "
     "metadata is split into separately playable channels automatically; when disabled, the app keeps asking each "
     "time.",
        "Bei Neuinstallationen standardmäßig deaktiviert. Wenn aktiviert, wird jede importierte oder geöffnete "
        "RuvuVAR-Datei mit Mehrspur-iXML-Metadaten automatisch in einzeln abspielbare Kanäle aufgeteilt; wenn "
        "deaktiviert, fragt die App weiterhin jedes Mal nach."},
    {"The player will first copy every track already in this playlist into the managed library folder. After that, any "
     "audio you drag into, import into, or copy into this playlist will also be copied there automatically. This "
     "playlist will play the internal copies first and stay synchronized with its folder.",
        "Der Player kopiert zuerst alle Titel dieser Playlist in den Ordner der verwalteten Mediathek. Danach wird "
        "auch jedes Audio, das du in diese Playlist ziehst, importierst oder kopierst, automatisch dorthin kopiert. "
        "Diese Playlist spielt bevorzugt die internen Kopien ab und bleibt mit ihrem Ordner synchronisiert."},
    {"The selected playlist does not have a managed folder to open.",
        "Die ausgewählte Playlist hat keinen verwalteten Ordner, der geöffnet werden kann."},
    {"The managed folder for this playlist does not currently exist.",
        "Der verwaltete Ordner dieser Playlist existiert derzeit nicht."},
    {"The current audio pipeline keeps decoding and output separated: normal playback prioritizes stability, while "
     "scrub preview uses an isolated real-time preview path so it does not interfere with the main engine.",
        "Die aktuelle Audio-Pipeline hält Dekodierung und Ausgabe getrennt: Die normale Wiedergabe setzt auf "
        "Stabilität, während die Scrub-Vorschau einen eigenen Echtzeit-Vorschaupfad nutzt und die Haupt-Engine nicht "
        "stört."},
    {"Decoding", "Dekodierung"}, {"Output", "Ausgabe"}, {"Internal output format", "Internes Ausgabeformat"},
    {"Normal playback and real-time scrub preview use separate resource management so they do not fight over state "
     "during switching.",
        "Normale Wiedergabe und Echtzeit-Scrub-Vorschau verwalten ihre Ressourcen getrennt, damit sie sich beim "
        "Umschalten nicht gegenseitig stören."},
    {"This page lists the shortcuts and system media controls currently wired into the app.",
        "Diese Seite listet die Tastenkürzel und Systemmediensteuerungen auf, die derzeit in der App belegt sind."},
    {"System media keys", "System-Medientasten"},
    {"Play / Pause / Previous / Next / Seek", "Wiedergabe / Pause / Zurück / Weiter / Spulen"},
    {"Waveform interaction", "Wellenform-Bedienung"},
    {"Click to seek; drag to scrub; double-click volume values to type directly",
        "Klicken zum Springen, Ziehen zum Scrubben, Doppelklick auf Lautstärkewerte zur direkten Eingabe"},
    {"Chinese", "Chinesisch"}, {"English", "Englisch"}, {"Audio decoding failed.", "Audiodekodierung fehlgeschlagen."},
    {"Audio playback failed.", "Audiowiedergabe fehlgeschlagen."}, {"Channel %ld/%ld", "Kanal %ld/%ld"},
    {"Channel %ld", "Kanal %ld"}, {"Decoding audio", "Audio wird dekodiert"},
    {"Selecting rhythmic segments", "Rhythmische Abschnitte werden ausgewählt"},
    {"Extracting rhythm features", "Rhythmusmerkmale werden extrahiert"},
    {"Extracting tempo candidates", "Tempokandidaten werden extrahiert"},
    {"Running beat tracking", "Beat-Tracking läuft"}, {"Evaluating meter paths", "Taktpfade werden bewertet"},
    {"Aggregating global beat grid", "Globales Beat-Raster wird zusammengeführt"},
    {"Finalizing BPM result", "BPM-Ergebnis wird abgeschlossen"},
    {"This clears your saved startup default and restores the current main window size plus the divider position "
     "between playlists and tracks back to the built-in system default.",
        "Dadurch wird dein gesicherter Startstandard gelöscht, und die aktuelle Größe des Hauptfensters sowie die "
        "Position der Trennlinie zwischen Playlists und Titeln werden auf den eingebauten Systemstandard "
        "zurückgesetzt."},
    {"Tried %lu audio types.", "%lu Audiotypen versucht."},
    {"Changed %lu items; %lu items were already using this player.",
        "%lu Einträge geändert; %lu Einträge verwendeten diesen Player bereits."},
    {"%lu items failed.", "%lu Einträge fehlgeschlagen."},
    {"- The remaining %lu items can be continued through the next run and macOS confirmation flow.",
        "- Die übrigen %lu Einträge können beim nächsten Durchlauf und über den Bestätigungsablauf des Systems "
        "fortgesetzt werden."},
    {"If macOS still needs your consent or manual follow-up, click “%@”.",
        "Wenn das System noch deine Zustimmung oder manuelle Schritte benötigt, klicke auf „%@“."},
    {"Press shortcut…", "Kurzbefehl drücken…"}, {"Not set", "Nicht festgelegt"}, {"Space", "Leertaste"},
    {"Return", "Eingabe"}, {"Tab", "Tab"},
    {"This installed app does not currently claim that it can open this audio type, so the system rejected the "
     "default-handler change.",
        "Diese installierte App gibt derzeit nicht an, diesen Audiotyp öffnen zu können, daher hat das System die "
        "Änderung des Standardprogramms abgelehnt."},
    {"The system did not confirm the new default handler.",
        "Das System hat das neue Standardprogramm nicht bestätigt."},
    {"The system did not provide a writable audio content type object.",
        "Das System hat kein beschreibbares Objekt für den Audio-Inhaltstyp bereitgestellt."},
    {"This system does not provide the interactive default-association API.",
        "Dieses System bietet keine interaktive Schnittstelle für Standardzuordnungen."},
    {"The default-association API is currently unavailable.",
        "Die Schnittstelle für Standardzuordnungen ist derzeit nicht verfügbar."},
    {"You cancelled the system confirmation, so this file type was not changed.",
        "Sie haben die Bestätigung des Systems abgebrochen, daher wurde dieser Dateityp nicht geändert."},
    {"Missing content type identifier, so the app cannot request system confirmation.",
        "Die Kennung des Inhaltstyps fehlt, daher kann die App keine Bestätigung des Systems anfordern."},
    {"The current app path is invalid, so the app cannot request system confirmation.",
        "Der Pfad der aktuellen App ist ungültig, daher kann keine Bestätigung des Systems angefordert werden."},
    {"Unable to register the current app with the system file-type database: %@",
        "Die aktuelle App kann nicht in der Dateityp-Datenbank des Systems registriert werden: %@"},
    {"The current app is missing its bundle identifier, so the system cannot write default file associations.",
        "Der aktuellen App fehlt die Bundle-Kennung, daher kann das System keine Standardzuordnungen schreiben."},
    {"The current app path is invalid, so the system cannot change default file associations.",
        "Der Pfad der aktuellen App ist ungültig, daher kann das System die Standardzuordnungen nicht ändern."},
    {"The current app has no installed desktop entry (%@), so the system cannot use it as the default handler.",
        "Für die aktuelle App ist kein Desktop-Eintrag (%@) installiert, daher kann das System sie nicht als "
        "Standardprogramm verwenden."},
    {"The current app's program file is missing, so the system cannot change default file associations.",
        "Die Programmdatei der aktuellen App fehlt, daher kann das System die Standardzuordnungen nicht ändern."},
    {"Your configuration folder (%@) is not writable, so the default file associations cannot be recorded. Make the "
     "folder writable, then try again.",
        "Ihr Konfigurationsordner (%@) ist nicht beschreibbar, daher können die Standardzuordnungen nicht gespeichert "
        "werden. Machen Sie den Ordner beschreibbar und versuchen Sie es erneut."},
    {"Open Configuration Folder", "Konfigurationsordner öffnen"}, {"Open System Help", "Systemhilfe öffnen"},
    {"%@ audio", "%@-Audio"}, {"Audio file", "Audiodatei"},
    {"The system returned error %d.", "Das System hat den Fehler %d gemeldet."},
    {"Unable to fetch update information.", "Update-Informationen können nicht abgerufen werden."},
    {"Failed to download the update package.", "Das Update-Paket konnte nicht geladen werden."},
    {"Only secure HTTPS addresses are allowed.", "Nur sichere HTTPS-Adressen sind erlaubt."},
    {"The URL is invalid.", "Die URL ist ungültig."}, {"The request timed out.", "Zeitüberschreitung bei der Anfrage."},
    {"The server returned more data than allowed.", "Der Server hat mehr Daten als erlaubt gesendet."},
    {"Could not connect to the server.", "Keine Verbindung zum Server möglich."},
    {"A secure connection to the server could not be made.",
        "Es konnte keine sichere Verbindung zum Server hergestellt werden."},
    {"The request was cancelled.", "Die Anfrage wurde abgebrochen."},
    {"The downloaded data could not be written.", "Die geladenen Daten konnten nicht geschrieben werden."},
    {"The network transfer failed.", "Die Netzwerkübertragung ist fehlgeschlagen."},
    {"The update metadata format is invalid.", "Das Format der Update-Informationen ist ungültig."},
    {"Timed out while fetching update information.", "Zeitüberschreitung beim Abrufen der Update-Informationen."},
    {"The update server returned an invalid response (%ld).",
        "Der Update-Server hat eine ungültige Antwort gesendet (%ld)."},
    {"The update metadata is missing required fields.", "In den Update-Informationen fehlen Pflichtfelder."},
    {"Unable to prepare the update download directory.",
        "Der Download-Ordner für Updates kann nicht vorbereitet werden."},
    {"Unable to verify the update package integrity.", "Die Integrität des Update-Pakets kann nicht geprüft werden."},
    {"The update package checksum failed verification and the file was removed.",
        "Die Prüfsumme des Update-Pakets stimmt nicht; die Datei wurde entfernt."},
    {"Unable to save the downloaded update package.", "Das geladene Update-Paket kann nicht gespeichert werden."},
    {"Unable to read the update package for verification.", "Das Update-Paket kann zur Prüfung nicht gelesen werden."},
    {"Failed to verify the update package.", "Das Update-Paket konnte nicht geprüft werden."},
    {"File & Window", "Datei & Fenster"}, {"Transport", "Wiedergabesteuerung"},
    {"Volume & Gain", "Lautstärke & Verstärkung"}, {"Appearance & Tools", "Darstellung & Werkzeuge"},
    {"Playlist", "Playlist"}, {"Current Audio Analysis", "Analyse des aktuellen Titels"},
    {"File Missing/Damaged", "Datei fehlt/beschädigt"},
    {"The managed playlists folder is unavailable, so synchronization was skipped.",
        "Der Ordner der verwalteten Playlists ist nicht verfügbar, daher wurde die Synchronisierung übersprungen."},
    {"Untitled Playlist", "Unbenannte Playlist"},
    {"Unsupported subtitle format.", "Nicht unterstütztes Untertitelformat."},
    {"Subtitle file is empty.", "Die Untertiteldatei ist leer."},
    {"Could not decode subtitle file text.", "Der Text der Untertiteldatei konnte nicht dekodiert werden."},
    {"No usable subtitle timeline could be parsed.",
        "Es konnte keine brauchbare Untertitel-Zeitleiste gelesen werden."},
    {"Subtitle file is too large.", "Die Untertiteldatei ist zu groß."}, {"Close", "Schließen"},
    {"Minimize", "Minimieren"}, {"Zoom", "Zoomen"},
    {"Failed to import the shortcut preset.", "Die Kurzbefehl-Vorgabe konnte nicht importiert werden."},
    {"Failed to import the appearance preset.", "Die Darstellungsvorgabe konnte nicht importiert werden."},
    {"Missing key-analysis buffer parameters.", "Pufferparameter für die Tonartanalyse fehlen."},
    {"Decoded audio produced no analyzable samples.", "Das dekodierte Audio enthält keine analysierbaren Samples."},
    {"Key-analysis sample buffer length is invalid.",
        "Die Länge des Sample-Puffers für die Tonartanalyse ist ungültig."},
    {"Key-analysis sample rate is invalid.", "Die Abtastrate für die Tonartanalyse ist ungültig."},
    {"Key analysis requires a local audio file.", "Die Tonartanalyse benötigt eine lokale Audiodatei."},
    {"No reliable key could be resolved.", "Es konnte keine verlässliche Tonart bestimmt werden."},
    {"Invalid key-analysis input.", "Ungültige Eingabe für die Tonartanalyse."},
    {"Key analysis ran out of memory.", "Der Tonartanalyse ist der Speicher ausgegangen."},
    {"Audio is too short for reliable key analysis.", "Das Audio ist für eine verlässliche Tonartanalyse zu kurz."},
    {"The key-analysis core reported an internal error.",
        "Der Kern der Tonartanalyse hat einen internen Fehler gemeldet."},
    {"Reading file metadata", "Dateiinformationen werden gelesen"},
    {"Preprocessing and trim analysis", "Vorverarbeitung und Stilleanalyse"},
    {"Estimating key and A reference", "Tonart und Kammerton A werden geschätzt"},
    {"Finalizing result", "Ergebnis wird abgeschlossen"}, {" · Suspected tempo drift", " · Vermutete Temposchwankung"},
    {" · Low confidence", " · Geringe Zuverlässigkeit"}, {"Reference A is %.1f Hz", "Kammerton A liegt bei %.1f Hz"},
    {"Detected %@ with modulation. Click to re-analyze.",
        "%@ erkannt, mit Modulation. Klicken zum erneuten Analysieren."},
    {"Detected %@, %@, with modulation. Click to re-analyze.",
        "%@ erkannt, %@, mit Modulation. Klicken zum erneuten Analysieren."},
    {"Detected %@. Click to re-analyze.", "%@ erkannt. Klicken zum erneuten Analysieren."},
    {"Detected %@, %@. Click to re-analyze.", "%@ erkannt, %@. Klicken zum erneuten Analysieren."},
    {"Analyzing key for the selected track", "Tonart des ausgewählten Titels wird analysiert"},
    {"Shows the loudness metrics selected in Audio settings; click to re-analyze.",
        "Zeigt die in den Audio-Einstellungen gewählten Lautheitswerte; klicken zum erneuten Messen."},
    {"Analyzing loudness for the selected track with ITU-R BS.1770 / EBU R128.",
        "Lautheit des ausgewählten Titels wird nach ITU-R BS.1770 / EBU R128 gemessen."},
    {"Loudness analysis requires a local audio file.", "Die Lautheitsmessung benötigt eine lokale Audiodatei."},
    {"Failed to initialize the loudness analysis decoder.",
        "Der Decoder für die Lautheitsmessung konnte nicht initialisiert werden."},
    {"The loudness analysis sample rate is invalid.", "Die Abtastrate für die Lautheitsmessung ist ungültig."},
    {"Failed to allocate loudness analysis state.", "Der Zustand der Lautheitsmessung konnte nicht angelegt werden."},
    {"Failed to initialize the true-peak resampler.", "Der True-Peak-Resampler konnte nicht initialisiert werden."},
    {"Failed to decode audio for loudness analysis.",
        "Das Audio konnte für die Lautheitsmessung nicht dekodiert werden."},
    {"The audio is too short for reliable loudness analysis.",
        "Das Audio ist für eine verlässliche Lautheitsmessung zu kurz."},
    {"Invalid loudness buffer parameters.", "Ungültige Pufferparameter für die Lautheitsmessung."},
    {"Failed to allocate the loudness analysis buffer.",
        "Der Puffer für die Lautheitsmessung konnte nicht angelegt werden."},
    {"Invalid true-peak resampler parameters.", "Ungültige Parameter für den True-Peak-Resampler."},
    {"Failed to oversample audio for true-peak analysis.",
        "Das Audio konnte für die True-Peak-Messung nicht überabgetastet werden."},
    {"Failed to flush the true-peak resampler.", "Der True-Peak-Resampler konnte nicht geleert werden."},
    {"Loudness analysis failed.", "Die Lautheitsmessung ist fehlgeschlagen."},
    {"No reliable loudness result could be derived.", "Es konnte kein verlässlicher Lautheitswert ermittelt werden."},
    {"Decoding audio and measuring loudness", "Audio wird dekodiert und die Lautheit gemessen"}, {"None", "Keine"},
    {"ZUNO Mode", "ZUNO-Modus"}, {"Video Window", "Videofenster"}, {"Tuning Fork", "Stimmgabel"}, {"Matrix", "Matrix"},
    {"Theme", "Design"}, {"The playlist object is invalid.", "Das Playlist-Objekt ist ungültig."},
    {"The current playlist name cannot be used as a managed folder name. Rename the playlist first.",
        "Der aktuelle Name der Playlist kann nicht als Name eines verwalteten Ordners verwendet werden. Benennen Sie "
        "die Playlist zuerst um."},
    {"The managed folder metadata file is invalid.", "Die Metadatendatei des verwalteten Ordners ist ungültig."},
    {"A managed folder with this name already exists and belongs to another playlist. Rename the playlist first.",
        "Ein verwalteter Ordner mit diesem Namen existiert bereits und gehört zu einer anderen Playlist. Benennen Sie "
        "die Playlist zuerst um."},
    {"The new playlist name cannot be used as a managed folder name.",
        "Der neue Name der Playlist kann nicht als Name eines verwalteten Ordners verwendet werden."},
    {"The destination managed folder already exists, so the playlist cannot be renamed.",
        "Der verwaltete Zielordner existiert bereits, daher kann die Playlist nicht umbenannt werden."},
    {"Unable to create the temporary managed file copy.",
        "Die temporäre Kopie der verwalteten Datei kann nicht erstellt werden."},
    {"An unexpected error occurred while copying the managed audio file.",
        "Beim Kopieren der verwalteten Audiodatei ist ein unerwarteter Fehler aufgetreten."},
    {"The managed destination file already exists, so the copy was stopped to avoid overwriting an existing file.",
        "Die verwaltete Zieldatei existiert bereits; das Kopieren wurde angehalten, um keine vorhandene Datei zu "
        "überschreiben."},
    {"The managed folder is invalid and cannot be removed.",
        "Der verwaltete Ordner ist ungültig und kann nicht entfernt werden."},
    {"The managed folder belongs to a different playlist, so deletion was stopped.",
        "Der verwaltete Ordner gehört zu einer anderen Playlist, daher wurde das Löschen angehalten."},
    {"The managed track origins file is invalid.", "Die Herkunftsdatei der verwalteten Titel ist ungültig."},
    {"Choose media files and add them to the current playlist.",
        "Mediendateien auswählen und zur aktuellen Playlist hinzufügen."},
    {"Open the settings window.", "Das Einstellungsfenster öffnen."}, {"Check for Updates", "Nach Updates suchen"},
    {"Check whether a new version is available.", "Prüfen, ob eine neue Version verfügbar ist."},
    {"Quit Morvane.", "Morvane beenden."}, {"Play / Pause", "Wiedergabe / Pause"},
    {"Toggle playback for the current track.", "Wiedergabe des aktuellen Titels umschalten."},
    {"Previous Track", "Vorheriger Titel"},
    {"Play the previous playable track.", "Den vorherigen abspielbaren Titel wiedergeben."},
    {"Next Track", "Nächster Titel"}, {"Play the next playable track.", "Den nächsten abspielbaren Titel wiedergeben."},
    {"Left Transport / Hold to Reverse", "Links springen / Halten zum Rücklauf"},
    {"Tap to jump backward by the configured seek amount; hold to preview backward at 3x and stop at the reached "
     "position when released.",
        "Tippen springt um die eingestellte Dauer zurück; Halten spielt mit 3-facher Geschwindigkeit rückwärts an und "
        "stoppt beim Loslassen an der erreichten Stelle."},
    {"Right Transport / Hold to Forward", "Rechts springen / Halten zum Vorlauf"},
    {"Tap to jump forward by the configured seek amount; hold to preview forward at 3x and stop at the reached "
     "position when released.",
        "Tippen springt um die eingestellte Dauer vor; Halten spielt mit 3-facher Geschwindigkeit vorwärts an und "
        "stoppt beim Loslassen an der erreichten Stelle."},
    {"Play / Stop Tuning Fork", "Stimmgabel abspielen / stoppen"},
    {"Play or stop the bundled tuning-fork reference tone.",
        "Den mitgelieferten Stimmgabel-Referenzton abspielen oder stoppen."},
    {"Cycle Playlist Playback Mode", "Wiedergabemodus der Playlist wechseln"},
    {"Cycle the selected playlist playback mode.",
        "Den Wiedergabemodus der ausgewählten Playlist der Reihe nach wechseln."},
    {"Mute / Unmute", "Stumm / Ton an"}, {"Toggle player mute.", "Stummschaltung des Players umschalten."},
    {"Lock / Unlock Gain", "Verstärkung sperren / entsperren"},
    {"Toggle the gain lock.", "Die Verstärkungssperre umschalten."},
    {"Cycle Interface Theme", "Oberflächendesign wechseln"},
    {"Cycle system, light, dark, and custom appearance modes.",
        "Zwischen System, Hell, Dunkel und eigener Darstellung wechseln."},
    {"Open Matrix Routing", "Matrix-Routing öffnen"},
    {"Open the audio matrix settings.", "Die Einstellungen der Audiomatrix öffnen."},
    {"Show / Hide Video Window", "Videofenster ein- / ausblenden"},
    {"Show or hide the detached video window when the current media has video.",
        "Das separate Videofenster ein- oder ausblenden, wenn das aktuelle Medium Video enthält."},
    {"Focus Search", "Suche fokussieren"},
    {"Move keyboard focus to the main-window search field.",
        "Den Tastaturfokus in das Suchfeld des Hauptfensters setzen."},
    {"Create a new saved playlist.", "Eine neue gespeicherte Playlist erstellen."},
    {"Rename the selected playlist.", "Die ausgewählte Playlist umbenennen."},
    {"Delete the selected saved playlist.", "Die ausgewählte gespeicherte Playlist löschen."},
    {"Add files to the selected playlist.", "Dateien zur ausgewählten Playlist hinzufügen."},
    {"Reveal Selected Audio", "Ausgewähltes Audio anzeigen"},
    {"Reveal the selected audio in the file manager.", "Das ausgewählte Audio im Dateimanager anzeigen."},
    {"Remove Selected Audio", "Ausgewähltes Audio entfernen"},
    {"Remove the selected audio from the current playlist.",
        "Das ausgewählte Audio aus der aktuellen Playlist entfernen."},
    {"Play Selected Audio Next", "Ausgewähltes Audio als Nächstes abspielen"},
    {"Queue the selected audio as the next track.", "Das ausgewählte Audio als nächsten Titel einreihen."},
    {"Analyze BPM for the selected audio.", "BPM des ausgewählten Audios analysieren."},
    {"Toggle Selected Audio Meter", "Taktart des ausgewählten Audios umschalten"},
    {"Toggle 3/4 and 4/4 and re-analyze.", "Zwischen 3/4 und 4/4 wechseln und neu analysieren."},
    {"Analyze key for the selected audio.", "Tonart des ausgewählten Audios analysieren."},
    {"Analyze Loudness", "Lautheit analysieren"},
    {"Analyze loudness for the selected audio.", "Lautheit des ausgewählten Audios messen."},
    {"Failed to import appearance preset", "Darstellungsvorgabe konnte nicht importiert werden"},
    {"Failed to import shortcut preset", "Kurzbefehl-Vorgabe konnte nicht importiert werden"},
    {"Open or drop audio files to play", "Audiodateien öffnen oder hierher ziehen, um sie abzuspielen"},
    {"Some changes could not be saved before quitting",
        "Einige Änderungen konnten vor dem Beenden nicht gesichert werden"},
    {"The file does not exist.", "Die Datei existiert nicht."},
    {"The preset file could not be read.", "Die Vorgabedatei konnte nicht gelesen werden."}, {"Video", "Video"},
    {"Play", "Wiedergeben"}, {"Pause", "Pause"}, {"Volume", "Lautstärke"},
    {"Subtitle window is pinned on top. Click to unpin.",
        "Das Untertitelfenster ist im Vordergrund fixiert. Zum Lösen klicken."},
    {"Keep the subtitle window always on top.", "Das Untertitelfenster immer im Vordergrund halten."},
    {"Unable to play this audio file.", "Diese Audiodatei kann nicht abgespielt werden."},
    {"No playable audio file was found.", "Es wurde keine abspielbare Audiodatei gefunden."},
    {"No importable audio files were detected.", "Es wurden keine importierbaren Audiodateien erkannt."},
    {"Could not write %@.", "%@ konnte nicht geschrieben werden."},
    {"The playlists could not be saved.", "Die Wiedergabelisten konnten nicht gesichert werden."},
    {"Audio Files", "Audiodateien"}, {"%@ · Waveform %ld%%", "%@ · Wellenform %ld%%"},
    {"High-risk BPM", "BPM mit hohem Risiko"}, {"Invalid BPM result payload.", "Ungültiges BPM-Ergebnisformat."},
    {"Invalid file path for BPM analysis.", "Ungültiger Dateipfad für die BPM-Analyse."},
    {"Not enough memory to analyze the audio.", "Nicht genügend Speicher, um das Audio zu analysieren."},
    {"Rhythmic evidence too weak; likely non-musical content",
        "Rhythmische Hinweise zu schwach; wahrscheinlich kein musikalischer Inhalt"},
    {"Suspected tempo change near the end: the closing beats clearly disagree with the track's main tempo. Check the "
     "ending, or measure again without it.",
        "Tempowechsel gegen Ende vermutet: Die Schlussschläge weichen deutlich vom Haupttempo des Titels ab. Prüfen "
        "Sie das Ende oder messen Sie ohne es erneut."},
    {"The 4-beat path did not form a reliable whole-track beat lattice.",
        "Der 4er-Pfad ergab kein verlässliches Taktraster über den ganzen Titel."},
    {"The audio is too short for BPM segment analysis.", "Das Audio ist für die BPM-Abschnittsanalyse zu kurz."},
    {"Unable to parse BPM result.", "Das BPM-Ergebnis konnte nicht gelesen werden."},
    // The settings window's General and Shortcuts pages.
    {"- The remaining %lu items can be continued through the next run.",
        "- Die übrigen %lu Einträge können beim nächsten Durchlauf fortgesetzt werden."},
    {"Choose a shortcut preset file.", "Wählen Sie eine Kurzbefehl-Vorgabedatei."},
    {"Current shortcuts were updated from the preset.",
        "Die aktuellen Tastenkürzel wurden aus der Vorgabe übernommen."},
    {"Default", "Standard"}, {"Export Current", "Aktuelle exportieren"},
    {"Export Shortcut Preset", "Kurzbefehl-Vorgabe exportieren"},
    {"Export current shortcuts as a shareable preset file.",
        "Exportiert die aktuellen Tastenkürzel als teilbare Vorgabedatei."},
    {"Failed to export shortcut preset", "Kurzbefehl-Vorgabe konnte nicht exportiert werden"},
    {"Failed to reset shortcut", "Tastenkürzel konnte nicht zurückgesetzt werden"},
    {"Failed to restore default shortcuts", "Standard-Tastenkürzel konnten nicht wiederhergestellt werden"},
    {"If your desktop still needs manual follow-up, click “%@”.",
        "Wenn Ihr Desktop noch manuelles Eingreifen braucht, klicken Sie auf „%@“."},
    {"Import Preset", "Vorgabe importieren"}, {"Import Shortcut Preset", "Kurzbefehl-Vorgabe importieren"},
    {"Load Default", "Default laden"}, {"Reset All", "Alle zurücksetzen"},
    {"Restore Default Shortcuts?", "Standard-Tastenkürzel wiederherstellen?"},
    {"Sets supported audio formats as the default opener. The change applies to your user only, no confirmation "
     "dialogs appear, and you can change it back in your desktop's default application settings.",
        "Legt die unterstützten Audioformate als Standardanwendung fest. Die Änderung gilt nur für Ihren Benutzer, es "
        "erscheinen keine Bestätigungsdialoge, und Sie können sie in den Standardanwendungs-Einstellungen Ihres "
        "Desktops zurücknehmen."},
    {"Shortcut Already Used", "Tastenkürzel bereits belegt"},
    {"Shortcut preset exported", "Kurzbefehl-Vorgabe exportiert"},
    {"Shortcut preset imported", "Kurzbefehl-Vorgabe importiert"},
    {"Shortcut presets are stored in:", "Kurzbefehl-Vorgaben werden gespeichert in:"},
    {"Shortcut update failed", "Tastenkürzel konnte nicht geändert werden"},
    {"Shortcuts fire only while Morvane is frontmost and either the main window or the video window is key. Click a "
     "shortcut field and press a new combination; press Delete to clear or Esc to cancel.",
        "Tastenkürzel wirken nur, solange Morvane im Vordergrund ist und das Hauptfenster oder das Videofenster aktiv "
        "ist; systemweite Tastenkürzel werden nicht registriert. Klicken Sie in ein Kürzelfeld und drücken Sie eine "
        "neue Kombination; Entf löscht, Esc bricht ab."},
    {"The shortcut could not be saved.", "Das Tastenkürzel konnte nicht gespeichert werden."},
    {"This changes the default opener for %lu supported audio types to %@. The change applies to your user only and no "
     "confirmation dialogs appear; you can still change them back later in your desktop's default application "
     "settings.",
        "Dies ändert die Standardanwendung für %1$lu unterstützte Audiotypen zu %2$@. Die Änderung gilt nur für Ihren "
        "Benutzer, und es erscheinen keine Bestätigungsdialoge; Sie können sie später in den "
        "Standardanwendungs-Einstellungen Ihres Desktops zurücknehmen."},
    {"This restores all shortcuts to the Default preset.", "Setzt alle Tastenkürzel auf die Vorgabe Default zurück."},
    {"Use Here", "Hier verwenden"},
    {"“%@” is already assigned to “%@”. Give it to “%@” and clear the previous command?",
        "„%1$@“ ist bereits „%2$@“ zugewiesen. Soll es „%3$@“ zugewiesen und beim bisherigen Befehl entfernt werden?"},
    // The settings window's View page.
    {"Appearance preset exported", "Erscheinungsbild-Vorgabe exportiert"},
    {"Appearance preset imported", "Erscheinungsbild-Vorgabe importiert"},
    {"Appearance preset:", "Erscheinungsbild-Vorgabe:"},
    {"Appearance presets save the theme, custom-mode state, font color, window transparency, floating block "
     "transparency, accent color, background color, and floating block color together for import, export, and sharing. "
     "Imported presets are copied into the fixed preset library, which always keeps a Default preset that can also be "
     "applied directly from the button.",
        "Erscheinungsbild-Vorgaben speichern Design, Zustand des eigenen Modus, Schriftfarbe, Fenstertransparenz, "
        "Transparenz der schwebenden Blöcke, Akzentfarbe, Hintergrundfarbe und Farbe der schwebenden Blöcke gemeinsam "
        "zum Importieren, Exportieren und Teilen. Importierte Vorgaben werden in den festen Vorgabenordner kopiert, "
        "der stets eine Vorgabe Default enthält, die auch direkt über die Schaltfläche angewendet werden kann."},
    {"Background and floating block colors control the solid base color only in Custom mode; when transparency is "
     "above 0%, they also tint the frosted material. Non-custom modes automatically return to the built-in light / "
     "dark defaults.",
        "Hintergrund- und Blockfarbe bestimmen nur im eigenen Modus die deckende Grundfarbe; bei einer Transparenz "
        "über 0 % tönen sie auch das Milchglas. Andere Modi kehren automatisch zu den eingebauten hellen / dunklen "
        "Standardfarben zurück."},
    {"Background color:", "Hintergrundfarbe:"}, {"Choose Toolbar Function", "Symbolleistenfunktion wählen"},
    {"Choose an appearance preset file.", "Wählen Sie eine Erscheinungsbild-Vorgabedatei."},
    {"Click to choose the function for toolbar slot %lu",
        "Klicken, um die Funktion von Symbolleistenfeld %lu zu wählen"},
    {"Controls the shadow depth cast by floating blocks onto the three main panels. 50% is the default and snaps when "
     "the slider is nearby.",
        "Steuert die Tiefe des Schattens, den schwebende Blöcke auf die drei Hauptbereiche werfen. 50 % ist der "
        "Standard und rastet ein, wenn der Regler in der Nähe ist."},
    {"Custom", "Eigener"}, {"Dark Text", "Dunkle Schrift"},
    {"Export Appearance Preset", "Erscheinungsbild-Vorgabe exportieren"},
    {"Export the current theme, transparency, and colors as a shareable preset file.",
        "Exportiert das aktuelle Design, die Transparenz und die Farben als teilbare Vorgabedatei."},
    {"Failed to export appearance preset", "Erscheinungsbild-Vorgabe konnte nicht exportiert werden"},
    {"Floating block color:", "Farbe der schwebenden Blöcke:"}, {"Font color:", "Schriftfarbe:"},
    {"Import Appearance Preset", "Erscheinungsbild-Vorgabe importieren"}, {"Light Text", "Helle Schrift"},
    {"Preset folder", "Vorgabenordner"}, {"Restore Default", "Standard wiederherstellen"},
    {"Restore default background color?", "Standard-Hintergrundfarbe wiederherstellen?"},
    {"Restore default floating block color?", "Standardfarbe der schwebenden Blöcke wiederherstellen?"},
    {"Shadow size:", "Schattengröße:"},
    {"Switches the main window between system, light, dark, or custom appearance. Background color, floating block "
     "color, and font color are editable and active only in Custom mode.",
        "Schaltet das Hauptfenster zwischen System, Hell, Dunkel und Eigenem Modus um. Hintergrundfarbe, Blockfarbe "
        "und Schriftfarbe wirken nur im eigenen Modus und sind nur dort bearbeitbar."},
    {"The current theme, transparency, and colors were updated from the preset.",
        "Design, Transparenz und Farben wurden aus der Vorgabe übernommen."},
    {"The preset file could not be written.", "Die Vorgabedatei konnte nicht geschrieben werden."},
    {"This defines every slot in the main-window 2x5 toolbar. Each slot can be assigned independently to ZUNO Mode, "
     "Video Window, Tuning Fork, Matrix, Theme, Settings, or left empty. The configuration is persisted and is not "
     "reset by normal app updates.",
        "Hier legen Sie die Funktion jedes Felds der 2x5-Symbolleiste des Hauptfensters fest. Jedes Feld kann einzeln "
        "ZUNO-Modus, Videofenster, Stimmgabel, Matrix, Design oder Einstellungen erhalten oder leer bleiben. Die "
        "Konfiguration bleibt erhalten und wird durch normale Updates nicht zurückgesetzt."},
    {"This will restore the background solid base color to the default value.",
        "Setzt die deckende Grundfarbe des Hintergrunds auf den Standardwert zurück."},
    {"This will restore the floating block solid base color to the default value.",
        "Setzt die deckende Grundfarbe der schwebenden Blöcke auf den Standardwert zurück."},
    {"Toolbar:", "Symbolleiste:"},
    {"Current: Sequential. Click to switch to Repeat One.",
        "Aktuell: Der Reihe nach. Klicken, um zu „Titel wiederholen“ zu wechseln."},
    {"Current: Repeat One. Click to switch to Shuffle.",
        "Aktuell: Titel wiederholen. Klicken, um zu „Zufällig“ zu wechseln."},
    {"Current: Shuffle. Click to switch to Play Once.", "Aktuell: Zufällig. Klicken, um zu „Nur einmal“ zu wechseln."},
    {"Current: Play Once. Click to switch to Sequential.",
        "Aktuell: Nur einmal. Klicken, um zu „Der Reihe nach“ zu wechseln."},
    {"Lock gain and restore 0 dB.", "Verstärkung sperren und 0 dB wiederherstellen."},
    {"Unlock gain adjustment.", "Verstärkung zum Einstellen entsperren."},
    {"The bundled tuning fork audio file could not be found.",
        "Die mitgelieferte Stimmgabel-Audiodatei wurde nicht gefunden."},
    {"Unable to play the bundled tuning fork audio.",
        "Die mitgelieferte Stimmgabel-Audiodatei kann nicht abgespielt werden."},
    {" (File Missing/Damaged)", " (Datei fehlt/beschädigt)"}, {"Loudness metrics:", "Lautheitswerte:"},
    {"Loudness analysis always computes the full result; this only controls which metrics the main-window Loudness "
     "button displays. By default it shows Integrated LUFS and True Peak.",
        "Die Lautheitsanalyse berechnet immer das vollständige Ergebnis; hier wird nur festgelegt, welche Werte die "
        "Loudness-Taste des Hauptfensters anzeigt. Standardmäßig sind es Integrated LUFS und True Peak."},
    {"Multichannel routing lock:", "Mehrkanal-Routing-Sperre:"},
    {"Locked by default. When the lock is closed, the player falls back to the exact safe output path used before "
     "multichannel routing was added. Layout and matrix editing are enabled only after you unlock it manually.",
        "Standardmäßig gesperrt. Bei geschlossener Sperre nutzt der Player genau den sicheren Ausgabeweg von vor dem "
        "Mehrkanal-Routing. Layout und Matrix lassen sich erst nach manuellem Entsperren bearbeiten."},
    {"Current output device:", "Aktuelles Ausgabegerät:"}, {"Refresh Device", "Gerät aktualisieren"},
    {"Layout preset:", "Layout-Vorgabe:"}, {"Order standard:", "Reihenfolge-Standard:"},
    {"Restore Default Routing", "Standard-Routing wiederherstellen"},
    {"Rows are source-channel roles and columns are the actual channels of the current system output device. Click to "
     "route a source directly to one output; hold Alt / Ctrl / Shift to fan a source out to multiple outputs.",
        "Zeilen sind Rollen der Quellkanäle, Spalten die tatsächlichen Kanäle des aktuellen Systemausgabegeräts. Ein "
        "Klick leitet eine Quelle direkt auf einen Ausgang; mit Alt / Ctrl / Shift verteilen Sie eine Quelle auf "
        "mehrere Ausgänge."},
    {"Click to lock multichannel routing and restore the legacy safe output path.",
        "Klicken, um das Mehrkanal-Routing zu sperren und den bisherigen sicheren Ausgabeweg wiederherzustellen."},
    {"Click to unlock multichannel routing and allow layout and matrix edits.",
        "Klicken, um das Mehrkanal-Routing zu entsperren und Layout und Matrix bearbeitbar zu machen."},
    {"Unlocked. Layout and matrix routing can now be edited.",
        "Entsperrt. Layout und Matrix-Routing können jetzt bearbeitet werden."},
    {"Locked. The current playback path stays on the legacy safe output route.",
        "Gesperrt. Die Wiedergabe bleibt auf dem bisherigen sicheren Ausgabeweg."},
    {"%@ → Default L/R", "%@ → Standard-L/R"},
    {"Downmix mode: matrix columns use the %@ Dolby-ordered virtual channels, while physical playback writes only to "
     "the current device's default L / R. Patch the source order in the matrix first, then the player folds it down to "
     "stereo.",
        "Downmix-Modus: Die Matrixspalten nutzen die virtuellen Kanäle von %@ in Dolby-Reihenfolge, die Wiedergabe "
        "schreibt nur auf das Standard-L / R des aktuellen Geräts. Ordnen Sie die Quelle zuerst in der Matrix, dann "
        "faltet der Player sie auf Stereo."},
    {"Detected %lu output channels. Matrix columns prefer the device's own output names; only unnamed outputs fall "
     "back to Ch 1 / Ch 2 / .... The selected layout preset interprets known channel layouts and provides a safe "
     "fallback for ordinary mono/stereo sources; unknown multichannel sources keep their raw Ch 1 / Ch 2 / ... input "
     "rows.",
        "%lu Ausgabekanäle erkannt. Die Matrixspalten zeigen bevorzugt die eigenen Ausgangsnamen des Geräts; nur "
        "unbenannte Ausgänge heißen Ch 1 / Ch 2 / .... Die gewählte Layout-Vorgabe deutet bekannte Kanallayouts und "
        "bietet für gewöhnliche Mono-/Stereoquellen einen sicheren Rückfall; unbekannte Mehrkanalquellen behalten ihre "
        "rohen Eingangszeilen Ch 1 / Ch 2 / ...."},
    {"Unavailable", "Nicht verfügbar"},
    {"The current system output device could not be resolved, so the matrix keeps only the source-layout rows for now.",
        "Das aktuelle Systemausgabegerät konnte nicht ermittelt werden; die Matrix zeigt vorerst nur die Zeilen des "
        "Quelllayouts."},
    {"Virtual Dolby Stereo Downmix", "Virtueller Dolby-Stereo-Downmix"},
    {"Restore the default multichannel routing?", "Standard-Mehrkanal-Routing wiederherstellen?"},
    {"This clears the saved custom matrix for %@ under the %@ preset and restores the default routing.",
        "Dies löscht die gespeicherte eigene Matrix für %@ in der Vorgabe %@ und stellt das Standard-Routing wieder "
        "her."},
    {"Current output device", "Aktuelles Ausgabegerät"}, {"Current playback channels", "Aktuelle Wiedergabekanäle"},
    {"Null device", "Null-Gerät"}, {"ITU-R | Broadcast / TV / Music", "ITU-R | Rundfunk / TV / Musik"},
    {"SMPTE | IMF / MXF / Film Delivery", "SMPTE | IMF / MXF / Filmauslieferung"},
    {"SMPTE ST 2110-30 | IP / Live", "SMPTE ST 2110-30 | IP / Live"},
    {"Dolby | Atmos / Film / Streaming", "Dolby | Atmos / Film / Streaming"},
    {"Audio Vivid | UHD Broadcast / Devices", "Audio Vivid | UHD-Rundfunk / Geräte"},
    {"Dolby Downmix | Virtual Layout to Stereo", "Dolby Downmix | Virtuelles Layout zu Stereo"},
    {"Authority: ITU-R. Common in broadcast, television, home multichannel monitoring, and music monitoring. The "
     "player's 9.1.x / .2 shorthand extends the ITU bed ordering for the extra roles.",
        "Herausgeber: ITU-R. Üblich in Rundfunk, Fernsehen, Mehrkanal-Heimwiedergabe und Musikabhöre. Die Kurzformen "
        "9.1.x / .2 des Players setzen die ITU-Bettreihenfolge für die zusätzlichen Rollen fort."},
    {"Authority: SMPTE. Common in IMF / MXF, digital cinema, and post-production delivery labeling. This is the "
     "screen-first order that keeps L / C / R ahead of surrounds and height channels.",
        "Herausgeber: SMPTE. Üblich bei IMF / MXF, digitalem Kino und der Kennzeichnung von "
        "Postproduktions-Lieferungen. Diese Leinwand-zuerst-Reihenfolge stellt L / C / R vor Surround- und "
        "Höhenkanäle."},
    {"Authority: SMPTE, following the ST 2110-30 multichannel grouping order. Common in broadcast Audio-over-IP and "
     "live infrastructure. For the layouts currently exposed here it matches the ITU / Dolby order, but it remains "
     "separate so the IMF-style SMPTE profile does not get conflated with the IP-broadcast SMPTE profile.",
        "Herausgeber: SMPTE, nach der Mehrkanal-Gruppierung von ST 2110-30. Üblich bei Audio-over-IP im Rundfunk und "
        "in Live-Infrastruktur. Für die hier angebotenen Layouts entspricht sie der ITU- / Dolby-Reihenfolge, bleibt "
        "aber getrennt, damit das IMF-SMPTE-Profil nicht mit dem IP-Rundfunk-Profil verwechselt wird."},
    {"Authority: Dolby Laboratories. Common in Dolby Atmos / immersive IMF workflows for film and streaming post. For "
     "the layouts currently exposed here it matches the ITU ordering, but it stays as a separate profile so you can "
     "validate against Dolby documentation directly.",
        "Herausgeber: Dolby Laboratories. Üblich in Dolby-Atmos- / immersiven IMF-Abläufen der Film- und "
        "Streaming-Postproduktion. Für die hier angebotenen Layouts entspricht sie der ITU-Reihenfolge, bleibt aber "
        "ein eigenes Profil, damit Sie direkt mit der Dolby-Dokumentation abgleichen können."},
    {"Authority: UWA / Audio Vivid public specifications. The player treats it as a dedicated presentation profile: "
     "ordering follows the published Audio Vivid bed allocation logic, side surrounds render as Lss / Rss, and the "
     "back-height pair renders as Ltb / Rtb so it does not get conflated with Dolby / SMPTE abbreviations.",
        "Herausgeber: öffentliche Spezifikationen von UWA / Audio Vivid. Der Player behandelt sie als eigenes "
        "Darstellungsprofil: Die Reihenfolge folgt der veröffentlichten Audio-Vivid-Bettzuordnung, seitliche Surrounds "
        "heißen Lss / Rss und das hintere Höhenpaar Ltb / Rtb, damit nichts mit Dolby- / SMPTE-Kürzeln verwechselt "
        "wird."},
    {"Stereo Downmix mode turns the matrix columns into Dolby-ordered virtual channels for the selected layout. You "
     "can manually patch source channels into L / R / C / LFE / surround / height virtual positions first; the player "
     "then applies a fixed Dolby-style fold-down to the real device's default L / R outputs. LFE is not folded down by "
     "default so effects-only low frequency content does not pollute ordinary speakers or headphones.",
        "Im Stereo-Downmix-Modus werden die Matrixspalten zu virtuellen Kanälen des gewählten Layouts in "
        "Dolby-Reihenfolge. Sie können Quellkanäle zuerst von Hand auf die virtuellen Positionen L / R / C / LFE / "
        "Surround / Höhe legen; der Player faltet sie dann mit festen Dolby-Werten auf das Standard-L / R des echten "
        "Geräts. LFE wird standardmäßig nicht eingemischt, damit reine Tieftoneffekte normale Lautsprecher oder "
        "Kopfhörer nicht belasten."},
    {"Disabled by default. When enabled, RuvuVAR files with multi-track iXML metadata split automatically. Files with "
     "explicit channel-role layouts such as 2.1 / 5.1 / 7.1.4 / 9.1.6 are excluded and stay as one file by default; "
     "you can still split them manually from the context menu. When disabled, the app asks each time.",
        "Standardmäßig deaktiviert. Wenn aktiviert, werden RuvuVAR-Dateien mit Mehrspur-iXML-Metadaten automatisch "
        "aufgeteilt. Dateien mit ausdrücklichen Kanalrollen-Layouts wie 2.1 / 5.1 / 7.1.4 / 9.1.6 sind ausgenommen und "
        "bleiben standardmäßig eine Datei; Sie können sie weiterhin über das Kontextmenü von Hand aufteilen. Wenn "
        "deaktiviert, fragt die App jedes Mal nach."},
    {"Current track artwork", "Cover des aktuellen Titels"}, {"Previous", "Zurück"},
    {"Play or Pause", "Wiedergabe oder Pause"}, {"Next", "Weiter"},
    {"Switch playlist playback mode", "Wiedergabemodus der Playlist wechseln"}, {"Split Channels", "Kanäle aufteilen"},
    {"Collapse Channel Split", "Kanalaufteilung zusammenführen"},
    {"This file does not currently support channel split management.",
        "Diese Datei unterstützt derzeit keine Verwaltung der Kanalaufteilung."},
    {"Unable to split this RuvuVAR.", "Dieses RuvuVAR kann nicht aufgeteilt werden."},
    {"Adding audio files... %ld/%ld", "Audiodateien werden hinzugefügt … %ld/%ld"},
    {"Please select a saved playlist first.", "Bitte wählen Sie zuerst eine gespeicherte Playlist aus."},
    {"Failed to convert the playlist into managed mode.",
        "Die Playlist konnte nicht in den verwalteten Modus umgewandelt werden."},
    {"Start Managing", "Verwaltung starten"}, {"Disable and Delete Copies", "Deaktivieren und Kopien löschen"},
    {"Keep Current State", "Aktuellen Zustand behalten"},
    {"The player will delete the managed folder copies for this playlist and then fall back to the original file "
     "paths. If an original file is missing, the affected row will immediately show as missing.",
        "Der Player löscht die Kopien dieser Playlist im verwalteten Ordner und greift dann auf die ursprünglichen "
        "Dateipfade zurück. Fehlt eine Originaldatei, wird die betroffene Zeile sofort als fehlend angezeigt."},
    {"Deleting managed audio files...", "Verwaltete Audiodateien werden gelöscht …"},
    {"Copying into the managed library...", "Wird in die verwaltete Mediathek kopiert …"},
    {"Reading audio metadata...", "Audioinformationen werden gelesen …"},
    {"Failed to import into the managed library.", "Import in die verwaltete Mediathek fehlgeschlagen."},
    {"Failed to copy the tracks into the managed playlist.",
        "Die Titel konnten nicht in die verwaltete Playlist kopiert werden."},
    {"Failed to disable managed mode.", "Der verwaltete Modus konnte nicht deaktiviert werden."},
    {"Managed library sync failed.", "Synchronisierung der verwalteten Mediathek fehlgeschlagen."},
    {"These files exist only in the managed folder and will be kept:",
        "Diese Dateien gibt es nur im verwalteten Ordner; sie bleiben erhalten:"},
    {"and %ld more", "und %ld weitere"},
    {"The managed folder %@ was kept because it holds files that exist only there.",
        "Der verwaltete Ordner %@ wurde behalten, weil er Dateien enthält, die es nur dort gibt."},
    {"The managed folder's record of track origins could not be written: %@",
        "Der Herkunftsnachweis der Titel im verwalteten Ordner konnte nicht geschrieben werden: %@"},
    {"BPM analysis failed.", "BPM-Analyse fehlgeschlagen."},
    {"Re-analyzing with a manual meter override.", "Neuanalyse mit manuell festgelegter Taktart."},
    {"Restoring auto meter and re-analyzing (%@).",
        "Automatische Taktart wird wiederhergestellt und neu analysiert (%@)."},
    {"Restoring auto meter and re-analyzing.", "Automatische Taktart wird wiederhergestellt und neu analysiert."},
    {"Analyze BPM for the selected track", "BPM des ausgewählten Titels analysieren"},
    {"Analyze BPM for selected track", "BPM des ausgewählten Titels analysieren"},
    {"BPM analysis is already running. Wait for the current task to finish.",
        "Eine BPM-Analyse läuft bereits. Warten Sie, bis sie abgeschlossen ist."},
    {"BPM analysis in progress", "BPM-Analyse läuft"},
    {"Select a playable track first, then analyze BPM.",
        "Wählen Sie zuerst einen abspielbaren Titel und analysieren Sie dann das BPM."},
    {"Select a track before analyzing BPM", "Wählen Sie vor der BPM-Analyse einen Titel"},
    {"Analyze key for selected track", "Tonart des ausgewählten Titels analysieren"},
    {"Analyze key for the selected track", "Tonart des ausgewählten Titels analysieren"},
    {"Select a track before analyzing key", "Wählen Sie vor der Tonartanalyse einen Titel"},
    {"Select a playable track first, then analyze key.",
        "Wählen Sie zuerst einen abspielbaren Titel und analysieren Sie dann die Tonart."},
    {"Analyze loudness for selected track", "Lautheit des ausgewählten Titels messen"},
    {"Select a track before analyzing loudness", "Wählen Sie vor der Lautheitsmessung einen Titel"},
    {"Select a playable track first, then analyze loudness.",
        "Wählen Sie zuerst einen abspielbaren Titel und messen Sie dann die Lautheit."},
    {"Auto meter is active. Click to switch to %@ and re-analyze.",
        "Automatische Taktart aktiv. Klicken, um zu %@ zu wechseln und neu zu analysieren."},
    {"Auto meter is active. Click to switch meter and re-analyze.",
        "Automatische Taktart aktiv. Klicken, um die Taktart zu wechseln und neu zu analysieren."},
    {"Manual meter is active. Click to restore auto meter and re-analyze.",
        "Manuelle Taktart aktiv. Klicken, um die automatische Taktart wiederherzustellen und neu zu analysieren."},
    {"%@ %ld%%", "%@ %ld %%"}, {"Clear Measurement Result", "Messergebnis löschen"},
    {"Clear All Measurement Results", "Alle Messergebnisse löschen"},
    {"Remove Subtitle Association", "Untertitelzuordnung entfernen"}, {"Re-analyze Loudness", "Lautheit erneut messen"},
    {"Analyzing Loudness…", "Lautheit wird gemessen …"},
    {"Click the waveform to seek; drag with the left mouse button to preview the target time and seek on release.",
        "Auf die Wellenform klicken, um zu springen; mit gedrückter linker Maustaste ziehen, um das Ziel vorzuhören "
        "und beim Loslassen zu springen."},
    {"Toggle Mute", "Stummschaltung umschalten"},
    {"The playlist for this track is no longer available.", "Die Playlist dieses Titels ist nicht mehr vorhanden."},
    {"This track is no longer available at its saved playlist location.",
        "Dieser Titel ist nicht mehr an seiner gespeicherten Stelle in der Playlist."},
    {"Toggle gain lock", "Verstärkungssperre umschalten"},
    {"Double-click the current time and enter h:m:s to seek.",
        "Auf die aktuelle Zeit doppelklicken und h:m:s eingeben, um dorthin zu springen."},
    "Auf die Wellenform klicken, um zu springen; mit gedrückter linker Maustaste ziehen, um die Zielzeit "
    "vorzuhören, und beim Loslassen springen."},
};

} // namespace

std::span<const MVCatalogEntry> MVGermanCatalogEntries()
{
    return kEntries;
}
