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
    <message>
        <source>A new thread could not be started: at most %1 processes and threads per user (ulimit -u), %2 MiB of address space (ulimit -v).</source>
        <translation>Ein neuer Thread konnte nicht gestartet werden: höchstens %1 Prozesse und Threads je Benutzer (ulimit -u), %2 MiB Adressraum (ulimit -v).</translation>
    </message>
    <message>
        <source>A new thread could not be started: at most %1 processes and threads per user (ulimit -u).</source>
        <translation>Ein neuer Thread konnte nicht gestartet werden: höchstens %1 Prozesse und Threads je Benutzer (ulimit -u).</translation>
    </message>
    <message>
        <source>A new thread could not be started: %1 MiB of address space (ulimit -v).</source>
        <translation>Ein neuer Thread konnte nicht gestartet werden: %1 MiB Adressraum (ulimit -v).</translation>
    </message>
    <message>
        <source>A new thread could not be started: the system&apos;s limit on threads or memory is reached.</source>
        <translation>Ein neuer Thread konnte nicht gestartet werden: Die Grenze des Systems für Threads oder Speicher ist erreicht.</translation>
    </message>
</context>
<context>
    <name>CFile</name>
    <message>
        <source>a folder</source>
        <translation>ein Ordner</translation>
    </message>
    <message>
        <source>a FIFO</source>
        <translation>eine FIFO</translation>
    </message>
    <message>
        <source>a socket</source>
        <translation>ein Socket</translation>
    </message>
    <message>
        <source>a device</source>
        <translation>ein Gerät</translation>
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
    <name>tarnvale-find</name>
    <message>
        <source>unknown option %1</source>
        <translation>unbekannte Option %1</translation>
    </message>
    <message>
        <source>a TERM that begins with a dash goes after --, as in: tarnvale-find -- %1</source>
        <translation>ein TERM, der mit einem Bindestrich beginnt, gehört hinter --, etwa: tarnvale-find -- %1</translation>
    </message>
    <message>
        <source>--limit needs a number after it, as in: --limit 10</source>
        <translation>--limit braucht danach eine Zahl, etwa: --limit 10</translation>
    </message>
    <message>
        <source>--root needs a folder after it, as in: --root /home</source>
        <translation>--root braucht danach einen Ordner, etwa: --root /home</translation>
    </message>
    <message>
        <source>%1 takes no value; %2 gives it one</source>
        <translation>%1 nimmt keinen Wert; %2 gibt ihm einen</translation>
    </message>
    <message>
        <source>--version takes no other argument; &quot;%1&quot; is one</source>
        <translation>--version nimmt kein weiteres Argument; „%1“ ist eines</translation>
    </message>
    <message>
        <source>--limit is given %1 times; give it once</source>
        <translation>--limit ist %1-mal angegeben; geben Sie es einmal an</translation>
    </message>
    <message>
        <source>--limit requires --all</source>
        <translation>--limit setzt --all voraus</translation>
    </message>
    <message>
        <source>--root requires --reload</source>
        <translation>--root setzt --reload voraus</translation>
    </message>
    <message>
        <source>--limit takes a whole number of matches from 1 to %1, written in decimal digits; &quot;%2&quot; is not one</source>
        <translation>--limit nimmt eine ganze Zahl von Treffern von 1 bis %1, in Dezimalziffern geschrieben; „%2“ ist keine</translation>
    </message>
    <message>
        <source>--root takes a folder to walk; an empty one names none</source>
        <translation>--root nimmt einen zu durchsuchenden Ordner; ein leerer nennt keinen</translation>
    </message>
    <message>
        <source>give a TERM, --reload or --stats</source>
        <translation>geben Sie einen TERM, --reload oder --stats an</translation>
    </message>
    <message>
        <source>--stats takes no TERM; &quot;%1&quot; is one</source>
        <translation>--stats nimmt keinen TERM; „%1“ ist einer</translation>
    </message>
    <message>
        <source>%1 not found.</source>
        <translation>%1 nicht gefunden.</translation>
    </message>
    <message>
        <source>the file browser could not be started for %1.</source>
        <translation>die Dateiverwaltung konnte für %1 nicht gestartet werden.</translation>
    </message>
    <message>
        <source>the answers above stand; only the rewrite of the store without the vanished folders failed</source>
        <translation>die Antworten oben gelten; nur das Neuschreiben der Indexdatei ohne die verschwundenen Ordner ist fehlgeschlagen</translation>
    </message>
    <message>
        <source>Print the first existing folder whose path contains TERM</source>
        <translation>Den ersten vorhandenen Ordner ausgeben, dessen Pfad TERM enthält</translation>
    </message>
    <message>
        <source>Print every existing match of each TERM, in index order</source>
        <translation>Jeden vorhandenen Treffer jedes TERMs ausgeben, in der Reihenfolge des Index</translation>
    </message>
    <message>
        <source>With --all: at most N matches per TERM</source>
        <translation>Mit --all: höchstens N Treffer je TERM</translation>
    </message>
    <message>
        <source>Also open each TERM&apos;s first match in the file browser</source>
        <translation>Den ersten Treffer jedes TERMs auch in der Dateiverwaltung öffnen</translation>
    </message>
    <message>
        <source>End each path with a NUL byte instead of a newline</source>
        <translation>Jeden Pfad mit einem NUL-Byte statt eines Zeilenumbruchs beenden</translation>
    </message>
    <message>
        <source>Rebuild the index as the window&apos;s Reload does, then answer any TERM</source>
        <translation>Den Index neu aufbauen, wie es „Neu einlesen“ im Fenster tut, dann jeden TERM beantworten</translation>
    </message>
    <message>
        <source>With --reload: walk DIR as a root instead of the mounted filesystems (repeatable, walked in the order given)</source>
        <translation>Mit --reload: DIR statt der eingehängten Dateisysteme als Wurzel durchsuchen (wiederholbar, in der angegebenen Reihenfolge)</translation>
    </message>
    <message>
        <source>Print the index&apos;s entries and roots, and the store&apos;s path and size</source>
        <translation>Einträge und Wurzeln des Index sowie Pfad und Größe der Indexdatei ausgeben</translation>
    </message>
    <message>
        <source>Print this help and exit</source>
        <translation>Diese Hilfe ausgeben und beenden</translation>
    </message>
    <message>
        <source>Print the version and exit</source>
        <translation>Die Version ausgeben und beenden</translation>
    </message>
    <message>
        <source>Finds folders by name in Tarnvale&apos;s folder index, and rebuilds the index.</source>
        <translation>Findet Ordner nach ihrem Namen im Ordnerindex von Tarnvale und baut den Index neu auf.</translation>
    </message>
    <message>
        <source>Each TERM is looked for in the index as the window&apos;s Find looks for it: the first folder whose path contains TERM, letters compared regardless of case, in index order (each filesystem breadth-first from its root). Entries whose folders have vanished are dropped from the index on the way, and the store is rewritten. A TERM is one argument (spaces included); put -- before terms that begin with -.</source>
        <translation>Jeder TERM wird im Index so gesucht, wie „Suchen“ im Fenster sucht: der erste Ordner, dessen Pfad TERM enthält, Buchstaben ohne Rücksicht auf Groß- und Kleinschreibung verglichen, in der Reihenfolge des Index (jedes Dateisystem von seiner Wurzel aus in die Breite zuerst). Einträge, deren Ordner verschwunden sind, fallen dabei aus dem Index, und die Indexdatei wird neu geschrieben. Ein TERM ist ein Argument (Leerzeichen eingeschlossen); setzen Sie -- vor Begriffe, die mit - beginnen.</translation>
    </message>
    <message>
        <source>--stats counts as roots the filesystems the window&apos;s Reload would walk now (the fixed and network mounts of the volume table) whose mount point is in the index; it takes no TERM.</source>
        <translation>--stats zählt als Wurzeln die Dateisysteme, die „Neu einlesen“ im Fenster jetzt durchsuchen würde (die festen und die Netzwerk-Einhängungen der Datenträgertabelle), deren Einhängepunkt im Index steht; es nimmt keinen TERM.</translation>
    </message>
    <message>
        <source>Exit status: 0 when every TERM was found (or --reload / --stats succeeded), 1 when some TERM was not found, 2 for a usage error or an error of the index store, also when the answers were given but the store could not be rewritten after dropping vanished folders, 3 when --open could not start the file browser for a match. A --reload stopped by Ctrl-C writes nothing and ends as Ctrl-C ends a program; one that came while the new store was being written lets the write finish and says so, and the run ends with 0 when no TERM waits.</source>
        <translation>Rückgabewert: 0, wenn jeder TERM gefunden wurde (oder --reload / --stats gelang), 1, wenn ein TERM nicht gefunden wurde, 2 bei einem Aufruffehler oder einem Fehler der Indexdatei, auch wenn die Antworten gegeben wurden, die Indexdatei nach dem Entfernen verschwundener Ordner aber nicht neu geschrieben werden konnte, 3, wenn --open die Dateiverwaltung für einen Treffer nicht starten konnte. Ein mit Strg+C angehaltenes --reload schreibt nichts und endet, wie Strg+C ein Programm beendet; kommt Strg+C, während die neue Indexdatei geschrieben wird, wird das Schreiben zu Ende geführt und das gemeldet, und der Lauf endet mit 0, wenn kein TERM wartet.</translation>
    </message>
    <message>
        <source>Usage: %1</source>
        <translation>Aufruf: %1</translation>
    </message>
    <message>
        <source>Options:</source>
        <translation>Optionen:</translation>
    </message>
    <message>
        <source>try &apos;tarnvale-find --help&apos; for more information</source>
        <translation>mehr darüber mit „tarnvale-find --help“</translation>
    </message>
    <message>
        <source>there is no folder index yet (%1 does not exist); build it with: tarnvale-find --reload</source>
        <translation>es gibt noch keinen Ordnerindex (%1 existiert nicht); bauen Sie ihn auf mit: tarnvale-find --reload</translation>
    </message>
    <message>
        <source>%1 is %2, not a regular file, and --reload does not replace it; move it out of the way, then run tarnvale-find --reload again</source>
        <extracomment>%2 is what the file is: &quot;a folder&quot;, &quot;a FIFO&quot;, &quot;a socket&quot; or &quot;a device&quot;.</extracomment>
        <translation>%1 ist %2, keine reguläre Datei, und --reload ersetzt das nicht; schaffen Sie es beiseite und rufen Sie dann erneut tarnvale-find --reload auf</translation>
    </message>
    <message>
        <source>%1 is %2, not a regular file; move it out of the way, then rebuild the index with: tarnvale-find --reload</source>
        <extracomment>%2 is what the file is: &quot;a folder&quot;, &quot;a FIFO&quot;, &quot;a socket&quot; or &quot;a device&quot;.</extracomment>
        <translation>%1 ist %2, keine reguläre Datei; schaffen Sie es beiseite und bauen Sie dann den Index neu auf mit: tarnvale-find --reload</translation>
    </message>
    <message>
        <source>%1 is %2, not a regular file; move it out of the way</source>
        <extracomment>%2 is what the file is: &quot;a folder&quot;, &quot;a FIFO&quot;, &quot;a socket&quot; or &quot;a device&quot;.</extracomment>
        <translation>%1 ist %2, keine reguläre Datei; schaffen Sie es beiseite</translation>
    </message>
    <message>
        <source>cannot write the output: %1</source>
        <translation>die Ausgabe kann nicht geschrieben werden: %1</translation>
    </message>
    <message>
        <source>%1 has its new contents all the same; only making that safe from a crash failed</source>
        <translation>%1 hat trotzdem den neuen Inhalt; nur dessen Sicherung gegen einen Absturz ist fehlgeschlagen</translation>
    </message>
    <message>
        <source>the folder index is damaged; rebuild it with: tarnvale-find --reload</source>
        <translation>der Ordnerindex ist beschädigt; bauen Sie ihn neu auf mit: tarnvale-find --reload</translation>
    </message>
    <message>
        <source>Writing the index store  %1 folders, %2/s</source>
        <translation>Schreibe die Indexdatei  %1 Ordner, %2/s</translation>
    </message>
    <message>
        <source>Writing the index store  %1 folders</source>
        <translation>Schreibe die Indexdatei  %1 Ordner</translation>
    </message>
    <message>
        <source>Scanning %1  %2 folders, %3/s</source>
        <translation>Durchsuche %1  %2 Ordner, %3/s</translation>
    </message>
    <message>
        <source>Scanning %1  %2 folders</source>
        <translation>Durchsuche %1  %2 Ordner</translation>
    </message>
    <message>
        <source>--root %1: no such folder</source>
        <translation>--root %1: diesen Ordner gibt es nicht</translation>
    </message>
    <message>
        <source>--root %1: not a folder</source>
        <translation>--root %1: kein Ordner</translation>
    </message>
    <message>
        <source>Ctrl-C came after the walk was complete; the new folder index was written and is in place</source>
        <translation>Strg+C kam, als der Durchlauf schon vollständig war; der neue Ordnerindex wurde geschrieben und ist in Kraft</translation>
    </message>
    <message>
        <source>the terms were not answered</source>
        <translation>die Begriffe wurden nicht beantwortet</translation>
    </message>
    <message>
        <source>The index store is $XDG_STATE_HOME/tarnvale/folders.dat
(~/.local/state/tarnvale/folders.dat by default, the home folder from HOME or
else from the user database), shared with the window.</source>
        <translation>Die Indexdatei ist $XDG_STATE_HOME/tarnvale/folders.dat
(~/.local/state/tarnvale/folders.dat, wenn nicht gesetzt, der persönliche Ordner
aus HOME oder sonst aus der Benutzerdatenbank), geteilt mit dem Fenster.</translation>
    </message>
    <message>
        <source>--root %1: cannot be listed (no permission)</source>
        <translation>--root %1: lässt sich nicht auflisten (keine Berechtigung)</translation>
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
