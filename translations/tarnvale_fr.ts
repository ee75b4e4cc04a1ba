<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr" sourcelanguage="en">
<context>
    <name>CAboutDlg</name>
    <message>
        <source>Tarnvale icon</source>
        <translation>Icône de Tarnvale</translation>
    </message>
    <message>
        <source>Tarnvale Version 1.0</source>
        <translation>Tarnvale version 1.0</translation>
    </message>
    <message>
        <source>Finds folders by name.</source>
        <translation>Trouve les dossiers par leur nom.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>About Tarnvale</source>
        <translation>À propos de Tarnvale</translation>
    </message>
</context>
<context>
    <name>CException</name>
    <message>
        <source>No error occurred.</source>
        <translation>Aucune erreur ne s’est produite.</translation>
    </message>
    <message>
        <source>An unknown error occurred while accessing %1.</source>
        <translation>Une erreur inconnue s’est produite lors de l’accès à %1.</translation>
    </message>
    <message>
        <source>%1 was not found.</source>
        <translation>%1 est introuvable.</translation>
    </message>
    <message>
        <source>%1 contains an invalid path.</source>
        <translation>%1 contient un chemin non valide.</translation>
    </message>
    <message>
        <source>%1 could not be opened because there are too many open files.</source>
        <translation>%1 n’a pas pu être ouvert, car trop de fichiers sont ouverts.</translation>
    </message>
    <message>
        <source>Access to %1 was denied.</source>
        <translation>L’accès à %1 a été refusé.</translation>
    </message>
    <message>
        <source>An invalid file handle was associated with %1.</source>
        <translation>Un descripteur de fichier non valide était associé à %1.</translation>
    </message>
    <message>
        <source>%1 could not be removed because it is the current directory.</source>
        <translation>%1 n’a pas pu être supprimé, car c’est le répertoire courant.</translation>
    </message>
    <message>
        <source>%1 could not be created because the directory is full.</source>
        <translation>%1 n’a pas pu être créé, car le répertoire est plein.</translation>
    </message>
    <message>
        <source>Seek failed on %1</source>
        <translation>Échec du positionnement dans %1</translation>
    </message>
    <message>
        <source>A hardware I/O error was reported while accessing %1.</source>
        <translation>Une erreur matérielle d’entrée-sortie a été signalée lors de l’accès à %1.</translation>
    </message>
    <message>
        <source>A sharing violation occurred while accessing %1.</source>
        <translation>Une violation de partage s’est produite lors de l’accès à %1.</translation>
    </message>
    <message>
        <source>A locking violation occurred while accessing %1.</source>
        <translation>Une violation de verrouillage s’est produite lors de l’accès à %1.</translation>
    </message>
    <message>
        <source>Disk full while accessing %1.</source>
        <translation>Disque plein lors de l’accès à %1.</translation>
    </message>
    <message>
        <source>An attempt was made to access %1 past its end.</source>
        <translation>Tentative d’accès à %1 au-delà de sa fin.</translation>
    </message>
    <message>
        <source>An unexpected error occurred while accessing %1.</source>
        <translation>Une erreur inattendue s’est produite lors de l’accès à %1.</translation>
    </message>
    <message>
        <source>An attempt was made to write to the reading %1.</source>
        <translation>Tentative d’écriture dans %1, ouvert en lecture.</translation>
    </message>
    <message>
        <source>An attempt was made to read from the writing %1.</source>
        <translation>Tentative de lecture dans %1, ouvert en écriture.</translation>
    </message>
    <message>
        <source>%1 has a bad format.</source>
        <translation>%1 a un format incorrect.</translation>
    </message>
    <message>
        <source>%1 contained an unexpected object.</source>
        <translation>%1 contenait un objet inattendu.</translation>
    </message>
    <message>
        <source>%1 contains an incorrect schema.</source>
        <translation>%1 contient un schéma incorrect.</translation>
    </message>
    <message>
        <source>Out of memory.</source>
        <translation>Mémoire insuffisante.</translation>
    </message>
    <message>
        <source>Internal application error.</source>
        <translation>Erreur interne de l’application.</translation>
    </message>
    <message>
        <source>Cannot find a place for the folder index store: neither HOME nor the user database gives a home folder. Set HOME or XDG_STATE_HOME to an absolute path.</source>
        <translation>Aucun emplacement pour le fichier d’index : ni HOME ni la base des utilisateurs ne donnent de dossier personnel. Donnez à HOME ou à XDG_STATE_HOME un chemin absolu.</translation>
    </message>
    <message>
        <source>Command failed.</source>
        <translation>La commande a échoué.</translation>
    </message>
    <message>
        <source>A new thread could not be started: at most %1 processes and threads per user (ulimit -u), %2 MiB of address space (ulimit -v).</source>
        <translation>Impossible de démarrer un nouveau thread : au plus %1 processus et threads par utilisateur (ulimit -u), %2 Mio d’espace d’adressage (ulimit -v).</translation>
    </message>
    <message>
        <source>A new thread could not be started: at most %1 processes and threads per user (ulimit -u).</source>
        <translation>Impossible de démarrer un nouveau thread : au plus %1 processus et threads par utilisateur (ulimit -u).</translation>
    </message>
    <message>
        <source>A new thread could not be started: %1 MiB of address space (ulimit -v).</source>
        <translation>Impossible de démarrer un nouveau thread : %1 Mio d’espace d’adressage (ulimit -v).</translation>
    </message>
    <message>
        <source>A new thread could not be started: the system&apos;s limit on threads or memory is reached.</source>
        <translation>Impossible de démarrer un nouveau thread : la limite du système en threads ou en mémoire est atteinte.</translation>
    </message>
