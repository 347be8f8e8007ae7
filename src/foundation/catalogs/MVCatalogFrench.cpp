// French interface texts, keyed by the English text of each pair.
// A translation keeps the format directives of its key; "%n$" reorders the arguments.
#include "foundation/catalogs/MVCatalogTables.h"

namespace {

constexpr MVCatalogEntry kEntries[] = {{"Settings", "Réglages"}, {"About %@", "À propos de %@"},
    {"Settings…", "Réglages…"}, {"Quit %@", "Quitter %@"}, {"File", "Fichier"}, {"Open…", "Ouvrir…"},
    {"%@ has been downloaded and verified.\nShow it in the file manager?",
        "%@ a été téléchargé et vérifié.\nL’afficher dans le gestionnaire de fichiers ?"},
    {"A managed-library task is already running. Please wait.",
        "Une tâche de la bibliothèque gérée est déjà en cours. Veuillez patienter."},
    {"Are you sure you want to delete \"%@\"? This action cannot be undone.",
        "Voulez-vous vraiment supprimer « %@ » ? Cette action est irréversible."},
    {"Are you sure you want to delete the selected %lu playlists? This action cannot be undone.",
        "Voulez-vous vraiment supprimer les %lu listes de lecture sélectionnées ? Cette action est irréversible."},
    {"Bring All to Front", "Tout ramener au premier plan"}, {"Build %@\n", "Build %@\n"},
    {"Check for Updates…", "Rechercher des mises à jour…"}, {"Close Window", "Fermer la fenêtre"},
    {"Convert to Managed Library", "Convertir en bibliothèque gérée"}, {"Copy", "Copier"},
    {"Current build is newer than the published release",
        "La version actuelle est plus récente que la version publiée"},
    {"Current version %@\n", "Version actuelle %@\n"},
    {"Current version %@; latest server version %@.", "Version actuelle %@ ; dernière version sur le serveur %@."},
    {"Current version %@; the latest server version is %@.",
        "Version actuelle %@ ; la dernière version sur le serveur est %@."},
    {"Current: Play Once", "Actuel : lire une fois"}, {"Current: Repeat One", "Actuel : répéter un morceau"},
    {"Current: Sequential", "Actuel : séquentiel"}, {"Current: Shuffle", "Actuel : aléatoire"}, {"Cut", "Couper"},
    {"Download and Open", "Télécharger et ouvrir"}, {"Edit", "Édition"},
    {"Enter a new playlist name", "Saisissez un nouveau nom de liste de lecture"},
    {"Enter a playlist name", "Saisissez un nom de liste de lecture"},
    {"Example: Favorites / Running / Night", "Exemple : Favoris / Course / Nuit"},
    {"Failed to download the update", "Échec du téléchargement de la mise à jour"},
    {"Failed to rename the managed playlist folder.",
        "Impossible de renommer le dossier de la liste de lecture gérée."},
    {"File size: %@\n", "Taille du fichier : %@\n"}, {"Find", "Rechercher"},
    {"Hide Video Window", "Masquer la fenêtre vidéo"}, {"Latest version %@\n", "Dernière version %@\n"},
    {"Lock Gain", "Verrouiller le gain"}, {"Mute", "Couper le son"},
    {"No additional release notes were provided.", "Aucune note de version supplémentaire n’a été fournie."},
    {"Paste", "Coller"}, {"Play Tuning Fork", "Jouer le diapason"}, {"Playback", "Lecture"},
    {"Playlist name cannot be empty.", "Le nom de la liste de lecture ne peut pas être vide."},
    {"Please select a track first.", "Veuillez d’abord sélectionner un morceau."}, {"Redo", "Rétablir"},
    {"Remove \"%@\" from \"%@\"?", "Retirer « %@ » de « %@ » ?"},
    {"Remove the selected %lu tracks from \"%@\"?", "Retirer les %lu morceaux sélectionnés de « %@ » ?"},
    {"Select All", "Tout sélectionner"}, {"Show Video Window", "Afficher la fenêtre vidéo"},
    {"Show in File Manager", "Afficher dans le gestionnaire de fichiers"}, {"Stop Tuning Fork", "Arrêter le diapason"},
    {"System version does not meet the update requirement",
        "La version du système ne satisfait pas aux exigences de la mise à jour"},
    {"The Temporary playlist cannot be deleted. Please select a saved playlist first.",
        "La liste de lecture temporaire ne peut pas être supprimée. Sélectionnez d’abord une liste enregistrée."},
    {"The Temporary playlist cannot be renamed. Please select a saved playlist first.",
        "La liste de lecture temporaire ne peut pas être renommée. Sélectionnez d’abord une liste enregistrée."},
    {"The update operation failed.", "L’opération de mise à jour a échoué."},
    {"The update server could not be reached right now. Please try again later.",
        "Le serveur de mise à jour est injoignable pour le moment. Réessayez plus tard."},
    {"This system is too old to install the update.", "Ce système est trop ancien pour installer la mise à jour."},
    {"This track is currently unavailable for playback.", "Ce morceau ne peut pas être lu pour le moment."},
    {"Unable to fetch update information", "Impossible d’obtenir les informations de mise à jour"},
    {"Unable to locate this audio file.", "Impossible de localiser ce fichier audio."}, {"Undo", "Annuler"},
    {"Unknown", "Inconnu"}, {"Unlock Gain", "Déverrouiller le gain"}, {"Unmute", "Rétablir le son"},
    {"Update available", "Mise à jour disponible"}, {"Update package is ready", "Le paquet de mise à jour est prêt"},
    {"Update package verification failed", "La vérification du paquet de mise à jour a échoué"}, {"Window", "Fenêtre"},
    {"You're up to date", "Vous êtes à jour"}, {"General", "Général"}, {"View", "Présentation"}, {"Audio", "Audio"},
    {"Shortcuts", "Raccourcis"}, {"Launch, language, storage", "Lancement, langue, stockage"},
    {"Theme, waveform, columns", "Thème, forme d’onde, colonnes"},
    {"Import, decode, output", "Importation, décodage, sortie"},
    {"Shortcuts and system control", "Raccourcis et contrôle système"},
    {"Open Application Support", "Ouvrir Application Support"}, {"Open Cache Folder", "Ouvrir le dossier du cache"},
    {"Open Managed Playlists Folder", "Ouvrir le dossier des listes gérées"},
    {"Default launch volume:", "Volume par défaut au lancement :"},
    {"Remember volume on quit", "Mémoriser le volume à la fermeture"}, {"Rewind seconds:", "Secondes de retour :"},
    {"Forward seconds:", "Secondes d’avance :"}, {"Click to play:", "Lecture au clic :"},
    {"Double-click play", "Lecture par double-clic"}, {"Single-click play", "Lecture par simple clic"},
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
    {"Playlist storage", "Stockage des listes de lecture"}, {"Cache folder", "Dossier du cache"},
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
    {"Theme:", "Thème :"}, {"Follow System", "Suivre le système"}, {"Light", "Clair"}, {"Dark", "Sombre"},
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
    {"Accent color:", "Couleur d’accent :"}, {"Reset Default", "Rétablir par défaut"},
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
    {"Artist", "Artiste"}, {"Notes", "Notes"}, {"Tag Tempo", "Tempo du tag"}, {"Playlists", "Listes de lecture"},
    {"Search", "Rechercher"}, {"Search all playlists", "Rechercher dans toutes les listes"},
    {"No matching tracks", "Aucun morceau correspondant"}, {"Playlist Actions", "Actions sur la liste"},
    {"Open Managed Playlist Folder", "Ouvrir le dossier de la liste gérée"},
    {"Track Actions", "Actions sur le morceau"}, {"New Playlist", "Nouvelle liste de lecture"},
    {"Add Audio to Playlist", "Ajouter de l’audio à la liste"}, {"Switch appearance mode", "Changer d’apparence"},
    {"Waveform channels:", "Canaux de la forme d’onde :"}, {"Mono waveform", "Forme d’onde mono"},
    {"Stereo waveform", "Forme d’onde stéréo"}, {"Auto Detect", "Détection automatique"},
    {"Mono shows one merged waveform; stereo splits top and bottom; Auto follows the file’s channel count.",
        "Mono affiche une seule forme d’onde fusionnée ; stéréo la sépare en haut et en bas ; Auto suit le nombre de "
        "canaux du fichier."},
    {"Automatically split RuvuVAR by default", "Scinder automatiquement les RuvuVAR par défaut"},
    {"Disabled by default. When enabled, RuvuVAR files with multi-track iXML metadata split automatically; when "
     "disabled, the app asks each time.",
        "Désactivé par défaut. Si l’option est activée, les fichiers RuvuVAR dotés de métadonnées iXML multipistes "
        "sont scindés automatiquement ; sinon, l’app le demande à chaque fois."},
    {"Sample rate:", "Fréquence d’échantillonnage :"}, {"Bitrate:", "Débit binaire :"},
    {"PCM encoding", "Encodage PCM"}, {"32-bit float", "Virgule flottante 32 bits"},
    {"64-bit float", "Virgule flottante 64 bits"}, {"128-bit float", "Virgule flottante 128 bits"},
    {"Takes effect after restart.", "Prend effet après le redémarrage."},
    {"Playback and scrub preview are managed separately so they do not fight over state.",
        "La lecture et l’aperçu de défilement sont gérés séparément pour ne pas se disputer l’état."},
    {"Open File", "Ouvrir un fichier"}, {"Open Settings", "Ouvrir les réglages"},
    {"Current: Light mode. Click to switch to Dark mode.", "Actuel : mode clair. Cliquez pour passer au mode sombre."},
    {"Current: Dark mode. Click to switch to Custom mode.",
        "Actuel : mode sombre. Cliquez pour passer au mode personnalisé."},
    {"Current: Custom mode. Click to switch to Follow System.",
        "Actuel : mode personnalisé. Cliquez pour suivre le système."},
    {"Current: Follow System. Click to switch to Light mode.",
        "Actuel : suivre le système. Cliquez pour passer au mode clair."},
    {"Stop tuning fork reference tone", "Arrêter le son de référence du diapason"},
    {"Play tuning fork reference tone", "Jouer le son de référence du diapason"},
    {"Disable ZUNO Mode particle effects", "Désactiver les effets de particules du mode ZUNO"},
    {"Enable ZUNO Mode particle effects", "Activer les effets de particules du mode ZUNO"},
    {"No video window is available for the current media", "Aucune fenêtre vidéo pour le média actuel"},
    {"Hide video window", "Masquer la fenêtre vidéo"}, {"Show video window", "Afficher la fenêtre vidéo"},
    {"The tuning fork reference tone could not be found.", "Le son de référence du diapason est introuvable."},
    {"Select or play a track before importing a subtitle file.",
        "Sélectionnez ou lisez un morceau avant d’importer un fichier de sous-titres."},
    {"Failed to import subtitle file.", "Impossible d’importer le fichier de sous-titres."},
    {"Subtitle file path is invalid.", "Le chemin du fichier de sous-titres n’est pas valide."},
    {"Quit App", "Quitter l’app"}, {"Title", "Titre"}, {"Format", "Format"}, {"Encoding", "Encodage"},
    {"Sample Rate", "Fréquence d’échantillonnage"}, {"Bit Depth / Bitrate", "Profondeur / Débit"},
    {"Channels", "Canaux"}, {"Time", "Durée"}, {"Timecode", "Timecode"},
    {"SMPTE Frame Rate", "Fréquence d’images SMPTE"}, {"Tags", "Tags"}, {"Recorder", "Enregistreur"},
    {"Move Up", "Monter"}, {"Move Down", "Descendre"}, {"Unknown Audio", "Audio inconnu"}, {"Temporary", "Temporaire"},
    {"Temporary Playlist", "Liste de lecture temporaire"}, {"Ready.", "Prêt."},
    {"Playlist \"%@\" has %lu tracks.", "La liste de lecture « %@ » contient %lu morceaux."},
    {"BPM not analyzed", "BPM non analysé"}, {"Analyze BPM", "Analyser le BPM"},
    {"Re-analyze BPM", "Réanalyser le BPM"}, {"Analyzing BPM…", "Analyse du BPM…"},
    {"Analyze Key", "Analyser la tonalité"}, {"Re-analyze Key", "Réanalyser la tonalité"},
    {"Analyzing Key…", "Analyse de la tonalité…"}, {"Key analysis failed.", "L’analyse de la tonalité a échoué."},
    {"Rename Playlist", "Renommer la liste"}, {"Disable Managed Library", "Désactiver la bibliothèque gérée"},
    {"Convert Playlist to Managed Library", "Convertir la liste en bibliothèque gérée"},
    {"Delete Playlist", "Supprimer la liste"}, {"Reveal in Finder", "Afficher dans le gestionnaire de fichiers"},
    {"Remove from Playlist", "Retirer de la liste"}, {"Play Next", "Lire ensuite"},
    {"Show Playlist", "Afficher la liste"}, {"Loaded and ready to play.", "Chargé et prêt à être lu."},
    {"Playing.", "Lecture."}, {"Paused.", "En pause."}, {"Stopped.", "Arrêté."},
    {"Back %ld Seconds", "Reculer de %ld secondes"}, {"Forward %ld Seconds", "Avancer de %ld secondes"},
    {"Seeked.", "Position modifiée."}, {"Seek failed.", "Impossible de changer de position."},
    {"Seeked and resumed playback.", "Position modifiée et lecture reprise."},
    {"Playback finished.", "Lecture terminée."}, {"The audio output was lost.", "La sortie audio a été perdue."},
    {"RuvuVAR multi-channel audio detected", "Audio multicanal RuvuVAR détecté"},
    {"%@ contains %ld channels. Do you want to split it into separately playable tracks inside the player?",
        "%@ contient %ld canaux. Voulez-vous le scinder en morceaux lisibles séparément dans le lecteur ?"},
    {"Split Tracks", "Scinder les pistes"}, {"Open As Is", "Ouvrir tel quel"},
    {"Preparing managed audio files...", "Préparation des fichiers audio gérés..."},
    {"Copying managed audio files... %ld%%", "Copie des fichiers audio gérés... %ld %%"},
    {"BPM analysis", "Analyse du BPM"}, {"No reliable BPM found", "Aucun BPM fiable trouvé"},
    {"Restore the system default window size?", "Rétablir la taille de fenêtre par défaut du système ?"},
    {"Restore", "Rétablir"}, {"Cancel", "Annuler"}, {"Confirm", "Confirmer"}, {"OK", "OK"},
    {"Action Failed", "Échec de l’action"}, {"Failure details:", "Détails de l’échec :"},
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
    {"Decoding", "Décodage"}, {"Output", "Sortie"}, {"Internal output format", "Format de sortie interne"},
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
    {"Chinese", "Chinois"}, {"English", "Anglais"}, {"Audio decoding failed.", "Échec du décodage audio."},
    {"Audio playback failed.", "Échec de la lecture audio."}, {"Channel %ld/%ld", "Canal %ld/%ld"},
    {"Channel %ld", "Canal %ld"}, {"Decoding audio", "Décodage de l’audio"},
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
    {"Press shortcut…", "Appuyez sur un raccourci…"}, {"Not set", "Non défini"}, {"Space", "Espace"},
    {"Return", "Retour"}, {"Tab", "Tab"},
    {"This installed app does not currently claim that it can open this audio type, so the system rejected the "
     "default-handler change.",
        "Cette app installée ne déclare pas pour l’instant pouvoir ouvrir ce type audio ; le système a donc refusé de "
        "changer l’application par défaut."},
    {"The system did not confirm the new default handler.",
        "Le système n’a pas confirmé la nouvelle application par défaut."},
    {"The system did not provide a writable audio content type object.",
        "Le système n’a fourni aucun objet de type de contenu audio modifiable."},
    {"This system does not provide the interactive default-association API.",
        "Ce système ne fournit pas l’API interactive d’association par défaut."},
    {"The default-association API is currently unavailable.",
        "L’API d’association par défaut est actuellement indisponible."},
    {"You cancelled the system confirmation, so this file type was not changed.",
        "Vous avez annulé la confirmation du système ; ce type de fichier n’a donc pas été modifié."},
    {"Missing content type identifier, so the app cannot request system confirmation.",
        "Identifiant de type de contenu manquant : l’app ne peut pas demander la confirmation du système."},
    {"The current app path is invalid, so the app cannot request system confirmation.",
        "Le chemin de l’app actuelle n’est pas valide : impossible de demander la confirmation du système."},
    {"Unable to register the current app with the system file-type database: %@",
        "Impossible d’enregistrer l’app actuelle dans la base des types de fichiers du système : %@"},
    {"The current app is missing its bundle identifier, so the system cannot write default file associations.",
        "L’app actuelle n’a pas d’identifiant de paquet : le système ne peut pas enregistrer les associations par "
        "défaut."},
    {"The current app path is invalid, so the system cannot change default file associations.",
        "Le chemin de l’app actuelle n’est pas valide : le système ne peut pas modifier les associations par défaut."},
    {"The current app has no installed desktop entry (%@), so the system cannot use it as the default handler.",
        "L’app actuelle n’a pas d’entrée de bureau installée (%@) : le système ne peut pas l’utiliser comme "
        "application par défaut."},
    {"The current app's program file is missing, so the system cannot change default file associations.",
        "Le fichier programme de l’app actuelle est introuvable : le système ne peut pas modifier les associations par "
        "défaut."},
    {"Your configuration folder (%@) is not writable, so the default file associations cannot be recorded. Make the "
     "folder writable, then try again.",
        "Votre dossier de configuration (%@) n’est pas accessible en écriture : les associations par défaut ne peuvent "
        "pas être enregistrées. Rendez le dossier accessible en écriture, puis réessayez."},
    {"Open Configuration Folder", "Ouvrir le dossier de configuration"},
    {"Open System Help", "Ouvrir l’aide du système"}, {"%@ audio", "Audio %@"}, {"Audio file", "Fichier audio"},
    {"The system returned error %d.", "Le système a renvoyé l’erreur %d."},
    {"Unable to fetch update information.", "Impossible de récupérer les informations de mise à jour."},
    {"Failed to download the update package.", "Échec du téléchargement du paquet de mise à jour."},
    {"Only secure HTTPS addresses are allowed.", "Seules les adresses HTTPS sécurisées sont autorisées."},
    {"The URL is invalid.", "L’URL n’est pas valide."}, {"The request timed out.", "La requête a expiré."},
    {"The server returned more data than allowed.", "Le serveur a renvoyé plus de données que permis."},
    {"Could not connect to the server.", "Impossible de se connecter au serveur."},
    {"A secure connection to the server could not be made.",
        "Impossible d’établir une connexion sécurisée avec le serveur."},
    {"The request was cancelled.", "La requête a été annulée."},
    {"The downloaded data could not be written.", "Impossible d’écrire les données téléchargées."},
    {"The network transfer failed.", "Le transfert réseau a échoué."},
    {"The update metadata format is invalid.", "Le format des informations de mise à jour n’est pas valide."},
    {"Timed out while fetching update information.",
        "Délai dépassé lors de la récupération des informations de mise à jour."},
    {"The update server returned an invalid response (%ld).",
        "Le serveur de mise à jour a renvoyé une réponse non valide (%ld)."},
    {"The update metadata is missing required fields.",
        "Des champs obligatoires manquent dans les informations de mise à jour."},
    {"Unable to prepare the update download directory.",
        "Impossible de préparer le dossier de téléchargement de la mise à jour."},
    {"Unable to verify the update package integrity.", "Impossible de vérifier l’intégrité du paquet de mise à jour."},
    {"The update package checksum failed verification and the file was removed.",
        "La somme de contrôle du paquet de mise à jour n’est pas valide ; le fichier a été supprimé."},
    {"Unable to save the downloaded update package.", "Impossible d’enregistrer le paquet de mise à jour téléchargé."},
    {"Unable to read the update package for verification.",
        "Impossible de lire le paquet de mise à jour pour le vérifier."},
    {"Failed to verify the update package.", "Échec de la vérification du paquet de mise à jour."},
    {"File & Window", "Fichier et fenêtre"}, {"Transport", "Contrôles de lecture"}, {"Volume & Gain", "Volume et gain"},
    {"Appearance & Tools", "Apparence et outils"}, {"Playlist", "Liste de lecture"},
    {"Current Audio Analysis", "Analyse de l’audio actuel"}, {"File Missing/Damaged", "Fichier manquant/endommagé"},
    {"The managed playlists folder is unavailable, so synchronization was skipped.",
        "Le dossier des listes de lecture gérées est indisponible ; la synchronisation a été ignorée."},
    {"Untitled Playlist", "Liste sans titre"},
    {"Unsupported subtitle format.", "Format de sous-titres non pris en charge."},
    {"Subtitle file is empty.", "Le fichier de sous-titres est vide."},
    {"Could not decode subtitle file text.", "Impossible de décoder le texte du fichier de sous-titres."},
    {"No usable subtitle timeline could be parsed.",
        "Aucune chronologie de sous-titres exploitable n’a pu être analysée."},
    {"Subtitle file is too large.", "Le fichier de sous-titres est trop volumineux."}, {"Close", "Fermer"},
    {"Minimize", "Réduire"}, {"Zoom", "Zoom"},
    {"Failed to import the shortcut preset.", "Échec de l’importation du préréglage de raccourcis."},
    {"Failed to import the appearance preset.", "Échec de l’importation du préréglage d’apparence."},
    {"Missing key-analysis buffer parameters.", "Paramètres de tampon de l’analyse de tonalité manquants."},
    {"Decoded audio produced no analyzable samples.", "L’audio décodé ne contient aucun échantillon analysable."},
    {"Key-analysis sample buffer length is invalid.",
        "La longueur du tampon d’échantillons de l’analyse de tonalité n’est pas valide."},
    {"Key-analysis sample rate is invalid.",
        "La fréquence d’échantillonnage de l’analyse de tonalité n’est pas valide."},
    {"Key analysis requires a local audio file.", "L’analyse de tonalité nécessite un fichier audio local."},
    {"No reliable key could be resolved.", "Aucune tonalité fiable n’a pu être déterminée."},
    {"Invalid key-analysis input.", "Entrée de l’analyse de tonalité non valide."},
    {"Key analysis ran out of memory.", "L’analyse de tonalité a manqué de mémoire."},
    {"Audio is too short for reliable key analysis.", "L’audio est trop court pour une analyse de tonalité fiable."},
    {"The key-analysis core reported an internal error.",
        "Le moteur d’analyse de tonalité a signalé une erreur interne."},
    {"Reading file metadata", "Lecture des métadonnées du fichier"},
    {"Preprocessing and trim analysis", "Prétraitement et analyse des silences"},
    {"Estimating key and A reference", "Estimation de la tonalité et du la de référence"},
    {"Finalizing result", "Finalisation du résultat"}, {" · Suspected tempo drift", " · Dérive de tempo suspectée"},
    {" · Low confidence", " · Faible confiance"}, {"Reference A is %.1f Hz", "Le la de référence est à %.1f Hz"},
    {"Detected %@ with modulation. Click to re-analyze.", "%@ détectée, avec modulation. Cliquez pour réanalyser."},
    {"Detected %@, %@, with modulation. Click to re-analyze.",
        "%@ détectée, %@, avec modulation. Cliquez pour réanalyser."},
    {"Detected %@. Click to re-analyze.", "%@ détectée. Cliquez pour réanalyser."},
    {"Detected %@, %@. Click to re-analyze.", "%@ détectée, %@. Cliquez pour réanalyser."},
    {"Analyzing key for the selected track", "Analyse de la tonalité du morceau sélectionné"},
    {"Shows the loudness metrics selected in Audio settings; click to re-analyze.",
        "Affiche les mesures de sonie choisies dans les réglages Audio ; cliquez pour réanalyser."},
    {"Analyzing loudness for the selected track with ITU-R BS.1770 / EBU R128.",
        "Mesure de la sonie du morceau sélectionné selon ITU-R BS.1770 / EBU R128."},
    {"Loudness analysis requires a local audio file.", "La mesure de sonie nécessite un fichier audio local."},
    {"Failed to initialize the loudness analysis decoder.", "Impossible d’initialiser le décodeur de mesure de sonie."},
    {"The loudness analysis sample rate is invalid.",
        "La fréquence d’échantillonnage de la mesure de sonie n’est pas valide."},
    {"Failed to allocate loudness analysis state.", "Impossible d’allouer l’état de la mesure de sonie."},
    {"Failed to initialize the true-peak resampler.", "Impossible d’initialiser le rééchantillonneur de crête réelle."},
    {"Failed to decode audio for loudness analysis.", "Échec du décodage de l’audio pour la mesure de sonie."},
    {"The audio is too short for reliable loudness analysis.",
        "L’audio est trop court pour une mesure de sonie fiable."},
    {"Invalid loudness buffer parameters.", "Paramètres de tampon de sonie non valides."},
    {"Failed to allocate the loudness analysis buffer.", "Impossible d’allouer le tampon de mesure de sonie."},
    {"Invalid true-peak resampler parameters.", "Paramètres du rééchantillonneur de crête réelle non valides."},
    {"Failed to oversample audio for true-peak analysis.",
        "Échec du suréchantillonnage de l’audio pour la mesure de crête réelle."},
    {"Failed to flush the true-peak resampler.", "Impossible de vider le rééchantillonneur de crête réelle."},
    {"Loudness analysis failed.", "La mesure de sonie a échoué."},
    {"No reliable loudness result could be derived.", "Aucun résultat de sonie fiable n’a pu être obtenu."},
    {"Decoding audio and measuring loudness", "Décodage de l’audio et mesure de la sonie"}, {"None", "Aucun"},
    {"ZUNO Mode", "Mode ZUNO"}, {"Video Window", "Fenêtre vidéo"}, {"Tuning Fork", "Diapason"}, {"Matrix", "Matrice"},
    {"Theme", "Thème"}, {"The playlist object is invalid.", "L’objet liste de lecture n’est pas valide."},
    {"The current playlist name cannot be used as a managed folder name. Rename the playlist first.",
        "Le nom actuel de la liste ne peut pas servir de nom de dossier géré. Renommez d’abord la liste."},
    {"The managed folder metadata file is invalid.", "Le fichier de métadonnées du dossier géré n’est pas valide."},
    {"A managed folder with this name already exists and belongs to another playlist. Rename the playlist first.",
        "Un dossier géré portant ce nom existe déjà et appartient à une autre liste. Renommez d’abord la liste."},
    {"The new playlist name cannot be used as a managed folder name.",
        "Le nouveau nom de la liste ne peut pas servir de nom de dossier géré."},
    {"The destination managed folder already exists, so the playlist cannot be renamed.",
        "Le dossier géré de destination existe déjà ; la liste ne peut pas être renommée."},
    {"Unable to create the temporary managed file copy.", "Impossible de créer la copie temporaire du fichier géré."},
    {"An unexpected error occurred while copying the managed audio file.",
        "Une erreur inattendue s’est produite lors de la copie du fichier audio géré."},
    {"The managed destination file already exists, so the copy was stopped to avoid overwriting an existing file.",
        "Le fichier géré de destination existe déjà ; la copie a été arrêtée pour ne pas écraser un fichier existant."},
    {"The managed folder is invalid and cannot be removed.",
        "Le dossier géré n’est pas valide et ne peut pas être supprimé."},
    {"The managed folder belongs to a different playlist, so deletion was stopped.",
        "Le dossier géré appartient à une autre liste ; la suppression a été arrêtée."},
    {"The managed track origins file is invalid.", "Le fichier d’origine des morceaux gérés n’est pas valide."},
    {"Choose media files and add them to the current playlist.",
        "Choisir des fichiers multimédias et les ajouter à la liste actuelle."},
    {"Open the settings window.", "Ouvrir la fenêtre des réglages."},
    {"Check for Updates", "Rechercher des mises à jour"},
    {"Check whether a new version is available.", "Vérifier si une nouvelle version est disponible."},
    {"Quit Morvane.", "Quitter Morvane."}, {"Play / Pause", "Lecture / Pause"},
    {"Toggle playback for the current track.", "Lancer ou mettre en pause le morceau actuel."},
    {"Previous Track", "Morceau précédent"},
    {"Play the previous playable track.", "Lire le morceau lisible précédent."}, {"Next Track", "Morceau suivant"},
    {"Play the next playable track.", "Lire le morceau lisible suivant."},
    {"Left Transport / Hold to Reverse", "Reculer à gauche / Maintenir pour rembobiner"},
    {"Tap to jump backward by the configured seek amount; hold to preview backward at 3x and stop at the reached "
     "position when released.",
        "Appuyer recule de la durée réglée ; maintenir écoute en arrière à 3x et s’arrête à la position atteinte au "
        "relâchement."},
    {"Right Transport / Hold to Forward", "Avancer à droite / Maintenir pour avance rapide"},
    {"Tap to jump forward by the configured seek amount; hold to preview forward at 3x and stop at the reached "
     "position when released.",
        "Appuyer avance de la durée réglée ; maintenir écoute en avant à 3x et s’arrête à la position atteinte au "
        "relâchement."},
    {"Play / Stop Tuning Fork", "Lire / arrêter le diapason"},
    {"Play or stop the bundled tuning-fork reference tone.",
        "Lire ou arrêter la tonalité de référence du diapason intégré."},
    {"Cycle Playlist Playback Mode", "Changer le mode de lecture de la liste"},
    {"Cycle the selected playlist playback mode.", "Faire défiler les modes de lecture de la liste sélectionnée."},
    {"Mute / Unmute", "Couper / rétablir le son"},
    {"Toggle player mute.", "Activer ou désactiver la sourdine du lecteur."},
    {"Lock / Unlock Gain", "Verrouiller / déverrouiller le gain"},
    {"Toggle the gain lock.", "Activer ou désactiver le verrou de gain."},
    {"Cycle Interface Theme", "Changer le thème de l’interface"},
    {"Cycle system, light, dark, and custom appearance modes.",
        "Alterner entre les apparences système, claire, sombre et personnalisée."},
    {"Open Matrix Routing", "Ouvrir le routage matriciel"},
    {"Open the audio matrix settings.", "Ouvrir les réglages de la matrice audio."},
    {"Show / Hide Video Window", "Afficher / masquer la fenêtre vidéo"},
    {"Show or hide the detached video window when the current media has video.",
        "Afficher ou masquer la fenêtre vidéo séparée lorsque le média actuel contient de la vidéo."},
    {"Focus Search", "Activer la recherche"},
    {"Move keyboard focus to the main-window search field.",
        "Placer le focus clavier dans le champ de recherche de la fenêtre principale."},
    {"Create a new saved playlist.", "Créer une nouvelle liste de lecture enregistrée."},
    {"Rename the selected playlist.", "Renommer la liste sélectionnée."},
    {"Delete the selected saved playlist.", "Supprimer la liste enregistrée sélectionnée."},
    {"Add files to the selected playlist.", "Ajouter des fichiers à la liste sélectionnée."},
    {"Reveal Selected Audio", "Afficher l’audio sélectionné"},
    {"Reveal the selected audio in the file manager.",
        "Afficher l’audio sélectionné dans le gestionnaire de fichiers."},
    {"Remove Selected Audio", "Retirer l’audio sélectionné"},
    {"Remove the selected audio from the current playlist.", "Retirer l’audio sélectionné de la liste actuelle."},
    {"Play Selected Audio Next", "Lire l’audio sélectionné ensuite"},
    {"Queue the selected audio as the next track.", "Placer l’audio sélectionné comme prochain morceau."},
    {"Analyze BPM for the selected audio.", "Analyser le BPM de l’audio sélectionné."},
    {"Toggle Selected Audio Meter", "Changer la mesure de l’audio sélectionné"},
    {"Toggle 3/4 and 4/4 and re-analyze.", "Basculer entre 3/4 et 4/4 et réanalyser."},
    {"Analyze key for the selected audio.", "Analyser la tonalité de l’audio sélectionné."},
    {"Analyze Loudness", "Analyser la sonie"},
    {"Analyze loudness for the selected audio.", "Mesurer la sonie de l’audio sélectionné."},
    {"Failed to import appearance preset", "Impossible d’importer le préréglage d’apparence"},
    {"Failed to import shortcut preset", "Impossible d’importer le préréglage de raccourcis"},
    {"Open or drop audio files to play", "Ouvrez ou déposez des fichiers audio pour les lire"},
    {"Some changes could not be saved before quitting",
        "Certaines modifications n’ont pas pu être enregistrées avant de quitter"},
    {"The file does not exist.", "Le fichier n’existe pas."},
    {"The preset file could not be read.", "Le fichier de préréglage n’a pas pu être lu."}, {"Video", "Vidéo"},
    {"Play", "Lire"}, {"Pause", "Pause"}, {"Volume", "Volume"},
    {"Subtitle window is pinned on top. Click to unpin.",
        "La fenêtre des sous-titres est épinglée au premier plan. Cliquez pour la détacher."},
    {"Keep the subtitle window always on top.", "Garder la fenêtre des sous-titres toujours au premier plan."},
    {"Unable to play this audio file.", "Impossible de lire ce fichier audio."},
    {"No playable audio file was found.", "Aucun fichier audio lisible n’a été trouvé."},
    {"No importable audio files were detected.", "Aucun fichier audio importable n’a été détecté."},
    {"Could not write %@.", "Impossible d’écrire %@."},
    {"The playlists could not be saved.", "Les listes de lecture n’ont pas pu être enregistrées."},
    {"Audio Files", "Fichiers audio"}, {"%@ · Waveform %ld%%", "%@ · Forme d’onde %ld%%"},
    {"High-risk BPM", "BPM à risque élevé"}, {"Invalid BPM result payload.", "Format de résultat BPM non valide."},
    {"Invalid file path for BPM analysis.", "Chemin de fichier non valide pour l’analyse BPM."},
    {"Not enough memory to analyze the audio.", "Mémoire insuffisante pour analyser l’audio."},
    {"Rhythmic evidence too weak; likely non-musical content",
        "Indices rythmiques trop faibles ; contenu probablement non musical"},
    {"Suspected tempo change near the end: the closing beats clearly disagree with the track's main tempo. Check the "
     "ending, or measure again without it.",
        "Changement de tempo suspecté vers la fin : les derniers temps s’écartent nettement du tempo principal du "
        "morceau. Vérifiez la fin ou mesurez à nouveau sans elle."},
    {"The 4-beat path did not form a reliable whole-track beat lattice.",
        "Le chemin à 4 temps n’a pas formé de grille de temps fiable sur tout le morceau."},
    {"The audio is too short for BPM segment analysis.", "L’audio est trop court pour l’analyse BPM par segments."},
    {"Unable to parse BPM result.", "Impossible de lire le résultat BPM."},
    // The settings window's General and Shortcuts pages.
    {"- The remaining %lu items can be continued through the next run.",
        "- Les %lu éléments restants pourront être traités lors de la prochaine exécution."},
    {"Choose a shortcut preset file.", "Choisissez un fichier de préréglage de raccourcis."},
    {"Current shortcuts were updated from the preset.",
        "Les raccourcis actuels ont été mis à jour à partir du préréglage."},
    {"Default", "Par défaut"}, {"Export Current", "Exporter l’actuel"},
    {"Export Shortcut Preset", "Exporter le préréglage de raccourcis"},
    {"Export current shortcuts as a shareable preset file.",
        "Exporte les raccourcis actuels dans un fichier de préréglage à partager."},
    {"Failed to export shortcut preset", "Impossible d’exporter le préréglage de raccourcis"},
    {"Failed to reset shortcut", "Impossible de réinitialiser le raccourci"},
    {"Failed to restore default shortcuts", "Impossible de rétablir les raccourcis par défaut"},
    {"If your desktop still needs manual follow-up, click “%@”.",
        "Si votre bureau demande encore une action manuelle, cliquez sur « %@ »."},
    {"Import Preset", "Importer un préréglage"}, {"Import Shortcut Preset", "Importer un préréglage de raccourcis"},
    {"Load Default", "Charger Default"}, {"Reset All", "Tout réinitialiser"},
    {"Restore Default Shortcuts?", "Rétablir les raccourcis par défaut ?"},
    {"Sets supported audio formats as the default opener. The change applies to your user only, no confirmation "
     "dialogs appear, and you can change it back in your desktop's default application settings.",
        "Définit les formats audio pris en charge comme application par défaut. Le changement ne concerne que votre "
        "utilisateur, aucune fenêtre de confirmation n’apparaît, et vous pouvez revenir en arrière dans les réglages "
        "d’applications par défaut de votre bureau."},
    {"Shortcut Already Used", "Raccourci déjà utilisé"},
    {"Shortcut preset exported", "Préréglage de raccourcis exporté"},
    {"Shortcut preset imported", "Préréglage de raccourcis importé"},
    {"Shortcut presets are stored in:", "Les préréglages de raccourcis sont enregistrés dans :"},
    {"Shortcut update failed", "Échec de la mise à jour du raccourci"},
    {"Shortcuts fire only while Morvane is frontmost and either the main window or the video window is key. Click a "
     "shortcut field and press a new combination; press Delete to clear or Esc to cancel.",
        "Les raccourcis ne fonctionnent que lorsque Morvane est au premier plan et que la fenêtre principale ou la "
        "fenêtre vidéo est active ; aucun raccourci global n’est enregistré. Cliquez dans un champ de raccourci et "
        "appuyez sur une nouvelle combinaison ; Suppr efface, Échap annule."},
    {"The shortcut could not be saved.", "Impossible d’enregistrer le raccourci."},
    {"This changes the default opener for %lu supported audio types to %@. The change applies to your user only and no "
     "confirmation dialogs appear; you can still change them back later in your desktop's default application "
     "settings.",
        "Cela remplace l’application par défaut de %1$lu types audio pris en charge par %2$@. Le changement ne "
        "concerne que votre utilisateur et aucune fenêtre de confirmation n’apparaît ; vous pourrez revenir en arrière "
        "dans les réglages d’applications par défaut de votre bureau."},
    {"This restores all shortcuts to the Default preset.", "Rétablit tous les raccourcis du préréglage Default."},
    {"Use Here", "Utiliser ici"},
    {"“%@” is already assigned to “%@”. Give it to “%@” and clear the previous command?",
        "« %1$@ » est déjà attribué à « %2$@ ». L’attribuer à « %3$@ » et l’effacer de la commande précédente ?"},
    // The settings window's View page.
    {"Appearance preset exported", "Préréglage d’apparence exporté"},
    {"Appearance preset imported", "Préréglage d’apparence importé"},
    {"Appearance preset:", "Préréglage d’apparence :"},
    {"Appearance presets save the theme, custom-mode state, font color, window transparency, floating block "
     "transparency, accent color, background color, and floating block color together for import, export, and sharing. "
     "Imported presets are copied into the fixed preset library, which always keeps a Default preset that can also be "
     "applied directly from the button.",
        "Les préréglages d’apparence enregistrent ensemble le thème, l’état du mode personnalisé, la couleur du texte, "
        "la transparence de la fenêtre, la transparence des blocs flottants, la couleur d’accent, la couleur de fond "
        "et la couleur des blocs flottants, pour l’import, l’export et le partage. Les préréglages importés sont "
        "copiés dans le dossier fixe des préréglages, qui contient toujours un préréglage Default applicable "
        "directement depuis le bouton."},
    {"Background and floating block colors control the solid base color only in Custom mode; when transparency is "
     "above 0%, they also tint the frosted material. Non-custom modes automatically return to the built-in light / "
     "dark defaults.",
        "Les couleurs de fond et des blocs flottants ne définissent la couleur de base opaque qu’en mode personnalisé "
        "; au-dessus de 0 % de transparence, elles teintent aussi le verre dépoli. Les autres modes reviennent "
        "automatiquement aux couleurs claires / sombres intégrées."},
    {"Background color:", "Couleur de fond :"}, {"Choose Toolbar Function", "Choisir la fonction de la barre d’outils"},
    {"Choose an appearance preset file.", "Choisissez un fichier de préréglage d’apparence."},
    {"Click to choose the function for toolbar slot %lu",
        "Cliquez pour choisir la fonction de l’emplacement %lu de la barre d’outils"},
    {"Controls the shadow depth cast by floating blocks onto the three main panels. 50% is the default and snaps when "
     "the slider is nearby.",
        "Règle la profondeur de l’ombre que les blocs flottants projettent sur les trois panneaux principaux. 50 % est "
        "la valeur par défaut et le curseur s’y aimante à proximité."},
    {"Custom", "Personnalisé"}, {"Dark Text", "Texte foncé"},
    {"Export Appearance Preset", "Exporter le préréglage d’apparence"},
    {"Export the current theme, transparency, and colors as a shareable preset file.",
        "Exporte le thème, la transparence et les couleurs actuels dans un fichier de préréglage à partager."},
    {"Failed to export appearance preset", "Impossible d’exporter le préréglage d’apparence"},
    {"Floating block color:", "Couleur des blocs flottants :"}, {"Font color:", "Couleur du texte :"},
    {"Import Appearance Preset", "Importer un préréglage d’apparence"}, {"Light Text", "Texte clair"},
    {"Preset folder", "Dossier des préréglages"}, {"Restore Default", "Rétablir par défaut"},
    {"Restore default background color?", "Rétablir la couleur de fond par défaut ?"},
    {"Restore default floating block color?", "Rétablir la couleur des blocs flottants par défaut ?"},
    {"Shadow size:", "Taille de l’ombre :"},
    {"Switches the main window between system, light, dark, or custom appearance. Background color, floating block "
     "color, and font color are editable and active only in Custom mode.",
        "Bascule la fenêtre principale entre l’apparence du système, claire, sombre ou personnalisée. Les couleurs de "
        "fond, des blocs flottants et du texte ne sont modifiables et actives qu’en mode personnalisé."},
    {"The current theme, transparency, and colors were updated from the preset.",
        "Le thème, la transparence et les couleurs actuels ont été mis à jour à partir du préréglage."},
    {"The preset file could not be written.", "Impossible d’écrire le fichier de préréglage."},
    {"This defines every slot in the main-window 2x5 toolbar. Each slot can be assigned independently to ZUNO Mode, "
     "Video Window, Tuning Fork, Matrix, Theme, Settings, or left empty. The configuration is persisted and is not "
     "reset by normal app updates.",
        "Définit chaque emplacement de la barre d’outils 2x5 de la fenêtre principale. Chacun peut recevoir Mode ZUNO, "
        "Fenêtre vidéo, Diapason, Matrice, Thème, Réglages ou rester vide. La configuration est conservée et n’est pas "
        "réinitialisée par les mises à jour."},
    {"This will restore the background solid base color to the default value.",
        "Rétablit la couleur de base opaque du fond à sa valeur par défaut."},
    {"This will restore the floating block solid base color to the default value.",
        "Rétablit la couleur de base opaque des blocs flottants à sa valeur par défaut."},
    {"Toolbar:", "Barre d’outils :"},
    {"Current: Sequential. Click to switch to Repeat One.",
        "Actuel : lecture dans l’ordre. Cliquez pour passer à « Répéter le morceau »."},
    {"Current: Repeat One. Click to switch to Shuffle.",
        "Actuel : répéter le morceau. Cliquez pour passer à « Aléatoire »."},
    {"Current: Shuffle. Click to switch to Play Once.",
        "Actuel : aléatoire. Cliquez pour passer à « Lire une seule fois »."},
    {"Current: Play Once. Click to switch to Sequential.",
        "Actuel : lire une seule fois. Cliquez pour passer à « Dans l’ordre »."},
    {"Lock gain and restore 0 dB.", "Verrouiller le gain et revenir à 0 dB."},
    {"Unlock gain adjustment.", "Déverrouiller le réglage du gain."},
    {"The bundled tuning fork audio file could not be found.", "Le fichier audio du diapason intégré est introuvable."},
    {"Unable to play the bundled tuning fork audio.", "Impossible de lire l’audio du diapason intégré."},
    {" (File Missing/Damaged)", " (fichier manquant/endommagé)"}, {"Loudness metrics:", "Mesures de sonie :"},
    {"Loudness analysis always computes the full result; this only controls which metrics the main-window Loudness "
     "button displays. By default it shows Integrated LUFS and True Peak.",
        "L’analyse de sonie calcule toujours le résultat complet ; ce réglage choisit seulement les mesures affichées "
        "par le bouton Loudness de la fenêtre principale. Par défaut : Integrated LUFS et True Peak."},
    {"Multichannel routing lock:", "Verrou du routage multicanal :"},
    {"Locked by default. When the lock is closed, the player falls back to the exact safe output path used before "
     "multichannel routing was added. Layout and matrix editing are enabled only after you unlock it manually.",
        "Verrouillé par défaut. Verrou fermé, le lecteur revient exactement au chemin de sortie sûr utilisé avant "
        "l’ajout du routage multicanal. La disposition et la matrice ne sont modifiables qu’après déverrouillage "
        "manuel."},
    {"Current output device:", "Périphérique de sortie actuel :"}, {"Refresh Device", "Actualiser le périphérique"},
    {"Layout preset:", "Préréglage de disposition :"}, {"Order standard:", "Norme d’ordre :"},
    {"Restore Default Routing", "Rétablir le routage par défaut"},
    {"Rows are source-channel roles and columns are the actual channels of the current system output device. Click to "
     "route a source directly to one output; hold Alt / Ctrl / Shift to fan a source out to multiple outputs.",
        "Les lignes sont les rôles des canaux source, les colonnes les canaux réels du périphérique de sortie système "
        "actuel. Un clic envoie une source vers une seule sortie ; maintenez Alt / Ctrl / Shift pour la répartir sur "
        "plusieurs sorties."},
    {"Click to lock multichannel routing and restore the legacy safe output path.",
        "Cliquez pour verrouiller le routage multicanal et revenir au chemin de sortie sûr d’origine."},
    {"Click to unlock multichannel routing and allow layout and matrix edits.",
        "Cliquez pour déverrouiller le routage multicanal et permettre de modifier la disposition et la matrice."},
    {"Unlocked. Layout and matrix routing can now be edited.",
        "Déverrouillé. La disposition et le routage matriciel sont modifiables."},
    {"Locked. The current playback path stays on the legacy safe output route.",
        "Verrouillé. La lecture reste sur le chemin de sortie sûr d’origine."},
    {"%@ → Default L/R", "%@ → L/R par défaut"},
    {"Downmix mode: matrix columns use the %@ Dolby-ordered virtual channels, while physical playback writes only to "
     "the current device's default L / R. Patch the source order in the matrix first, then the player folds it down to "
     "stereo.",
        "Mode downmix : les colonnes de la matrice utilisent les canaux virtuels de %@ dans l’ordre Dolby, la lecture "
        "n’écrit que sur les L / R par défaut du périphérique actuel. Corrigez d’abord l’ordre de la source dans la "
        "matrice, puis le lecteur la replie en stéréo."},
    {"Detected %lu output channels. Matrix columns prefer the device's own output names; only unnamed outputs fall "
     "back to Ch 1 / Ch 2 / .... The selected layout preset interprets known channel layouts and provides a safe "
     "fallback for ordinary mono/stereo sources; unknown multichannel sources keep their raw Ch 1 / Ch 2 / ... input "
     "rows.",
        "%lu canaux de sortie détectés. Les colonnes de la matrice préfèrent les noms de sortie fournis par le "
        "périphérique ; seules les sorties sans nom deviennent Ch 1 / Ch 2 / .... Le préréglage choisi interprète les "
        "dispositions connues et offre un repli sûr pour les sources mono/stéréo ordinaires ; les sources multicanal "
        "inconnues gardent leurs lignes brutes Ch 1 / Ch 2 / ...."},
    {"Unavailable", "Indisponible"},
    {"The current system output device could not be resolved, so the matrix keeps only the source-layout rows for now.",
        "Le périphérique de sortie système actuel est introuvable ; la matrice ne garde pour l’instant que les lignes "
        "de la disposition source."},
    {"Virtual Dolby Stereo Downmix", "Downmix stéréo Dolby virtuel"},
    {"Restore the default multichannel routing?", "Rétablir le routage multicanal par défaut ?"},
    {"This clears the saved custom matrix for %@ under the %@ preset and restores the default routing.",
        "Cela efface la matrice personnalisée enregistrée pour %@ avec le préréglage %@ et rétablit le routage par "
        "défaut."},
    {"Current output device", "Périphérique de sortie actuel"},
    {"Current playback channels", "Canaux de lecture actuels"}, {"Null device", "Périphérique nul"},
    {"ITU-R | Broadcast / TV / Music", "ITU-R | Diffusion / TV / Musique"},
    {"SMPTE | IMF / MXF / Film Delivery", "SMPTE | IMF / MXF / Livraison cinéma"},
    {"SMPTE ST 2110-30 | IP / Live", "SMPTE ST 2110-30 | IP / Direct"},
    {"Dolby | Atmos / Film / Streaming", "Dolby | Atmos / Cinéma / Streaming"},
    {"Audio Vivid | UHD Broadcast / Devices", "Audio Vivid | Diffusion UHD / Appareils"},
    {"Dolby Downmix | Virtual Layout to Stereo", "Dolby Downmix | Disposition virtuelle vers stéréo"},
    {"Authority: ITU-R. Common in broadcast, television, home multichannel monitoring, and music monitoring. The "
     "player's 9.1.x / .2 shorthand extends the ITU bed ordering for the extra roles.",
        "Autorité : ITU-R. Courant en diffusion, télévision, écoute multicanal domestique et écoute musicale. Les "
        "abréviations 9.1.x / .2 du lecteur prolongent l’ordre de lit ITU pour les rôles supplémentaires."},
    {"Authority: SMPTE. Common in IMF / MXF, digital cinema, and post-production delivery labeling. This is the "
     "screen-first order that keeps L / C / R ahead of surrounds and height channels.",
        "Autorité : SMPTE. Courant en IMF / MXF, cinéma numérique et étiquetage des livraisons de post-production. "
        "Ordre « écran d’abord » qui place L / C / R avant les surrounds et les canaux de hauteur."},
    {"Authority: SMPTE, following the ST 2110-30 multichannel grouping order. Common in broadcast Audio-over-IP and "
     "live infrastructure. For the layouts currently exposed here it matches the ITU / Dolby order, but it remains "
     "separate so the IMF-style SMPTE profile does not get conflated with the IP-broadcast SMPTE profile.",
        "Autorité : SMPTE, selon l’ordre de regroupement multicanal de ST 2110-30. Courant en Audio-over-IP de "
        "diffusion et en infrastructure de direct. Pour les dispositions proposées ici il correspond à l’ordre ITU / "
        "Dolby, mais reste distinct pour ne pas confondre le profil SMPTE de type IMF avec le profil SMPTE de "
        "diffusion IP."},
    {"Authority: Dolby Laboratories. Common in Dolby Atmos / immersive IMF workflows for film and streaming post. For "
     "the layouts currently exposed here it matches the ITU ordering, but it stays as a separate profile so you can "
     "validate against Dolby documentation directly.",
        "Autorité : Dolby Laboratories. Courant dans les flux Dolby Atmos / IMF immersifs de post-production cinéma et "
        "streaming. Pour les dispositions proposées ici il correspond à l’ordre ITU, mais reste un profil distinct "
        "pour vérifier directement avec la documentation Dolby."},
    {"Authority: UWA / Audio Vivid public specifications. The player treats it as a dedicated presentation profile: "
     "ordering follows the published Audio Vivid bed allocation logic, side surrounds render as Lss / Rss, and the "
     "back-height pair renders as Ltb / Rtb so it does not get conflated with Dolby / SMPTE abbreviations.",
        "Autorité : spécifications publiques UWA / Audio Vivid. Le lecteur en fait un profil de présentation dédié : "
        "l’ordre suit la logique d’allocation publiée par Audio Vivid, les surrounds latéraux s’affichent Lss / Rss et "
        "la paire de hauteur arrière Ltb / Rtb, pour éviter toute confusion avec les abréviations Dolby / SMPTE."},
    {"Stereo Downmix mode turns the matrix columns into Dolby-ordered virtual channels for the selected layout. You "
     "can manually patch source channels into L / R / C / LFE / surround / height virtual positions first; the player "
     "then applies a fixed Dolby-style fold-down to the real device's default L / R outputs. LFE is not folded down by "
     "default so effects-only low frequency content does not pollute ordinary speakers or headphones.",
        "Le mode downmix stéréo transforme les colonnes de la matrice en canaux virtuels de la disposition choisie, "
        "dans l’ordre Dolby. Vous pouvez d’abord affecter à la main les canaux source aux positions virtuelles L / R / "
        "C / LFE / surround / hauteur ; le lecteur applique ensuite un repliement fixe de style Dolby vers les sorties "
        "L / R par défaut du périphérique réel. Le LFE n’est pas replié par défaut, pour que les effets basse "
        "fréquence ne polluent pas des enceintes ou un casque ordinaires."},
    {"Disabled by default. When enabled, RuvuVAR files with multi-track iXML metadata split automatically. Files with "
     "explicit channel-role layouts such as 2.1 / 5.1 / 7.1.4 / 9.1.6 are excluded and stay as one file by default; "
     "you can still split them manually from the context menu. When disabled, the app asks each time.",
        "Désactivé par défaut. Activé, les fichiers RuvuVAR avec des métadonnées iXML multipiste sont découpés "
        "automatiquement. Les fichiers aux dispositions de canaux explicites comme 2.1 / 5.1 / 7.1.4 / 9.1.6 sont "
        "exclus et restent un seul fichier par défaut ; vous pouvez toujours les découper à la main depuis le menu "
        "contextuel. Désactivé, l’app demande à chaque fois."},
    {"Current track artwork", "Pochette du morceau en cours"}, {"Previous", "Précédent"},
    {"Play or Pause", "Lecture ou pause"}, {"Next", "Suivant"},
    {"Switch playlist playback mode", "Changer le mode de lecture de la playlist"},
    {"Split Channels", "Séparer les canaux"}, {"Collapse Channel Split", "Regrouper les canaux séparés"},
    {"This file does not currently support channel split management.",
        "Ce fichier ne prend pas en charge la gestion de la séparation des canaux pour le moment."},
    {"Unable to split this RuvuVAR.", "Impossible de séparer ce RuvuVAR."},
    {"Adding audio files... %ld/%ld", "Ajout des fichiers audio… %ld/%ld"},
    {"Please select a saved playlist first.", "Veuillez d’abord sélectionner une playlist enregistrée."},
    {"Failed to convert the playlist into managed mode.", "Impossible de convertir la playlist en mode géré."},
    {"Start Managing", "Commencer la gestion"}, {"Disable and Delete Copies", "Désactiver et supprimer les copies"},
    {"Keep Current State", "Conserver l’état actuel"},
    {"The player will delete the managed folder copies for this playlist and then fall back to the original file "
     "paths. If an original file is missing, the affected row will immediately show as missing.",
        "Le lecteur supprimera les copies de cette playlist dans le dossier géré, puis reviendra aux chemins d’origine "
        "des fichiers. Si un fichier d’origine manque, la ligne concernée apparaîtra aussitôt comme manquante."},
    {"Deleting managed audio files...", "Suppression des fichiers audio gérés…"},
    {"Copying into the managed library...", "Copie dans la bibliothèque gérée…"},
    {"Reading audio metadata...", "Lecture des informations audio…"},
    {"Failed to import into the managed library.", "Échec de l’importation dans la bibliothèque gérée."},
    {"Failed to copy the tracks into the managed playlist.", "Impossible de copier les pistes dans la playlist gérée."},
    {"Failed to disable managed mode.", "Impossible de désactiver le mode géré."},
    {"Managed library sync failed.", "Échec de la synchronisation de la bibliothèque gérée."},
    {"These files exist only in the managed folder and will be kept:",
        "Ces fichiers n’existent que dans le dossier géré et seront conservés :"},
    {"and %ld more", "et %ld de plus"},
    {"The managed folder %@ was kept because it holds files that exist only there.",
        "Le dossier géré %@ a été conservé, car il contient des fichiers qui n’existent que là."},
    {"The managed folder's record of track origins could not be written: %@",
        "L’enregistrement de l’origine des pistes du dossier géré n’a pas pu être écrit : %@"},
    {"BPM analysis failed.", "Échec de l’analyse du BPM."},
    {"Re-analyzing with a manual meter override.", "Nouvelle analyse avec une mesure choisie manuellement."},
    {"Restoring auto meter and re-analyzing (%@).", "Retour à la mesure automatique et nouvelle analyse (%@)."},
    {"Restoring auto meter and re-analyzing.", "Retour à la mesure automatique et nouvelle analyse."},
    {"Analyze BPM for the selected track", "Analyser le BPM de la piste sélectionnée"},
    {"Analyze BPM for selected track", "Analyser le BPM de la piste sélectionnée"},
    {"BPM analysis is already running. Wait for the current task to finish.",
        "Une analyse du BPM est déjà en cours. Attendez qu’elle se termine."},
    {"BPM analysis in progress", "Analyse du BPM en cours"},
    {"Select a playable track first, then analyze BPM.",
        "Sélectionnez d’abord une piste lisible, puis analysez le BPM."},
    {"Select a track before analyzing BPM", "Sélectionnez une piste avant d’analyser le BPM"},
    {"Analyze key for selected track", "Analyser la tonalité de la piste sélectionnée"},
    {"Analyze key for the selected track", "Analyser la tonalité de la piste sélectionnée"},
    {"Select a track before analyzing key", "Sélectionnez une piste avant d’analyser la tonalité"},
    {"Select a playable track first, then analyze key.",
        "Sélectionnez d’abord une piste lisible, puis analysez la tonalité."},
    {"Analyze loudness for selected track", "Mesurer la sonie de la piste sélectionnée"},
    {"Select a track before analyzing loudness", "Sélectionnez une piste avant de mesurer la sonie"},
    {"Select a playable track first, then analyze loudness.",
        "Sélectionnez d’abord une piste lisible, puis mesurez la sonie."},
    {"Auto meter is active. Click to switch to %@ and re-analyze.",
        "Mesure automatique active. Cliquez pour passer à %@ et relancer l’analyse."},
    {"Auto meter is active. Click to switch meter and re-analyze.",
        "Mesure automatique active. Cliquez pour changer de mesure et relancer l’analyse."},
    {"Manual meter is active. Click to restore auto meter and re-analyze.",
        "Mesure manuelle active. Cliquez pour revenir à la mesure automatique et relancer l’analyse."},
    {"%@ %ld%%", "%@ %ld %%"}, {"Clear Measurement Result", "Effacer le résultat de mesure"},
    {"Clear All Measurement Results", "Effacer tous les résultats de mesure"},
    {"Remove Subtitle Association", "Supprimer l’association des sous-titres"},
    {"Re-analyze Loudness", "Mesurer à nouveau la sonie"}, {"Analyzing Loudness…", "Mesure de la sonie…"},
    {"Click the waveform to seek; drag with the left mouse button to preview the target time and seek on release.",
        "Cliquez sur la forme d’onde pour vous déplacer ; faites glisser avec le bouton gauche pour prévisualiser la "
        "position et y aller au relâchement."},
    {"Toggle Mute", "Activer ou couper le son"},
    {"The playlist for this track is no longer available.", "La liste de lecture de cette piste n’existe plus."},
    {"This track is no longer available at its saved playlist location.",
        "Cette piste n’est plus à son emplacement enregistré dans la liste de lecture."},
    {"Toggle gain lock", "Verrouiller/déverrouiller le gain"},
    {"Double-click the current time and enter h:m:s to seek.",
        "Double-cliquez sur le temps actuel et saisissez h:m:s pour y aller."},
    "Cliquez sur la forme d’onde pour vous y placer ; faites glisser avec le bouton gauche pour prévisualiser la "
    "position et vous y placer au relâchement."},
};

} // namespace

std::span<const MVCatalogEntry> MVFrenchCatalogEntries()
{
    return kEntries;
}
