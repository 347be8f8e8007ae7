// German interface texts, keyed by the English text of each pair.
// A translation keeps the format directives of its key; "%n$" reorders the arguments.
#include "foundation/catalogs/MVCatalogTables.h"

namespace {

constexpr MVCatalogEntry kEntries[] = {
    {"Settings", "Einstellungen"},
    {"About %@", "Über %@"},
    {"Settings…", "Einstellungen …"},
    {"Quit %@", "%@ beenden"},
    {"File", "Datei"},
    {"Open…", "Öffnen …"},
    {"General", "Allgemein"},
    {"View", "Darstellung"},
    {"Audio", "Audio"},
    {"Shortcuts", "Tastenkürzel"},
    {"Launch, language, storage", "Start, Sprache, Speicherorte"},
    {"Theme, waveform, columns", "Design, Wellenform, Spalten"},
    {"Import, decode, output", "Import, Dekodierung, Ausgabe"},
    {"Shortcuts and system control", "Tastenkürzel und Systemsteuerung"},
    {"Open Application Support", "Application Support öffnen"},
    {"Open Cache Folder", "Cache-Ordner öffnen"},
    {"Open Managed Playlists Folder", "Ordner für verwaltete Playlists öffnen"},
    {"Default launch volume:", "Standardlautstärke beim Start:"},
    {"Remember volume on quit", "Lautstärke beim Beenden merken"},
    {"Rewind seconds:", "Sekunden zurück:"},
    {"Forward seconds:", "Sekunden vor:"},
    {"Click to play:", "Wiedergabe per Klick:"},
    {"Double-click play", "Wiedergabe per Doppelklick"},
    {"Single-click play", "Wiedergabe per Einfachklick"},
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
    {"Playlist storage", "Speicherort der Playlists"},
    {"Cache folder", "Cache-Ordner"},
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
    {"Theme:", "Design:"},
    {"Follow System", "Wie System"},
    {"Light", "Hell"},
    {"Dark", "Dunkel"},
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
    {"Accent color:", "Akzentfarbe:"},
    {"Reset Default", "Auf Standard zurücksetzen"},
    {"Track column contents:", "Inhalt der Titelspalten:"},
    {"Restore Defaults", "Standards wiederherstellen"},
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
    {"Artist", "Künstler"},
    {"Notes", "Notizen"},
    {"Tag Tempo", "Tag-Tempo"},
    {"Playlists", "Playlists"},
    {"Search", "Suchen"},
    {"Search all playlists", "Alle Playlists durchsuchen"},
    {"No matching tracks", "Keine passenden Titel"},
    {"Playlist Actions", "Playlist-Aktionen"},
    {"Open Managed Playlist Folder", "Ordner der verwalteten Playlist öffnen"},
    {"Track Actions", "Titelaktionen"},
    {"New Playlist", "Neue Playlist"},
    {"Add Audio to Playlist", "Audio zur Playlist hinzufügen"},
    {"Switch appearance mode", "Erscheinungsbild wechseln"},
    {"Waveform channels:", "Wellenformkanäle:"},
    {"Mono waveform", "Mono-Wellenform"},
    {"Stereo waveform", "Stereo-Wellenform"},
    {"Auto Detect", "Automatisch erkennen"},
    {"Mono shows one merged waveform; stereo splits top and bottom; Auto follows the file’s channel count.",
        "Mono zeigt eine zusammengeführte Wellenform, Stereo teilt sie in oben und unten, Automatisch richtet sich "
        "nach der Kanalzahl der Datei."},
    {"Automatically split RuvuVAR by default", "RuvuVAR standardmäßig automatisch aufteilen"},
    {"Disabled by default. When enabled, RuvuVAR files with multi-track iXML metadata split automatically; when "
     "disabled, the app asks each time.",
        "Standardmäßig deaktiviert. Wenn aktiviert, werden RuvuVAR-Dateien mit Mehrspur-iXML-Metadaten automatisch "
        "aufgeteilt; wenn deaktiviert, fragt die App jedes Mal nach."},
    {"Sample rate:", "Abtastrate:"},
    {"Bitrate:", "Bitrate:"},
    {"PCM encoding", "PCM-Kodierung"},
    {"32-bit float", "32-Bit-Gleitkomma"},
    {"64-bit float", "64-Bit-Gleitkomma"},
    {"128-bit float", "128-Bit-Gleitkomma"},
    {"Takes effect after restart.", "Wird nach einem Neustart wirksam."},
    {"Playback and scrub preview are managed separately so they do not fight over state.",
        "Wiedergabe und Scrub-Vorschau werden getrennt verwaltet, damit sie sich nicht gegenseitig stören."},
    {"Open File", "Datei öffnen"},
    {"Open Settings", "Einstellungen öffnen"},
    {"Quit App", "App beenden"},
    {"Title", "Titel"},
    {"Format", "Format"},
    {"Encoding", "Kodierung"},
    {"Sample Rate", "Abtastrate"},
    {"Bit Depth / Bitrate", "Bittiefe / Bitrate"},
    {"Channels", "Kanäle"},
    {"Time", "Dauer"},
    {"Timecode", "Timecode"},
    {"SMPTE Frame Rate", "SMPTE-Bildrate"},
    {"Tags", "Tags"},
    {"Recorder", "Recorder"},
    {"Move Up", "Nach oben"},
    {"Move Down", "Nach unten"},
    {"Unknown Audio", "Unbekanntes Audio"},
    {"Temporary", "Temporär"},
    {"Temporary Playlist", "Temporäre Playlist"},
    {"Ready.", "Bereit."},
    {"Playlist \"%@\" has %lu tracks.", "Playlist „%@“ enthält %lu Titel."},
    {"BPM not analyzed", "BPM nicht analysiert"},
    {"Analyze BPM", "BPM analysieren"},
    {"Re-analyze BPM", "BPM erneut analysieren"},
    {"Analyzing BPM…", "BPM wird analysiert …"},
    {"Analyze Key", "Tonart analysieren"},
    {"Re-analyze Key", "Tonart erneut analysieren"},
    {"Analyzing Key…", "Tonart wird analysiert …"},
    {"Key analysis failed.", "Tonartanalyse fehlgeschlagen."},
    {"Rename Playlist", "Playlist umbenennen"},
    {"Disable Managed Library", "Verwaltete Mediathek deaktivieren"},
    {"Convert Playlist to Managed Library", "Playlist in verwaltete Mediathek umwandeln"},
    {"Delete Playlist", "Playlist löschen"},
    {"Reveal in Finder", "In der Dateiverwaltung zeigen"},
    {"Remove from Playlist", "Aus Playlist entfernen"},
    {"Play Next", "Als Nächstes abspielen"},
    {"Show Playlist", "Playlist anzeigen"},
    {"Loaded and ready to play.", "Geladen und bereit zur Wiedergabe."},
    {"Playing.", "Wiedergabe läuft."},
    {"Paused.", "Pausiert."},
    {"Stopped.", "Gestoppt."},
    {"Back %ld Seconds", "%ld Sekunden zurück"},
    {"Forward %ld Seconds", "%ld Sekunden vor"},
    {"Seeked.", "Position geändert."},
    {"Seek failed.", "Positionswechsel fehlgeschlagen."},
    {"Seeked and resumed playback.", "Position geändert und Wiedergabe fortgesetzt."},
    {"Playback finished.", "Wiedergabe beendet."},
    {"The audio output was lost.", "Die Audioausgabe ist verloren gegangen."},
    {"RuvuVAR multi-channel audio detected", "RuvuVAR-Mehrkanalaudio erkannt"},
    {"%@ contains %ld channels. Do you want to split it into separately playable tracks inside the player?",
        "%@ enthält %ld Kanäle. Möchtest du die Datei im Player in einzeln abspielbare Titel aufteilen?"},
    {"Split Tracks", "Titel aufteilen"},
    {"Open As Is", "Unverändert öffnen"},
    {"Preparing managed audio files...", "Verwaltete Audiodateien werden vorbereitet ..."},
    {"Copying managed audio files... %ld%%", "Verwaltete Audiodateien werden kopiert ... %ld %%"},
    {"BPM analysis", "BPM-Analyse"},
    {"No reliable BPM found", "Kein verlässliches BPM gefunden"},
    {"Restore the system default window size?", "Systemstandardgröße des Fensters wiederherstellen?"},
    {"Restore", "Wiederherstellen"},
    {"Cancel", "Abbrechen"},
    {"Confirm", "Bestätigen"},
    {"OK", "OK"},
    {"Action Failed", "Aktion fehlgeschlagen"},
    {"Failure details:", "Fehlerdetails:"},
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
    {"Decoding", "Dekodierung"},
    {"Output", "Ausgabe"},
    {"Internal output format", "Internes Ausgabeformat"},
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
    {"Chinese", "Chinesisch"},
    {"English", "Englisch"},
    {"Audio decoding failed.", "Audiodekodierung fehlgeschlagen."},
    {"Audio playback failed.", "Audiowiedergabe fehlgeschlagen."},
    {"Channel %ld/%ld", "Kanal %ld/%ld"},
    {"Channel %ld", "Kanal %ld"},
    {"Decoding audio", "Audio wird dekodiert"},
    {"Selecting rhythmic segments", "Rhythmische Abschnitte werden ausgewählt"},
    {"Extracting rhythm features", "Rhythmusmerkmale werden extrahiert"},
    {"Extracting tempo candidates", "Tempokandidaten werden extrahiert"},
    {"Running beat tracking", "Beat-Tracking läuft"},
    {"Evaluating meter paths", "Taktpfade werden bewertet"},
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
};

} // namespace

std::span<const MVCatalogEntry> MVGermanCatalogEntries()
{
    return kEntries;
}