</context>
<context>
    <name>CFile</name>
    <message>
        <source>a folder</source>
        <translation>un dossier</translation>
    </message>
    <message>
        <source>a FIFO</source>
        <translation>une FIFO</translation>
    </message>
    <message>
        <source>a socket</source>
        <translation>un socket</translation>
    </message>
    <message>
        <source>a device</source>
        <translation>un périphérique</translation>
    </message>
</context>
<context>
    <name>CFolderSearchDlg</name>
    <message>
        <source>%1 not found.</source>
        <translation>%1 introuvable.</translation>
    </message>
    <message>
        <source>Folder to find</source>
        <translation>Dossier à trouver</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>Rechercher</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>Reload</source>
        <translation>Recharger</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>État</translation>
    </message>
    <message>
        <source>About...</source>
        <translation>À propos...</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Arrêter</translation>
    </message>
    <message>
        <source>&amp;About Tarnvale...</source>
        <translation>À &amp;propos de Tarnvale...</translation>
    </message>
</context>
<context>
    <name>CScanView</name>
    <message>
        <source>Scanning %1</source>
        <translation>Analyse de %1</translation>
    </message>
</context>
<context>
    <name>CWinApp</name>
    <message>
        <source>Failed to launch help.</source>
        <translation>Impossible de lancer l’aide.</translation>
    </message>
</context>
<context>
    <name>CWnd</name>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
</context>
<context>
    <name>tarnvale</name>
    <message>
        <source>Usage: tarnvale [--search TEXT | -h | --help | --version]
Opens the Tarnvale window, which finds folders by name.

Type one or more parts of a folder&apos;s path and press Enter: each word opens the
first folder whose path contains it in the desktop&apos;s file browser. Reload
rebuilds the folder index in the background; F1 opens the help file
tarnvale.HLP beside the program when there is one, else the manual page.

      --search TEXT  Open the window with TEXT in its search field
  -h, --help         Print this help and exit
      --version      Print the version and exit

The index store is $XDG_STATE_HOME/tarnvale/folders.dat
(~/.local/state/tarnvale/folders.dat by default), shared with tarnvale-find(1).
Any other argument is ignored. See tarnvale(1).
</source>
        <translation>Usage : tarnvale [--search TEXTE | -h | --help | --version]
Ouvre la fenêtre de Tarnvale, qui trouve les dossiers par leur nom.

Tapez une ou plusieurs parties du chemin d’un dossier et appuyez sur Entrée :
chaque mot ouvre, dans le gestionnaire de fichiers du bureau, le premier dossier
dont le chemin le contient. Recharger reconstruit l’index des dossiers en
arrière-plan ; F1 ouvre le fichier d’aide tarnvale.HLP placé à côté du
programme, s’il existe, sinon la page de manuel.

      --search TEXTE  Ouvrir la fenêtre avec TEXTE dans son champ de recherche
  -h, --help          Afficher cette aide et quitter
      --version       Afficher la version et quitter

