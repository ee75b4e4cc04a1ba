<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>CAboutDlg</name>
    <message>
        <source>Tarnvale icon</source>
        <translation>Tarnvale-Symbol</translation>
    </message>
    <message>
        <source>Tarnvale Version 1.0</source>
        <translation>Tarnvale Version 1.0</translation>
    </message>
    <message>
        <source>Finds folders by name.</source>
        <translation>Findet Ordner nach ihrem Namen.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>About Tarnvale</source>
        <translation>Über Tarnvale</translation>
    </message>
</context>
<context>
    <name>CException</name>
    <message>
        <source>No error occurred.</source>
        <translation>Es ist kein Fehler aufgetreten.</translation>
    </message>
    <message>
        <source>An unknown error occurred while accessing %1.</source>
        <translation>Beim Zugriff auf %1 ist ein unbekannter Fehler aufgetreten.</translation>
    </message>
    <message>
        <source>%1 was not found.</source>
        <translation>%1 wurde nicht gefunden.</translation>
    </message>
    <message>
        <source>%1 contains an invalid path.</source>
        <translation>%1 enthält einen ungültigen Pfad.</translation>
    </message>
    <message>
        <source>%1 could not be opened because there are too many open files.</source>
        <translation>%1 konnte nicht geöffnet werden, weil zu viele Dateien geöffnet sind.</translation>
    </message>
    <message>
        <source>Access to %1 was denied.</source>
        <translation>Der Zugriff auf %1 wurde verweigert.</translation>
    </message>
    <message>
        <source>An invalid file handle was associated with %1.</source>
        <translation>%1 war ein ungültiges Datei-Handle zugeordnet.</translation>
    </message>
    <message>
        <source>%1 could not be removed because it is the current directory.</source>
        <translation>%1 konnte nicht entfernt werden, weil es das aktuelle Verzeichnis ist.</translation>
    </message>
    <message>
        <source>%1 could not be created because the directory is full.</source>
        <translation>%1 konnte nicht angelegt werden, weil das Verzeichnis voll ist.</translation>
    </message>
    <message>
        <source>Seek failed on %1</source>
        <translation>Positionieren in %1 fehlgeschlagen</translation>
    </message>
    <message>
        <source>A hardware I/O error was reported while accessing %1.</source>
        <translation>Beim Zugriff auf %1 wurde ein Ein-/Ausgabefehler der Hardware gemeldet.</translation>
    </message>
    <message>
        <source>A sharing violation occurred while accessing %1.</source>
        <translation>Beim Zugriff auf %1 ist eine Freigabeverletzung aufgetreten.</translation>
    </message>
    <message>
        <source>A locking violation occurred while accessing %1.</source>
        <translation>Beim Zugriff auf %1 ist eine Sperrverletzung aufgetreten.</translation>
    </message>
    <message>
        <source>Disk full while accessing %1.</source>
        <translation>Beim Zugriff auf %1 war der Datenträger voll.</translation>
    </message>
    <message>
        <source>An attempt was made to access %1 past its end.</source>
        <translation>Es wurde versucht, über das Ende von %1 hinaus zuzugreifen.</translation>
    </message>
    <message>
        <source>An unexpected error occurred while accessing %1.</source>
        <translation>Beim Zugriff auf %1 ist ein unerwarteter Fehler aufgetreten.</translation>
    </message>
    <message>
        <source>An attempt was made to write to the reading %1.</source>
        <translation>Es wurde versucht, in %1 zu schreiben, das zum Lesen geöffnet ist.</translation>
    </message>
    <message>
        <source>An attempt was made to read from the writing %1.</source>
        <translation>Es wurde versucht, aus %1 zu lesen, das zum Schreiben geöffnet ist.</translation>
    </message>
    <message>
        <source>%1 has a bad format.</source>
        <translation>%1 hat ein ungültiges Format.</translation>
    </message>
    <message>
        <source>%1 contained an unexpected object.</source>
        <translation>%1 enthielt ein unerwartetes Objekt.</translation>
    </message>
    <message>
        <source>%1 contains an incorrect schema.</source>
        <translation>%1 enthält ein falsches Schema.</translation>
    </message>
    <message>
        <source>Out of memory.</source>
        <translation>Nicht genügend Arbeitsspeicher.</translation>
    </message>
    <message>
        <source>Internal application error.</source>
        <translation>Interner Anwendungsfehler.</translation>
    </message>
    <message>
        <source>Cannot find a place for the folder index store: neither HOME nor the user database gives a home folder. Set HOME or XDG_STATE_HOME to an absolute path.</source>
        <translation>Für die Indexdatei findet sich kein Ort: Weder HOME noch die Benutzerdatenbank nennt einen persönlichen Ordner. Setzen Sie HOME oder XDG_STATE_HOME auf einen absoluten Pfad.</translation>
    </message>
    <message>
        <source>Command failed.</source>
        <translation>Befehl fehlgeschlagen.</translation>
    </message>
</context>
<context>
    <name>CFolderSearchDlg</name>
    <message>
        <source>%1 not found.</source>
        <translation>%1 nicht gefunden.</translation>
    </message>
    <message>
        <source>Folder to find</source>
        <translation>Gesuchter Ordner</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Reload</source>
        <translation>Neu einlesen</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>About...</source>
        <translation>Info...</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Anhalten</translation>
    </message>
    <message>
        <source>&amp;About Tarnvale...</source>
        <translation>&amp;Über Tarnvale...</translation>
    </message>
</context>
<context>
    <name>CScanView</name>
    <message>
        <source>Scanning %1</source>
        <translation>Durchsuche %1</translation>
    </message>
</context>
<context>
    <name>CWinApp</name>
    <message>
        <source>Failed to launch help.</source>
        <translation>Die Hilfe konnte nicht gestartet werden.</translation>
    </message>
</context>
<context>
    <name>CWnd</name>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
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
        <translation>Aufruf: tarnvale [--search TEXT | -h | --help | --version]
Öffnet das Fenster von Tarnvale, das Ordner nach ihrem Namen findet.

Geben Sie einen oder mehrere Teile eines Ordnerpfads ein und drücken Sie die
Eingabetaste: Jedes Wort öffnet den ersten Ordner, dessen Pfad es enthält, in
der Dateiverwaltung der Arbeitsumgebung. „Neu einlesen“ baut den Ordnerindex
im Hintergrund neu auf; F1 öffnet die Hilfedatei tarnvale.HLP neben dem
Programm, wenn es eine gibt, sonst die Handbuchseite.

      --search TEXT  Das Fenster mit TEXT im Suchfeld öffnen
  -h, --help         Diese Hilfe ausgeben und beenden
      --version      Die Version ausgeben und beenden

Die Indexdatei ist $XDG_STATE_HOME/tarnvale/folders.dat
(~/.local/state/tarnvale/folders.dat, wenn nicht gesetzt), geteilt mit
tarnvale-find(1). Jedes andere Argument wird übergangen. Siehe tarnvale(1).
</translation>
    </message>
</context>
<context>
    <name>tarnvale-search-provider</name>
    <message>
        <source>%1 no longer exists; it has been removed from the folder index.</source>
        <translation>%1 gibt es nicht mehr; er wurde aus dem Ordnerindex entfernt.</translation>
    </message>
    <message>
        <source>Folder not found</source>
        <translation>Ordner nicht gefunden</translation>
    </message>
</context>
</TS>
