// French interface texts, keyed by the English text of each pair.
// A translation keeps the format directives of its key; "%n$" reorders the arguments.
#include "foundation/catalogs/MVCatalogTables.h"

namespace {

constexpr MVCatalogEntry kEntries[] = {
    {"Settings", "Réglages"},
    {"About %@", "À propos de %@"},
    {"Settings…", "Réglages…"},
    {"Quit %@", "Quitter %@"},
    {"File", "Fichier"},
    {"Open…", "Ouvrir…"},
    {"General", "Général"},
    {"View", "Présentation"},
    {"Audio", "Audio"},
    {"Shortcuts", "Raccourcis"},
    {"Launch, language, storage", "Lancement, langue, stockage"},
    {"Theme, waveform, columns", "Thème, forme d’onde, colonnes"},
    {"Import, decode, output", "Importation, décodage, sortie"},
    {"Shortcuts and system control", "Raccourcis et contrôle système"},
    {"Open Application Support", "Ouvrir Application Support"},
    {"Open Cache Folder", "Ouvrir le dossier du cache"},
    {"Open Managed Playlists Folder", "Ouvrir le dossier des listes gérées"},
    {"Default launch volume:", "Volume par défaut au lancement :"},
    {"Remember volume on quit", "Mémoriser le volume à la fermeture"},
    {"Rewind seconds:", "Secondes de retour :"},
    {"Forward seconds:", "Secondes d’avance :"},
    {"Click to play:", "Lecture au clic :"},
    {"Double-click play", "Lecture par double-clic"},
    {"Single-click play", "Lecture par simple clic"},
    {"Controls the jump amount for the bottom rewind and forward buttons, and updates their icons immediately.",
        "Définit l’amplitude du saut des boutons de retour et d’avance en bas, et met à jour leurs icônes "
        "immédiatement."},
    {"Controls the jump amount for the bottom transport buttons and updates their icons immediately.",
        "Définit l’amplitude du saut des boutons de transport en bas et met à jour leurs icônes immédiatement."},
    {"Controls whether tracks start on single click or double click in the track list and search results.",
        "Définit si les morceaux démarrent par simple clic ou par double-clic dans la liste des morceaux et les "
        "résultats de recherche."},
    {"Interface language:", "Langue de l’interface :"},
    {"Use this player for all supported audio files",
        "Utiliser ce lecteur pour tous les fichiers audio pris en charge"},
    {"Use this player for all supported audio files?",
        "Utiliser ce lecteur pour tous les fichiers audio pris en charge ?"},
    {"Registers every audio format that this player genuinely supports as the system default opener. Because of "
     "Apple's system requirements, macOS may show multiple confirmation dialogs in a row. This is normal, and you can "
     "still change them back later in Finder.",
        "Enregistre chaque format audio réellement pris en charge par ce lecteur comme application d’ouverture par "
        "défaut du système. Le système peut afficher plusieurs demandes de confirmation d’affilée. C’est normal, et "
        "vous pourrez toujours revenir en arrière plus tard dans le gestionnaire de fichiers."},
    {"Sets supported audio formats as the default opener. macOS may show multiple confirmation dialogs, and you can "
     "still change them back in Finder.",
        "Définit ce lecteur comme application d’ouverture par défaut des formats audio pris en charge. Le système peut "
        "afficher plusieurs demandes de confirmation, et vous pourrez toujours revenir en arrière dans le gestionnaire "
        "de fichiers."},
    {"Applying default associations...", "Application des associations par défaut..."},
    {"This changes the system-wide default opener for %lu supported audio types to %@. Because of Apple's system "
     "requirements, macOS may show multiple confirmation dialogs in a row. This is normal and not a problem with the "
     "app, and you can still change them back later in Finder.",
        "L’application d’ouverture par défaut de tout le système pour %lu types audio pris en charge va devenir %@. Le "
        "système peut afficher plusieurs demandes de confirmation d’affilée. C’est normal et ne signale aucun problème "
        "de l’app, et vous pourrez toujours revenir en arrière plus tard dans le gestionnaire de fichiers."},
    {"Playlist storage", "Stockage des listes de lecture"},
    {"Cache folder", "Dossier du cache"},
    {"Managed playlists folder", "Dossier des listes gérées"},
    {"Playlists that use managed-library mode store their local audio copies here, and the playlist stays synchronized "
     "with this folder.",
        "Les listes de lecture en mode bibliothèque gérée stockent ici leurs copies audio locales et restent "
        "synchronisées avec ce dossier."},
    {"Temporary playlists are not written to disk and start empty on each launch.",
        "Les listes de lecture temporaires ne sont pas enregistrées sur le disque et sont vides à chaque lancement."},
    {"Managed playlists store their local audio copies here and stay synchronized.",
        "Les listes gérées stockent ici leurs copies audio locales et restent synchronisées."},
    {"Temporary playlists are not saved and reset on launch.",
        "Les listes temporaires ne sont pas enregistrées et sont réinitialisées au lancement."},
    {"Theme:", "Thème :"},
    {"Follow System", "Suivre le système"},
    {"Light", "Clair"},
    {"Dark", "Sombre"},
    {"Window transparency:", "Transparence de la fenêtre :"},
    {"Floating block transparency:", "Transparence des blocs flottants :"},
    {"Restore last window layout on launch", "Restaurer la dernière disposition de fenêtre au lancement"},
    {"Save current as default", "Enregistrer l’actuelle par défaut"},
    {"Restore system default size", "Rétablir la taille système par défaut"},
    {"Window size and the center divider are saved together. When enabled, launch restores the last layout; otherwise "
     "it uses your saved default or the system default.",
        "La taille de la fenêtre et le séparateur central sont enregistrés ensemble. Si l’option est activée, le "
        "lancement restaure la dernière disposition ; sinon, il utilise votre réglage par défaut enregistré ou celui "
        "du système."},
    {"Saving the default also stores the divider position. Restoring the system default clears that custom value.",
        "L’enregistrement par défaut mémorise aussi la position du séparateur. Rétablir la valeur système efface cette "
        "valeur personnalisée."},
    {"Accent color:", "Couleur d’accent :"},
    {"Reset Default", "Rétablir par défaut"},
    {"Track column contents:", "Contenu des colonnes de morceaux :"},
    {"Restore Defaults", "Rétablir les valeurs par défaut"},
    {"Switches the main window between system, light, and dark appearance.",
        "Fait passer la fenêtre principale entre l’apparence du système, claire et sombre."},
    {"Affects only the three main panels. 100% keeps the glass look; 0% turns them solid.",
        "Ne concerne que les trois panneaux principaux. 100 % conserve l’effet verre ; 0 % les rend opaques."},
    {"Affects only floating blocks such as headers and transport panels. 100% gives the strongest glass look; 0% makes "
     "them solid.",
        "Ne concerne que les blocs flottants comme les en-têtes et les panneaux de transport. 100 % donne l’effet "
        "verre le plus marqué ; 0 % les rend opaques."},
    {"Sets the global accent color without changing the neutral white/gray palette.",
        "Définit la couleur d’accent globale sans modifier la palette neutre blanc/gris."},
    {"Title stays fixed on the far left, and Artist is the default first adjustable column. This area controls "
     "visibility, order, and divider sizes, and Restore Defaults resets them together.",
        "Le titre reste fixé à l’extrême gauche, et Artiste est par défaut la première colonne réglable. Cette zone "
        "règle l’affichage, l’ordre et la taille des séparateurs, et « Rétablir les valeurs par défaut » les "
        "réinitialise ensemble."},
    {"Restore default accent color?", "Rétablir la couleur d’accent par défaut ?"},
    {"This will restore the current accent color to the default value.",
        "La couleur d’accent actuelle va être rétablie à sa valeur par défaut."},
    {"Restore track columns to defaults?", "Rétablir les colonnes de morceaux par défaut ?"},
    {"This restores both the visible track columns and the saved divider positions / sizes back to their defaults.",
        "Les colonnes de morceaux visibles ainsi que les positions et tailles enregistrées des séparateurs vont être "
        "rétablies à leurs valeurs par défaut."},
    {"Artist", "Artiste"},
    {"Notes", "Notes"},
    {"Tag Tempo", "Tempo du tag"},
    {"Playlists", "Listes de lecture"},
    {"Search", "Rechercher"},
    {"Search all playlists", "Rechercher dans toutes les listes"},
    {"No matching tracks", "Aucun morceau correspondant"},
    {"Playlist Actions", "Actions sur la liste"},
    {"Open Managed Playlist Folder", "Ouvrir le dossier de la liste gérée"},
    {"Track Actions", "Actions sur le morceau"},
    {"New Playlist", "Nouvelle liste de lecture"},
    {"Add Audio to Playlist", "Ajouter de l’audio à la liste"},
    {"Switch appearance mode", "Changer d’apparence"},
    {"Waveform channels:", "Canaux de la forme d’onde :"},
    {"Mono waveform", "Forme d’onde mono"},
    {"Stereo waveform", "Forme d’onde stéréo"},
    {"Auto Detect", "Détection automatique"},
    {"Mono shows one merged waveform; stereo splits top and bottom; Auto follows the file’s channel count.",
        "Mono affiche une seule forme d’onde fusionnée ; stéréo la sépare en haut et en bas ; Auto suit le nombre de "
        "canaux du fichier."},
    {"Automatically split RuvuVAR by default", "Scinder automatiquement les RuvuVAR par défaut"},
    {"Disabled by default. When enabled, RuvuVAR files with multi-track iXML metadata split automatically; when "
     "disabled, the app asks each time.",
        "Désactivé par défaut. Si l’option est activée, les fichiers RuvuVAR dotés de métadonnées iXML multipistes "
        "sont scindés automatiquement ; sinon, l’app le demande à chaque fois."},
    {"Sample rate:", "Fréquence d’échantillonnage :"},
    {"Bitrate:", "Débit binaire :"},
    {"PCM encoding", "Encodage PCM"},
    {"32-bit float", "Virgule flottante 32 bits"},
    {"64-bit float", "Virgule flottante 64 bits"},
    {"128-bit float", "Virgule flottante 128 bits"},
    {"Takes effect after restart.", "Prend effet après le redémarrage."},
    {"Playback and scrub preview are managed separately so they do not fight over state.",
        "La lecture et l’aperçu de défilement sont gérés séparément pour ne pas se disputer l’état."},
    {"Open File", "Ouvrir un fichier"},
    {"Open Settings", "Ouvrir les réglages"},
    {"Quit App", "Quitter l’app"},
    {"Title", "Titre"},
    {"Format", "Format"},
    {"Encoding", "Encodage"},
    {"Sample Rate", "Fréquence d’échantillonnage"},
    {"Bit Depth / Bitrate", "Profondeur / Débit"},
    {"Channels", "Canaux"},
    {"Time", "Durée"},
    {"Timecode", "Timecode"},
    {"SMPTE Frame Rate", "Fréquence d’images SMPTE"},
    {"Tags", "Tags"},
    {"Recorder", "Enregistreur"},
    {"Move Up", "Monter"},
    {"Move Down", "Descendre"},
    {"Unknown Audio", "Audio inconnu"},
    {"Temporary", "Temporaire"},
    {"Temporary Playlist", "Liste de lecture temporaire"},
    {"Ready.", "Prêt."},
    {"Playlist \"%@\" has %lu tracks.", "La liste de lecture « %@ » contient %lu morceaux."},
    {"BPM not analyzed", "BPM non analysé"},
    {"Analyze BPM", "Analyser le BPM"},
    {"Re-analyze BPM", "Réanalyser le BPM"},
    {"Analyzing BPM…", "Analyse du BPM…"},
    {"Analyze Key", "Analyser la tonalité"},
    {"Re-analyze Key", "Réanalyser la tonalité"},
    {"Analyzing Key…", "Analyse de la tonalité…"},
    {"Key analysis failed.", "L’analyse de la tonalité a échoué."},
    {"Rename Playlist", "Renommer la liste"},
    {"Disable Managed Library", "Désactiver la bibliothèque gérée"},
    {"Convert Playlist to Managed Library", "Convertir la liste en bibliothèque gérée"},
    {"Delete Playlist", "Supprimer la liste"},
    {"Reveal in Finder", "Afficher dans le gestionnaire de fichiers"},
    {"Remove from Playlist", "Retirer de la liste"},
    {"Play Next", "Lire ensuite"},
    {"Show Playlist", "Afficher la liste"},
    {"Loaded and ready to play.", "Chargé et prêt à être lu."},
    {"Playing.", "Lecture."},
    {"Paused.", "En pause."},
    {"Stopped.", "Arrêté."},
    {"Back %ld Seconds", "Reculer de %ld secondes"},
    {"Forward %ld Seconds", "Avancer de %ld secondes"},
    {"Seeked.", "Position modifiée."},
    {"Seek failed.", "Impossible de changer de position."},
    {"Seeked and resumed playback.", "Position modifiée et lecture reprise."},
    {"Playback finished.", "Lecture terminée."},
    {"The audio output was lost.", "La sortie audio a été perdue."},
    {"RuvuVAR multi-channel audio detected", "Audio multicanal RuvuVAR détecté"},
    {"%@ contains %ld channels. Do you want to split it into separately playable tracks inside the player?",
        "%@ contient %ld canaux. Voulez-vous le scinder en morceaux lisibles séparément dans le lecteur ?"},
    {"Split Tracks", "Scinder les pistes"},
    {"Open As Is", "Ouvrir tel quel"},
    {"Preparing managed audio files...", "Préparation des fichiers audio gérés..."},
    {"Copying managed audio files... %ld%%", "Copie des fichiers audio gérés... %ld %%"},
    {"BPM analysis", "Analyse du BPM"},
    {"No reliable BPM found", "Aucun BPM fiable trouvé"},
    {"Restore the system default window size?", "Rétablir la taille de fenêtre par défaut du système ?"},
    {"Restore", "Rétablir"},
    {"Cancel", "Annuler"},
    {"Confirm", "Confirmer"},
    {"OK", "OK"},
    {"Action Failed", "Échec de l’action"},
    {"Failure details:", "Détails de l’échec :"},
    {"The system did not provide more detail.", "Le système n’a fourni aucun détail supplémentaire."},
    {"Default handlers updated", "Applications par défaut mises à jour"},
    {"Default handlers partially updated", "Applications par défaut partiellement mises à jour"},
    {"Default handlers were not updated", "Les applications par défaut n’ont pas été mises à jour"},
    {"Adjusts only the three main frosted panels in the main window without fading the text, buttons, or playback "
     "controls inside them. 100% keeps the current glass look; 0% turns them into fully opaque solid panels.",
        "Ne règle que les trois panneaux givrés principaux de la fenêtre, sans estomper le texte, les boutons ni les "
        "commandes de lecture qu’ils contiennent. 100 % conserve l’effet verre actuel ; 0 % les transforme en panneaux "
        "entièrement opaques."},
    {"Separately controls the material transparency of floating blocks such as the playlist header, track header, "
     "transport block, playback mode block, volume block, and artwork block. 100% is the current maximum glass look; "
     "0% turns them fully solid.",
        "Règle séparément la transparence du matériau des blocs flottants comme l’en-tête de la liste, l’en-tête des "
        "morceaux, le bloc de transport, le bloc du mode de lecture, le bloc du volume et le bloc de l’illustration. "
        "100 % correspond à l’effet verre maximal actuel ; 0 % les rend entièrement opaques."},
    {"Window size and the divider between playlists and tracks are saved together. When enabled, launch restores the "
     "last layout. When disabled, launch uses your saved default size, or the built-in system default if you have not "
     "saved one yet.",
        "La taille de la fenêtre et le séparateur entre les listes et les morceaux sont enregistrés ensemble. Si "
        "l’option est activée, le lancement restaure la dernière disposition. Sinon, le lancement utilise votre taille "
        "par défaut enregistrée, ou la valeur système intégrée si vous n’en avez pas encore enregistré."},
    {"Saving the current default also stores the divider position. Restoring the system default clears that custom "
     "default and immediately resets the current window.",
        "L’enregistrement du réglage par défaut actuel mémorise aussi la position du séparateur. Rétablir la valeur "
        "système efface ce réglage personnalisé et réinitialise immédiatement la fenêtre actuelle."},
    {"Title always stays visible and stays at the far left. Artist is the default leftmost adjustable column. You can "
     "choose whether Format, Encoding, Sample Rate, Bit Depth / Bitrate, Channels, Time, Timecode, SMPTE Frame Rate, "
     "Tags, and Recorder are shown, and you can reorder those columns. Restore Defaults resets visibility, order, and "
     "divider positions / sizes together.",
        "Le titre reste toujours visible, à l’extrême gauche. Artiste est par défaut la colonne réglable la plus à "
        "gauche. Vous pouvez choisir d’afficher ou non Format, Encodage, Fréquence d’échantillonnage, Profondeur / "
        "Débit, Canaux, Durée, Timecode, Fréquence d’images SMPTE, Tags et Enregistreur, et réordonner ces colonnes. « "
        "Rétablir les valeurs par défaut » réinitialise ensemble l’affichage, l’ordre et les positions / tailles des "
        "séparateurs."},
    {"Mono mode shows one merged waveform; stereo mode places the left channel on top and the right channel below; "
     "Auto Detect switches according to the audio file’s actual channel count.",
        "Le mode mono affiche une seule forme d’onde fusionnée ; le mode stéréo place le canal gauche en haut et le "
        "canal droit en bas ; la détection automatique s’adapte au nombre réel de canaux du fichier audio."},
    {"Disabled by default for new installs. When enabled, every imported/opened RuvuVAR that carries multi-track iXML "
     "metadata is split into separately playable channels automatically; when disabled, the app keeps asking each "
     "time.",
        "Désactivé par défaut pour les nouvelles installations. Si l’option est activée, chaque RuvuVAR importé ou "
        "ouvert qui comporte des métadonnées iXML multipistes est automatiquement scindé en canaux lisibles séparément "
        "; sinon, l’app continue de le demander à chaque fois."},
    {"The player will first copy every track already in this playlist into the managed library folder. After that, any "
     "audio you drag into, import into, or copy into this playlist will also be copied there automatically. This "
     "playlist will play the internal copies first and stay synchronized with its folder.",
        "Le lecteur va d’abord copier tous les morceaux de cette liste dans le dossier de la bibliothèque gérée. "
        "Ensuite, tout audio que vous faites glisser, importez ou copiez dans cette liste y sera aussi copié "
        "automatiquement. Cette liste lira en priorité les copies internes et restera synchronisée avec son dossier."},
    {"The selected playlist does not have a managed folder to open.",
        "La liste sélectionnée n’a pas de dossier géré à ouvrir."},
    {"The managed folder for this playlist does not currently exist.",
        "Le dossier géré de cette liste n’existe pas actuellement."},
    {"The current audio pipeline keeps decoding and output separated: normal playback prioritizes stability, while "
     "scrub preview uses an isolated real-time preview path so it does not interfere with the main engine.",
        "Le pipeline audio actuel sépare le décodage et la sortie : la lecture normale privilégie la stabilité, tandis "
        "que l’aperçu de défilement utilise un chemin d’aperçu en temps réel isolé pour ne pas perturber le moteur "
        "principal."},
    {"Decoding", "Décodage"},
    {"Output", "Sortie"},
    {"Internal output format", "Format de sortie interne"},
    {"Normal playback and real-time scrub preview use separate resource management so they do not fight over state "
     "during switching.",
        "La lecture normale et l’aperçu de défilement en temps réel gèrent leurs ressources séparément pour ne pas se "
        "disputer l’état lors des basculements."},
    {"This page lists the shortcuts and system media controls currently wired into the app.",
        "Cette page répertorie les raccourcis et les commandes multimédias du système actuellement reliés à l’app."},
    {"System media keys", "Touches multimédias du système"},
    {"Play / Pause / Previous / Next / Seek", "Lecture / Pause / Précédent / Suivant / Déplacement"},
    {"Waveform interaction", "Interaction avec la forme d’onde"},
    {"Click to seek; drag to scrub; double-click volume values to type directly",
        "Cliquer pour se déplacer ; faire glisser pour défiler ; double-cliquer sur les valeurs de volume pour les "
        "saisir directement"},
    {"Chinese", "Chinois"},
    {"English", "Anglais"},
    {"Audio decoding failed.", "Échec du décodage audio."},
    {"Audio playback failed.", "Échec de la lecture audio."},
    {"Channel %ld/%ld", "Canal %ld/%ld"},
    {"Channel %ld", "Canal %ld"},
    {"Decoding audio", "Décodage de l’audio"},
    {"Selecting rhythmic segments", "Sélection des segments rythmiques"},
    {"Extracting rhythm features", "Extraction des caractéristiques rythmiques"},
    {"Extracting tempo candidates", "Extraction des candidats de tempo"},
    {"Running beat tracking", "Suivi des temps en cours"},
    {"Evaluating meter paths", "Évaluation des chemins de mesure"},
    {"Aggregating global beat grid", "Agrégation de la grille de temps globale"},
    {"Finalizing BPM result", "Finalisation du résultat BPM"},
    {"This clears your saved startup default and restores the current main window size plus the divider position "
     "between playlists and tracks back to the built-in system default.",
        "Ceci efface votre réglage de démarrage par défaut enregistré et rétablit la taille actuelle de la fenêtre "
        "principale ainsi que la position du séparateur entre les listes et les morceaux à la valeur système "
        "intégrée."},
    {"Tried %lu audio types.", "%lu types audio essayés."},
    {"Changed %lu items; %lu items were already using this player.",
        "%lu éléments modifiés ; %lu éléments utilisaient déjà ce lecteur."},
    {"%lu items failed.", "Échec de %lu éléments."},
    {"- The remaining %lu items can be continued through the next run and macOS confirmation flow.",
        "- Les %lu éléments restants pourront être traités lors de la prochaine exécution et de la procédure de "
        "confirmation du système."},
    {"If macOS still needs your consent or manual follow-up, click “%@”.",
        "Si le système a encore besoin de votre accord ou d’une action manuelle, cliquez sur « %@ »."},
};

} // namespace

std::span<const MVCatalogEntry> MVFrenchCatalogEntries()
{
    return kEntries;
}