Le fichier d’index est $XDG_STATE_HOME/tarnvale/folders.dat
(~/.local/state/tarnvale/folders.dat par défaut), partagé avec tarnvale-find(1).
Tout autre argument est ignoré. Voir tarnvale(1).
</translation>
    </message>
</context>
<context>
    <name>tarnvale-find</name>
    <message>
        <source>unknown option %1</source>
        <translation>option inconnue %1</translation>
    </message>
    <message>
        <source>a TERM that begins with a dash goes after --, as in: tarnvale-find -- %1</source>
        <translation>un TERM qui commence par un tiret se place après --, comme dans : tarnvale-find -- %1</translation>
    </message>
    <message>
        <source>--limit needs a number after it, as in: --limit 10</source>
        <translation>--limit attend un nombre après lui, comme dans : --limit 10</translation>
    </message>
    <message>
        <source>--root needs a folder after it, as in: --root /home</source>
        <translation>--root attend un dossier après lui, comme dans : --root /home</translation>
    </message>
    <message>
        <source>%1 takes no value; %2 gives it one</source>
        <translation>%1 ne prend pas de valeur ; %2 lui en donne une</translation>
    </message>
    <message>
        <source>--version takes no other argument; &quot;%1&quot; is one</source>
        <translation>--version ne prend aucun autre argument ; « %1 » en est un</translation>
    </message>
    <message>
        <source>--limit is given %1 times; give it once</source>
        <translation>--limit est donné %1 fois ; donnez-le une seule fois</translation>
    </message>
    <message>
        <source>--limit requires --all</source>
        <translation>--limit demande --all</translation>
    </message>
    <message>
        <source>--root requires --reload</source>
        <translation>--root demande --reload</translation>
    </message>
    <message>
        <source>--limit takes a whole number of matches from 1 to %1, written in decimal digits; &quot;%2&quot; is not one</source>
        <translation>--limit prend un nombre entier de résultats de 1 à %1, écrit en chiffres décimaux ; « %2 » n’en est pas un</translation>
    </message>
    <message>
        <source>--root takes a folder to walk; an empty one names none</source>
        <translation>--root prend un dossier à parcourir ; un nom vide n’en désigne aucun</translation>
    </message>
    <message>
        <source>give a TERM, --reload or --stats</source>
        <translation>donnez un TERM, --reload ou --stats</translation>
    </message>
    <message>
        <source>--stats takes no TERM; &quot;%1&quot; is one</source>
        <translation>--stats ne prend aucun TERM ; « %1 » en est un</translation>
    </message>
    <message>
        <source>%1 not found.</source>
        <translation>%1 introuvable.</translation>
    </message>
    <message>
        <source>the file browser could not be started for %1.</source>
        <translation>le gestionnaire de fichiers n’a pas pu être lancé pour %1.</translation>
    </message>
    <message>
        <source>the answers above stand; only the rewrite of the store without the vanished folders failed</source>
        <translation>les réponses ci-dessus restent valables ; seule la réécriture du fichier d’index sans les dossiers disparus a échoué</translation>
    </message>
    <message>
        <source>Print the first existing folder whose path contains TERM</source>
        <translation>Afficher le premier dossier existant dont le chemin contient TERM</translation>
    </message>
    <message>
        <source>Print every existing match of each TERM, in index order</source>
        <translation>Afficher chaque résultat existant de chaque TERM, dans l’ordre de l’index</translation>
    </message>
    <message>
        <source>With --all: at most N matches per TERM</source>
        <translation>Avec --all : au plus N résultats par TERM</translation>
    </message>
    <message>
        <source>Also open each TERM&apos;s first match in the file browser</source>
        <translation>Ouvrir aussi le premier résultat de chaque TERM dans le gestionnaire de fichiers</translation>
    </message>
    <message>
        <source>End each path with a NUL byte instead of a newline</source>
        <translation>Terminer chaque chemin par un octet NUL au lieu d’un saut de ligne</translation>
    </message>
    <message>
        <source>Rebuild the index as the window&apos;s Reload does, then answer any TERM</source>
        <translation>Reconstruire l’index comme le fait Recharger dans la fenêtre, puis répondre à chaque TERM</translation>
    </message>
    <message>
        <source>With --reload: walk DIR as a root instead of the mounted filesystems (repeatable, walked in the order given)</source>
        <translation>Avec --reload : parcourir DIR comme racine au lieu des systèmes de fichiers montés (répétable, parcourus dans l’ordre donné)</translation>
    </message>
    <message>
        <source>Print the index&apos;s entries and roots, and the store&apos;s path and size</source>
        <translation>Afficher les entrées et les racines de l’index, ainsi que le chemin et la taille du fichier d’index</translation>
    </message>
    <message>
        <source>Print this help and exit</source>
        <translation>Afficher cette aide et quitter</translation>
    </message>
    <message>
        <source>Print the version and exit</source>
        <translation>Afficher la version et quitter</translation>
    </message>
    <message>
        <source>Finds folders by name in Tarnvale&apos;s folder index, and rebuilds the index.</source>
        <translation>Trouve les dossiers par leur nom dans l’index des dossiers de Tarnvale, et reconstruit l’index.</translation>
    </message>
    <message>
        <source>Each TERM is looked for in the index as the window&apos;s Find looks for it: the first folder whose path contains TERM, letters compared regardless of case, in index order (each filesystem breadth-first from its root). Entries whose folders have vanished are dropped from the index on the way, and the store is rewritten. A TERM is one argument (spaces included); put -- before terms that begin with -.</source>
        <translation>Chaque TERM est cherché dans l’index comme le fait Rechercher dans la fenêtre : le premier dossier dont le chemin contient TERM, sans tenir compte de la casse, dans l’ordre de l’index (chaque système de fichiers en largeur d’abord depuis sa racine). Les entrées dont les dossiers ont disparu sont retirées de l’index au passage, et le fichier d’index est réécrit. Un TERM est un seul argument (espaces comprises) ; mettez -- avant les termes qui commencent par -.</translation>
    </message>
    <message>
        <source>--stats counts as roots the filesystems the window&apos;s Reload would walk now (the fixed and network mounts of the volume table) whose mount point is in the index; it takes no TERM.</source>
        <translation>--stats compte comme racines les systèmes de fichiers que Recharger parcourrait maintenant dans la fenêtre (les montages fixes et réseau de la table des volumes) dont le point de montage est dans l’index ; il ne prend aucun TERM.</translation>
    </message>
    <message>
        <source>Exit status: 0 when every TERM was found (or --reload / --stats succeeded), 1 when some TERM was not found, 2 for a usage error or an error of the index store, also when the answers were given but the store could not be rewritten after dropping vanished folders, 3 when --open could not start the file browser for a match. A --reload stopped by Ctrl-C writes nothing and ends as Ctrl-C ends a program; one that came while the new store was being written lets the write finish and says so, and the run ends with 0 when no TERM waits.</source>
        <translation>Code de sortie : 0 quand chaque TERM a été trouvé (ou que --reload / --stats a réussi), 1 quand un TERM n’a pas été trouvé, 2 pour une erreur d’utilisation ou une erreur du fichier d’index, y compris quand les réponses ont été données mais que le fichier d’index n’a pas pu être réécrit après le retrait des dossiers disparus, 3 quand --open n’a pas pu lancer le gestionnaire de fichiers pour un résultat. Un --reload arrêté par Ctrl-C n’écrit rien et se termine comme Ctrl-C termine un programme ; un Ctrl-C arrivé pendant l’écriture du nouveau fichier d’index laisse l’écriture se terminer et le signale, et l’exécution se termine avec 0 quand aucun TERM n’attend.</translation>
    </message>
    <message>
        <source>Usage: %1</source>
        <translation>Usage : %1</translation>
    </message>
    <message>
        <source>Options:</source>
        <translation>Options :</translation>
    </message>
    <message>
        <source>try &apos;tarnvale-find --help&apos; for more information</source>
        <translation>essayez « tarnvale-find --help » pour en savoir plus</translation>
    </message>
    <message>
        <source>there is no folder index yet (%1 does not exist); build it with: tarnvale-find --reload</source>
        <translation>il n’y a pas encore d’index des dossiers (%1 n’existe pas) ; construisez-le avec : tarnvale-find --reload</translation>
    </message>
    <message>
        <source>%1 is %2, not a regular file, and --reload does not replace it; move it out of the way, then run tarnvale-find --reload again</source>
        <extracomment>%2 is what the file is: &quot;a folder&quot;, &quot;a FIFO&quot;, &quot;a socket&quot; or &quot;a device&quot;.</extracomment>
        <translation>%1 est %2, pas un fichier ordinaire, et --reload ne le remplace pas ; déplacez-le, puis relancez tarnvale-find --reload</translation>
    </message>
    <message>
        <source>%1 is %2, not a regular file; move it out of the way, then rebuild the index with: tarnvale-find --reload</source>
        <extracomment>%2 is what the file is: &quot;a folder&quot;, &quot;a FIFO&quot;, &quot;a socket&quot; or &quot;a device&quot;.</extracomment>
        <translation>%1 est %2, pas un fichier ordinaire ; déplacez-le, puis reconstruisez l’index avec : tarnvale-find --reload</translation>
    </message>
    <message>
        <source>%1 is %2, not a regular file; move it out of the way</source>
        <extracomment>%2 is what the file is: &quot;a folder&quot;, &quot;a FIFO&quot;, &quot;a socket&quot; or &quot;a device&quot;.</extracomment>
        <translation>%1 est %2, pas un fichier ordinaire ; déplacez-le</translation>
    </message>
    <message>
        <source>cannot write the output: %1</source>
        <translation>impossible d’écrire la sortie : %1</translation>
    </message>
    <message>
        <source>%1 has its new contents all the same; only making that safe from a crash failed</source>
        <translation>%1 a tout de même son nouveau contenu ; seule sa mise à l’abri d’un plantage a échoué</translation>
    </message>
    <message>
        <source>the folder index is damaged; rebuild it with: tarnvale-find --reload</source>
        <translation>l’index des dossiers est endommagé ; reconstruisez-le avec : tarnvale-find --reload</translation>
    </message>
    <message>
        <source>Writing the index store  %1 folders, %2/s</source>
        <translation>Écriture du fichier d’index  %1 dossiers, %2/s</translation>
    </message>
    <message>
        <source>Writing the index store  %1 folders</source>
        <translation>Écriture du fichier d’index  %1 dossiers</translation>
    </message>
    <message>
        <source>Scanning %1  %2 folders, %3/s</source>
        <translation>Analyse de %1  %2 dossiers, %3/s</translation>
    </message>
    <message>
        <source>Scanning %1  %2 folders</source>
        <translation>Analyse de %1  %2 dossiers</translation>
    </message>
    <message>
        <source>--root %1: no such folder</source>
        <translation>--root %1 : dossier inexistant</translation>
    </message>
    <message>
        <source>--root %1: not a folder</source>
        <translation>--root %1 : pas un dossier</translation>
    </message>
    <message>
        <source>Ctrl-C came after the walk was complete; the new folder index was written and is in place</source>
        <translation>Ctrl-C est arrivé une fois le parcours terminé ; le nouvel index des dossiers a été écrit et est en place</translation>
    </message>
    <message>
        <source>the terms were not answered</source>
        <translation>les termes n’ont pas reçu de réponse</translation>
    </message>
    <message>
        <source>The index store is $XDG_STATE_HOME/tarnvale/folders.dat
(~/.local/state/tarnvale/folders.dat by default, the home folder from HOME or
else from the user database), shared with the window.</source>
        <translation>Le fichier d’index est $XDG_STATE_HOME/tarnvale/folders.dat
(~/.local/state/tarnvale/folders.dat par défaut, le dossier personnel venant de
HOME ou sinon de la base des utilisateurs), partagé avec la fenêtre.</translation>
    </message>
    <message>
        <source>--root %1: cannot be listed (no permission)</source>
        <translation>--root %1 : impossible à lister (pas d’autorisation)</translation>
    </message>
</context>
<context>
    <name>tarnvale-search-provider</name>
    <message>
        <source>%1 no longer exists; it has been removed from the folder index.</source>
        <translation>%1 n’existe plus ; il a été retiré de l’index des dossiers.</translation>
    </message>
    <message>
        <source>Folder not found</source>
        <translation>Dossier introuvable</translation>
    </message>
</context>
</TS>
