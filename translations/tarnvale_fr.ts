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
