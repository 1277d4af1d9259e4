<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>FindSettings</name>
    <message>
        <source>%1: not found</source>
        <translation>%1: nicht gefunden</translation>
    </message>
    <message>
        <source>%1: %2 port %3, %4, sign-in: %5, login: %6
      from %7 (%8)</source>
        <translation>%1: %2 Port %3, %4, Anmeldung: %5, Benutzername: %6
      aus %7 (%8)</translation>
    </message>
    <message>
        <source>VANDREL_NAMESERVER is not an IP address; asking the system&apos;s DNS servers</source>
        <translation>VANDREL_NAMESERVER ist keine IP-Adresse; die DNS-Server des Systems werden gefragt</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a mail address</source>
        <translation>„%1“ ist keine E-Mail-Adresse</translation>
    </message>
    <message>
        <source>Settings for %1:</source>
        <translation>Einstellungen für %1:</translation>
    </message>
    <message>
        <source>Warning: %1</source>
        <translation>Warnung: %1</translation>
    </message>
</context>
<context>
    <name>TAccountFinderPanel</name>
    <message>
        <source>The search was stopped.</source>
        <translation>Die Suche wurde abgebrochen.</translation>
    </message>
    <message>
        <source>Warning: %1</source>
        <translation>Warnung: %1</translation>
    </message>
    <message>
        <source>No settings were found in time for %1. Type the server&apos;s settings below.</source>
        <translation>Für %1 wurden nicht rechtzeitig Einstellungen gefunden. Bitte die Servereinstellungen unten eingeben.</translation>
    </message>
    <message>
        <source>No settings were found for %1. Type the server&apos;s settings below.</source>
        <translation>Für %1 wurden keine Einstellungen gefunden. Bitte die Servereinstellungen unten eingeben.</translation>
    </message>
    <message>
        <source>This provider wants the browser sign-in (OAuth2). Check the settings, then save.</source>
        <translation>Dieser Anbieter verlangt die Anmeldung im Browser (OAuth2). Einstellungen prüfen, dann speichern.</translation>
    </message>
    <message>
        <source>Check the settings, type the password and save.</source>
        <translation>Einstellungen prüfen, Passwort eingeben und speichern.</translation>
    </message>
    <message>
        <source> Find settings from the address: </source>
        <translation> Einstellungen anhand der Adresse finden: </translation>
    </message>
    <message>
        <source>E-mail address:</source>
        <translation>E-Mail-Adresse:</translation>
    </message>
    <message>
        <source>name@example.com</source>
        <translation>name@example.com</translation>
    </message>
    <message>
        <source>Find settings</source>
        <translation>Einstellungen finden</translation>
    </message>
    <message>
        <source>Finds the servers of most mail providers.</source>
        <translation>Findet die Server der meisten E-Mail-Anbieter.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not an e-mail address.</source>
        <translation>„%1“ ist keine E-Mail-Adresse.</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Looking for the settings of %1...</source>
        <translation>Suche die Einstellungen für %1 …</translation>
    </message>
    <message>
        <source>%1: %2 port %3, %4 (from %5: %6)</source>
        <translation>%1: %2 Port %3, %4 (aus %5: %6)</translation>
    </message>
</context>
<context>
    <name>TAccountItems</name>
    <message>
        <source>The account %1 cannot be saved until the keyring is unlocked: its login name and password are not read yet</source>
        <translation>Das Konto %1 kann erst gespeichert werden, wenn der Schlüsselbund entsperrt ist: Anmeldename und Passwort sind noch nicht gelesen</translation>
    </message>
</context>
<context>
    <name>TAccountListPanel</name>
    <message>
        <source>Please select an account first!</source>
        <translation>Bitte zuerst ein Konto auswählen!</translation>
    </message>
    <message>
        <source>E-mail account list is empty!</source>
        <translation>Die Liste der E-Mail-Konten ist leer!</translation>
    </message>
    <message>
        <source>Are you sure you wish to delete all e-mail accounts?</source>
        <translation>Sollen wirklich alle E-Mail-Konten gelöscht werden?</translation>
    </message>
    <message>
        <source>Waiting for the keyring to be unlocked</source>
        <translation>Warte auf das Entsperren des Schlüsselbunds</translation>
    </message>
    <message>
        <source>Ask the keyring again now?</source>
        <translation>Den Schlüsselbund jetzt erneut fragen?</translation>
    </message>
    <message>
        <source>The keyring is locked: accounts can be added once it is unlocked.</source>
        <translation>Der Schlüsselbund ist gesperrt: Konten können hinzugefügt werden, sobald er entsperrt ist.</translation>
    </message>
    <message>
        <source>The keyring is locked: the login name and password of %1 can be read and changed once it is unlocked.</source>
        <translation>Der Schlüsselbund ist gesperrt: Anmeldename und Passwort von %1 können gelesen und geändert werden, sobald er entsperrt ist.</translation>
    </message>
</context>
<context>
    <name>TAccountStatus</name>
    <message numerus="yes">
        <source>%1: %n message(s)</source>
        <translation>
            <numerusform>%1: %n Nachricht</numerusform>
            <numerusform>%1: %n Nachrichten</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TBrowserSignIn</name>
    <message>
        <source>The sign-in could not listen for the browser&apos;s return: %1</source>
        <translation>Die Anmeldung kann nicht auf die Rückkehr vom Browser warten: %1</translation>
    </message>
    <message>
        <source>No web browser could be opened for the sign-in.</source>
        <translation>Für die Anmeldung konnte kein Webbrowser geöffnet werden.</translation>
    </message>
    <message>
        <source>Not found</source>
        <translation>Nicht gefunden</translation>
    </message>
    <message>
        <source>This address is not part of a sign-in.</source>
        <translation>Diese Adresse gehört zu keiner Anmeldung.</translation>
    </message>
    <message>
        <source>Sign-in not recognised</source>
        <translation>Anmeldung nicht erkannt</translation>
    </message>
    <message>
        <source>This answer does not belong to the sign-in that was started.</source>
        <translation>Diese Antwort gehört nicht zur begonnenen Anmeldung.</translation>
    </message>
    <message>
        <source>Sign-in</source>
        <translation>Anmeldung</translation>
    </message>
    <message>
        <source>You can close this window.</source>
        <translation>Sie können dieses Fenster schließen.</translation>
    </message>
    <message>
        <source>The provider did not grant the sign-in (%1).</source>
        <translation>Der Anbieter hat die Anmeldung nicht gewährt (%1).</translation>
    </message>
    <message>
        <source>no code</source>
        <translation>kein Code</translation>
    </message>
</context>
<context>
    <name>TCheckContext</name>
    <message>
        <source>Cannot create an event descriptor: </source>
        <translation>Ereignis-Deskriptor kann nicht erstellt werden: </translation>
    </message>
</context>
<context>
    <name>TCheckCycle</name>
    <message numerus="yes">
        <source>Incoming e-mail(s)!</source>
        <translation>
            <numerusform>Neue E-Mail!</numerusform>
            <numerusform>Neue E-Mails!</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TCheckProgram</name>
    <message>
        <source>Checks the mail accounts of Vandrel once or several times and prints what the tray program would show or do.</source>
        <translation>Prüft die E-Mail-Konten von Vandrel ein- oder mehrmals und gibt aus, was das Programm im Infobereich anzeigen oder tun würde.</translation>
    </message>
    <message>
        <source>Show this help.</source>
        <translation>Diese Hilfe anzeigen.</translation>
    </message>
    <message>
        <source>Show the version.</source>
        <translation>Die Version anzeigen.</translation>
    </message>
    <message>
        <source>Use the settings in DIR.</source>
        <translation>Die Einstellungen in DIR verwenden.</translation>
    </message>
    <message>
        <source>Run N check cycles (default 1).</source>
        <translation>N Prüfdurchläufe ausführen (Vorgabe 1).</translation>
    </message>
    <message>
        <source>Wait SECONDS between cycles (default 0).</source>
        <translation>SECONDS Sekunden zwischen den Durchläufen warten (Vorgabe 0).</translation>
    </message>
    <message>
        <source>Print commands and forwards instead of running and sending them.</source>
        <translation>Befehle und Weiterleitungen nur ausgeben, statt sie auszuführen und zu senden.</translation>
    </message>
    <message>
        <source>Print one JSON object per line.</source>
        <translation>Ein JSON-Objekt pro Zeile ausgeben.</translation>
    </message>
    <message>
        <source>Also trust the CA certificates in FILE (PEM) for TLS connections.</source>
        <translation>Für TLS-Verbindungen zusätzlich den CA-Zertifikaten in FILE (PEM) vertrauen.</translation>
    </message>
    <message>
        <source>Keep the pass phrase in the settings folder, not in the desktop&apos;s keyring (a pass phrase in the keyring moves back into the folder).</source>
        <translation>Die Passphrase im Einstellungsordner behalten, nicht im Schlüsselbund der Arbeitsumgebung (eine Passphrase im Schlüsselbund wird in den Ordner zurückverschoben).</translation>
    </message>
    <message>
        <source>Keep push connections to the IMAP accounts with &quot;IMAP IDLE&quot; on and check an account whenever its server announces new mail; prints JSON events until ended (SIGTERM, SIGINT).</source>
        <translation>Push-Verbindungen zu den IMAP-Konten mit eingeschaltetem „IMAP IDLE“ halten und ein Konto prüfen, sobald sein Server neue E-Mails meldet; gibt JSON-Ereignisse aus, bis es beendet wird (SIGTERM, SIGINT).</translation>
    </message>
    <message>
        <source>Try &apos;vandrel-check --help&apos;.</source>
        <translation>Siehe „vandrel-check --help“.</translation>
    </message>
    <message>
        <source>unexpected argument &apos;%1&apos;</source>
        <translation>unerwartetes Argument „%1“</translation>
    </message>
    <message>
        <source>--cycles needs a whole number of at least 1</source>
        <translation>--cycles braucht eine ganze Zahl von mindestens 1</translation>
    </message>
    <message>
        <source>--interval needs a number of seconds, 0 or more</source>
        <translation>--interval braucht eine Anzahl Sekunden, 0 oder mehr</translation>
    </message>
    <message>
        <source>--watch runs until ended: no --cycles or --interval</source>
        <translation>--watch läuft, bis es beendet wird: kein --cycles oder --interval</translation>
    </message>
    <message>
        <source>cannot read the CA file &apos;%1&apos;</source>
        <translation>die CA-Datei „%1“ kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>gave up; --keep-passphrase-file keeps the pass phrase in the settings folder instead</source>
        <translation>aufgegeben; mit --keep-passphrase-file bleibt die Passphrase stattdessen im Einstellungsordner</translation>
    </message>
    <message>
        <source>no active IMAP account has &quot;IMAP IDLE&quot; on; waiting for a signal</source>
        <translation>kein aktives IMAP-Konto hat „IMAP IDLE“ eingeschaltet; warte auf ein Signal</translation>
    </message>
    <message>
        <source>cannot read the settings folder &apos;%1&apos;</source>
        <translation>der Einstellungsordner „%1“ kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>cannot read the settings folder</source>
        <translation>der Einstellungsordner kann nicht gelesen werden</translation>
    </message>
    <message numerus="yes">
        <source>made the settings folder private (took group and other users&apos; rights from %n entr(y|ies))</source>
        <translation>
            <numerusform>Einstellungsordner geschützt (Rechte von Gruppe und anderen Benutzern bei %n Eintrag entfernt)</numerusform>
            <numerusform>Einstellungsordner geschützt (Rechte von Gruppe und anderen Benutzern bei %n Einträgen entfernt)</numerusform>
        </translation>
    </message>
    <message>
        <source>cannot read the settings: %1</source>
        <translation>die Einstellungen können nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>no mail accounts are set up in %1</source>
        <translation>in %1 sind keine E-Mail-Konten eingerichtet</translation>
    </message>
    <message>
        <source>Find the server settings of ADDRESS (the provider list, the domain&apos;s configuration document, its DNS records) and print them; nothing is saved. VANDREL_NAMESERVER names the DNS server to ask.</source>
        <translation>Die Servereinstellungen für ADDRESS suchen (Anbieterliste, Konfigurationsdokument der Domain, ihre DNS-Einträge) und ausgeben; nichts wird gespeichert. VANDREL_NAMESERVER nennt den zu fragenden DNS-Server.</translation>
    </message>
    <message>
        <source>--find-settings checks no accounts: no --watch or --cycles</source>
        <translation>--find-settings prüft keine Konten: kein --watch oder --cycles</translation>
    </message>
    <message>
        <source>Sign in the OAuth2 account named NAME in the web browser and store the sign-in; the address to open is printed as well.</source>
        <translation>Das OAuth2-Konto namens NAME im Webbrowser anmelden und die Anmeldung speichern; die zu öffnende Adresse wird ebenfalls ausgegeben.</translation>
    </message>
    <message>
        <source>--sign-in runs no checks: no --watch or --cycles</source>
        <translation>--sign-in führt keine Prüfungen aus: kein --watch oder --cycles</translation>
    </message>
    <message>
        <source>the account &apos;%1&apos; signs in with a password; choose OAuth2 in its settings first</source>
        <translation>das Konto „%1“ meldet sich mit Passwort an; zuerst OAuth2 in seinen Einstellungen wählen</translation>
    </message>
    <message>
        <source>Sign in for &apos;%1&apos; in the browser; if none opened, open:</source>
        <translation>Im Browser für „%1“ anmelden; falls sich keiner geöffnet hat, öffnen Sie:</translation>
    </message>
    <message>
        <source>Signed in; &apos;%1&apos; is ready</source>
        <translation>Angemeldet; „%1“ ist bereit</translation>
    </message>
    <message>
        <source>Signed in as %1; &apos;%2&apos; is ready</source>
        <translation>Angemeldet als %1; „%2“ ist bereit</translation>
    </message>
    <message>
        <source>no account is named &apos;%1&apos;</source>
        <translation>kein Konto heißt „%1“</translation>
    </message>
    <message>
        <source>With --sign-in: sign in on another device instead (for a machine without a browser): prints an address and a code to enter there, and waits until the sign-in is done there (Ctrl+C ends it).</source>
        <translation>Mit --sign-in: stattdessen auf einem anderen Gerät anmelden (für einen Rechner ohne Browser): gibt eine Adresse und einen Code aus, der dort einzugeben ist, und wartet, bis die Anmeldung dort erledigt ist (Strg+C beendet sie).</translation>
    </message>
    <message>
        <source>--device goes with --sign-in</source>
        <translation>--device gehört zu --sign-in</translation>
    </message>
    <message>
        <source>the provider of &apos;%1&apos; offers no sign-in with a code (no device endpoint); sign in without --device</source>
        <translation>der Anbieter von „%1“ bietet keine Anmeldung mit Code an (kein Geräte-Endpunkt); ohne --device anmelden</translation>
    </message>
    <message>
        <source>To sign in &apos;%1&apos;, open %2 on any device and enter the code %3</source>
        <translation>Um „%1“ anzumelden, öffnen Sie %2 auf einem beliebigen Gerät und geben Sie den Code %3 ein</translation>
    </message>
    <message>
        <source>(or open %1, which holds the code)</source>
        <translation>(oder öffnen Sie %1, das den Code schon enthält)</translation>
    </message>
    <message>
        <source>Waiting for the sign-in there...</source>
        <translation>Warte auf die Anmeldung dort...</translation>
    </message>
</context>
<context>
    <name>TConsoleHost</name>
    <message>
        <source>Check %1</source>
        <translation>Prüfung %1</translation>
    </message>
    <message>
        <source>There are a total of %1 messages in the inbox.</source>
        <translation>Im Posteingang liegen insgesamt %1 Nachrichten.</translation>
    </message>
    <message>
        <source>Balloon: %1</source>
        <translation>Sprechblase: %1</translation>
    </message>
    <message>
        <source>New e-mail count: %1</source>
        <translation>Anzahl neuer E-Mails: %1</translation>
    </message>
    <message>
        <source>Sound: %1 (loop)</source>
        <translation>Klang: %1 (Endlosschleife)</translation>
    </message>
    <message>
        <source>Sound: %1</source>
        <translation>Klang: %1</translation>
    </message>
    <message>
        <source>Would run: %1</source>
        <translation>Würde ausführen: %1</translation>
    </message>
    <message>
        <source>Ran: %1</source>
        <translation>Ausgeführt: %1</translation>
    </message>
    <message>
        <source>Could not run: %1</source>
        <translation>Konnte nicht ausgeführt werden: %1</translation>
    </message>
    <message>
        <source>Skipped %1: %2</source>
        <translation>Übersprungen: %1: %2</translation>
    </message>
    <message>
        <source>Would forward to %1: %2</source>
        <translation>Würde weiterleiten an %1: %2</translation>
    </message>
    <message>
        <source>Forwarded to %1: %2</source>
        <translation>Weitergeleitet an %1: %2</translation>
    </message>
</context>
<context>
    <name>TDesktopNotifier</name>
    <message>
        <source>Open mail program</source>
        <translation>E-Mail-Programm öffnen</translation>
    </message>
    <message>
        <source>Stop sound</source>
        <translation>Klang beenden</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
</context>
<context>
    <name>TDeviceCodeBox</name>
    <message>
        <source>Sign in with a code</source>
        <translation>Mit einem Code anmelden</translation>
    </message>
    <message>
        <source>Code to enter</source>
        <translation>Einzugebender Code</translation>
    </message>
    <message>
        <source>Cancel the sign-in</source>
        <translation>Anmeldung abbrechen</translation>
    </message>
    <message>
        <source>Asking the provider for a code...</source>
        <translation>Der Anbieter wird um einen Code gebeten...</translation>
    </message>
    <message>
        <source>On any device with a browser (a phone, another computer), open %1 and enter this code:</source>
        <translation>Öffnen Sie auf einem beliebigen Gerät mit Browser (einem Telefon, einem anderen Rechner) %1 und geben Sie diesen Code ein:</translation>
    </message>
    <message>
        <source>Or open %1, which holds the code.</source>
        <translation>Oder öffnen Sie %1, das den Code schon enthält.</translation>
    </message>
</context>
<context>
    <name>TDeviceSignIn</name>
    <message>
        <source>The code expired before the sign-in was finished.</source>
        <translation>Der Code ist abgelaufen, bevor die Anmeldung abgeschlossen war.</translation>
    </message>
    <message>
        <source>This provider offers no sign-in with a code.</source>
        <translation>Dieser Anbieter bietet keine Anmeldung mit Code an.</translation>
    </message>
    <message>
        <source>The sign-in server failed (error %1).</source>
        <translation>Der Anmeldeserver ist gescheitert (Fehler %1).</translation>
    </message>
    <message>
        <source>The sign-in server sent an answer that is not JSON.</source>
        <translation>Der Anmeldeserver hat eine Antwort geschickt, die kein JSON ist.</translation>
    </message>
    <message>
        <source>The provider refused the sign-in with a code (%1).</source>
        <translation>Der Anbieter hat die Anmeldung mit Code abgelehnt (%1).</translation>
    </message>
    <message>
        <source>The provider&apos;s answer holds no code to enter.</source>
        <translation>Die Antwort des Anbieters enthält keinen einzugebenden Code.</translation>
    </message>
    <message>
        <source>The sign-in was declined on the provider&apos;s page.</source>
        <translation>Die Anmeldung wurde auf der Seite des Anbieters abgelehnt.</translation>
    </message>
</context>
<context>
    <name>TFormAboutBox</name>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Annehmen</translation>
    </message>
    <message>
        <source>Decline</source>
        <translation>Ablehnen</translation>
    </message>
    <message>
        <source>Decline license</source>
        <translation>Lizenz ablehnen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>TFormAccountSettingsBase</name>
    <message>
        <source> Options: </source>
        <translation> Optionen: </translation>
    </message>
    <message>
        <source>E-mail account name</source>
        <translation>Name des E-Mail-Kontos</translation>
    </message>
    <message>
        <source>My account login name</source>
        <translation>Mein Benutzername</translation>
    </message>
    <message>
        <source> Security settings: </source>
        <translation> Sicherheitseinstellungen: </translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>Test the specified connection settings.</source>
        <translation>Die angegebenen Verbindungseinstellungen testen.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Testing the connection...</source>
        <translation>Verbindung wird getestet …</translation>
    </message>
    <message>
        <source>Connection successful.</source>
        <translation>Verbindung erfolgreich.</translation>
    </message>
    <message>
        <source>Connecting to server failed.</source>
        <translation>Die Verbindung zum Server ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Account display &amp;name:</source>
        <translation>Angezeigter Konto&amp;name:</translation>
    </message>
    <message>
        <source>Mail server &amp;host name:</source>
        <translation>&amp;Hostname des Mailservers:</translation>
    </message>
    <message>
        <source>&amp;Protocol type:</source>
        <translation>&amp;Protokoll:</translation>
    </message>
    <message>
        <source>Server host p&amp;ort:</source>
        <translation>Server-P&amp;ort:</translation>
    </message>
    <message>
        <source>&amp;Login name:</source>
        <translation>&amp;Benutzername:</translation>
    </message>
    <message>
        <source>Login pass&amp;word:</source>
        <translation>Pass&amp;wort:</translation>
    </message>
    <message>
        <source>Connection s&amp;ecurity:</source>
        <translation>Verbindungss&amp;icherheit:</translation>
    </message>
    <message>
        <source>&amp;Method:</source>
        <translation>&amp;Methode:</translation>
    </message>
    <message>
        <source>&amp;Test connection</source>
        <translation>Verbindung &amp;testen</translation>
    </message>
    <message>
        <source>Get new mail at once (IMAP I&amp;DLE)</source>
        <translation>Neue E-Mails sofort abrufen (IMAP I&amp;DLE)</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Speichern</translation>
    </message>
    <message>
        <source>Si&amp;gn-in method:</source>
        <translation>Anmelde&amp;verfahren:</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>OAuth2 (browser sign-in)</source>
        <translation>OAuth2 (Anmeldung im Browser)</translation>
    </message>
    <message>
        <source>Pro&amp;vider:</source>
        <translation>Anbiete&amp;r:</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>Eigener</translation>
    </message>
    <message>
        <source>Sign &amp;in</source>
        <translation>&amp;Anmelden</translation>
    </message>
    <message>
        <source>&amp;Authorization endpoint:</source>
        <translation>Autorisierungs-&amp;Endpunkt:</translation>
    </message>
    <message>
        <source>To&amp;ken endpoint:</source>
        <translation>To&amp;ken-Endpunkt:</translation>
    </message>
    <message>
        <source>&amp;Client id:</source>
        <translation>&amp;Client-ID:</translation>
    </message>
    <message>
        <source>Scope:</source>
        <translation>Bereich (Scope):</translation>
    </message>
    <message>
        <source>Waiting for the sign-in in the browser...</source>
        <translation>Warte auf die Anmeldung im Browser …</translation>
    </message>
    <message>
        <source>Not signed in.</source>
        <translation>Nicht angemeldet.</translation>
    </message>
    <message>
        <source>Signed in.</source>
        <translation>Angemeldet.</translation>
    </message>
    <message>
        <source>Signed in as %1.</source>
        <translation>Angemeldet als %1.</translation>
    </message>
    <message>
        <source>Custom...</source>
        <translation>Eigener …</translation>
    </message>
    <message>
        <source>Custom provider</source>
        <translation>Eigener Anbieter</translation>
    </message>
    <message>
        <source>Sign in on anothe&amp;r device...</source>
        <translation>Auf anderem &amp;Gerät...</translation>
    </message>
    <message>
        <source>Sign in with a code on another device</source>
        <translation>Mit einem Code auf einem anderen Gerät anmelden</translation>
    </message>
    <message>
        <source>Device endpoint (optional):</source>
        <translation>Geräte-Endpunkt (optional):</translation>
    </message>
    <message>
        <source>Waiting for the sign-in on the other device...</source>
        <translation>Warte auf die Anmeldung auf dem anderen Gerät...</translation>
    </message>
    <message>
        <source>This program has no client id for this provider: set one in the settings file.</source>
        <translation>Dieses Programm hat keine Client-ID für diesen Anbieter: bitte in der Einstellungsdatei eintragen.</translation>
    </message>
</context>
<context>
    <name>TFormEMail</name>
    <message>
        <source>Send e-mail settings</source>
        <translation>Einstellungen für das Weiterleiten</translation>
    </message>
    <message>
        <source> Options: </source>
        <translation> Optionen: </translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>&amp;From address:</source>
        <translation>&amp;Absenderadresse:</translation>
    </message>
    <message>
        <source>&amp;To address:</source>
        <translation>&amp;Empfängeradresse:</translation>
    </message>
    <message>
        <source>&amp;CC:</source>
        <translation>&amp;Kopie (CC):</translation>
    </message>
    <message>
        <source>&amp;Prepend subject:</source>
        <translation>Betreff &amp;voranstellen:</translation>
    </message>
    <message>
        <source>&amp;Outgoing e-mail SMTP server settings...</source>
        <translation>Einstellungen des SMTP-Servers für den &amp;Postausgang …</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Speichern</translation>
    </message>
    <message>
        <source>The keyring is locked: the outgoing account can be changed once it is unlocked.</source>
        <translation>Der Schlüsselbund ist gesperrt: Das Postausgangskonto kann geändert werden, sobald er entsperrt ist.</translation>
    </message>
</context>
<context>
    <name>TFormEditAccount</name>
    <message>
        <source>Default: 995</source>
        <translation>Vorgabe: 995</translation>
    </message>
    <message>
        <source>E-mail account settings</source>
        <translation>Einstellungen des E-Mail-Kontos</translation>
    </message>
    <message>
        <source>Default: 993</source>
        <translation>Vorgabe: 993</translation>
    </message>
</context>
<context>
    <name>TFormEditSMTPAccount</name>
    <message>
        <source>Default: 465 (25)</source>
        <translation>Vorgabe: 465 (25)</translation>
    </message>
    <message>
        <source>SMTP account settings</source>
        <translation>Einstellungen des SMTP-Kontos</translation>
    </message>
</context>
<context>
    <name>TFormMain</name>
    <message>
        <source>Unable to create the settings folder %1</source>
        <translation>Der Einstellungsordner %1 kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>No default mail client.</source>
        <translation>Kein Standard-E-Mail-Programm festgelegt.</translation>
    </message>
    <message>
        <source>There are a total of %1 messages in the inbox.</source>
        <translation>Im Posteingang liegen insgesamt %1 Nachrichten.</translation>
    </message>
    <message>
        <source>Global e-mail notification list is empty!</source>
        <translation>Die Liste der allgemeinen Benachrichtigungen ist leer!</translation>
    </message>
    <message>
        <source>Are you sure you wish to delete all global e-mail notification?</source>
        <translation>Sollen wirklich alle allgemeinen Benachrichtigungen gelöscht werden?</translation>
    </message>
    <message>
        <source>E-mail notification list is empty!</source>
        <translation>Die Liste der Benachrichtigungen ist leer!</translation>
    </message>
    <message>
        <source>Are you sure you wish to delete all e-mail notification for this account?</source>
        <translation>Sollen wirklich alle Benachrichtigungen dieses Kontos gelöscht werden?</translation>
    </message>
    <message>
        <source> Add new e-mail account </source>
        <translation> Neues E-Mail-Konto hinzufügen </translation>
    </message>
    <message>
        <source> Delete selected e-mail account </source>
        <translation> Ausgewähltes E-Mail-Konto löschen </translation>
    </message>
    <message>
        <source> Delete all e-mail accounts </source>
        <translation> Alle E-Mail-Konten löschen </translation>
    </message>
    <message>
        <source> Edit selected e-mail account&apos;s settings </source>
        <translation> Einstellungen des ausgewählten Kontos bearbeiten </translation>
    </message>
    <message>
        <source>Account name</source>
        <translation>Kontoname</translation>
    </message>
    <message>
        <source>Server host name</source>
        <translation>Server-Hostname</translation>
    </message>
    <message>
        <source>Last check</source>
        <translation>Letzte Prüfung</translation>
    </message>
    <message>
        <source>Notification name</source>
        <translation>Name der Benachrichtigung</translation>
    </message>
    <message>
        <source>Sender</source>
        <translation>Absender</translation>
    </message>
    <message>
        <source>Subject</source>
        <translation>Betreff</translation>
    </message>
    <message>
        <source> Add new e-mail notification </source>
        <translation> Neue Benachrichtigung hinzufügen </translation>
    </message>
    <message>
        <source> Delete selected e-mail notification </source>
        <translation> Ausgewählte Benachrichtigung löschen </translation>
    </message>
    <message>
        <source> Delete all e-mail notifications </source>
        <translation> Alle Benachrichtigungen löschen </translation>
    </message>
    <message>
        <source> Edit selected e-mail notification&apos;s settings </source>
        <translation> Einstellungen der ausgewählten Benachrichtigung bearbeiten </translation>
    </message>
    <message>
        <source>Detection of all incomming e-mails</source>
        <translation>Erkennung aller eingehenden E-Mails</translation>
    </message>
    <message>
        <source>Detection of selected e-mail account</source>
        <translation>Erkennung für das ausgewählte Konto</translation>
    </message>
    <message>
        <source>Debug</source>
        <translation>Fehlersuche</translation>
    </message>
    <message>
        <source>Play Notification Sound</source>
        <translation>Benachrichtigungsklang abspielen</translation>
    </message>
    <message>
        <source>List Width?</source>
        <translation>Listenbreite?</translation>
    </message>
    <message>
        <source>Icons width?</source>
        <translation>Symbolbreite?</translation>
    </message>
    <message>
        <source>&amp;Check for incoming e-mails now</source>
        <translation>Jetzt auf neue E-Mails &amp;prüfen</translation>
    </message>
    <message>
        <source>C&amp;lose</source>
        <translation>Sch&amp;ließen</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Options</source>
        <translation>&amp;Optionen</translation>
    </message>
    <message>
        <source>Online &amp;Help... (F1)</source>
        <translation>Online-&amp;Hilfe … (F1)</translation>
    </message>
    <message>
        <source>&amp;About...</source>
        <translation>Ü&amp;ber …</translation>
    </message>
    <message>
        <source>&amp;Check e-mails now</source>
        <translation>Jetzt auf E-Mails &amp;prüfen</translation>
    </message>
    <message>
        <source>&amp;Stop sound</source>
        <translation>Klang &amp;beenden</translation>
    </message>
    <message>
        <source>Show &amp;Window...</source>
        <translation>&amp;Fenster anzeigen …</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>B&amp;eenden</translation>
    </message>
    <message>
        <source>E-mail accounts</source>
        <translation>E-Mail-Konten</translation>
    </message>
    <message>
        <source>Notifications for every account</source>
        <translation>Benachrichtigungen für alle Konten</translation>
    </message>
    <message>
        <source>Notifications for the selected account</source>
        <translation>Benachrichtigungen für das ausgewählte Konto</translation>
    </message>
    <message>
        <source>Notification items</source>
        <translation>Benachrichtigungen</translation>
    </message>
    <message>
        <source>&amp;Unlock the keyring</source>
        <translation>Schlüsselbund &amp;entsperren</translation>
    </message>
    <message>
        <source>Waiting for the keyring to be unlocked</source>
        <translation>Warte auf das Entsperren des Schlüsselbunds</translation>
    </message>
    <message>
        <source>Sign-in expired</source>
        <translation>Anmeldung abgelaufen</translation>
    </message>
    <message>
        <source>%1: sign in again so that the account is checked.</source>
        <translation>%1: Bitte erneut anmelden, damit das Konto abgerufen wird.</translation>
    </message>
    <message>
        <source>Sign in</source>
        <translation>Anmelden</translation>
    </message>
    <message>
        <source>Not checked: the stored passwords cannot be read</source>
        <translation>Nicht abgerufen: Die gespeicherten Passwörter können nicht gelesen werden</translation>
    </message>
</context>
<context>
    <name>TFormNotificationSettings</name>
    <message>
        <source>Supported audio files (*.mp3 *.wav *.ogg *.flac *.opus)</source>
        <translation>Unterstützte Audiodateien (*.mp3 *.wav *.ogg *.flac *.opus)</translation>
    </message>
    <message>
        <source>Programs and scripts (*);;Scripts (*.sh *.bash *.py *.pl)</source>
        <translation>Programme und Skripte (*);;Skripte (*.sh *.bash *.py *.pl)</translation>
    </message>
    <message>
        <source>Select an audio file else the default sound will be played...</source>
        <translation>Audiodatei wählen, sonst wird der Standardklang gespielt …</translation>
    </message>
    <message>
        <source>Specify a program or script, with arguments if needed...</source>
        <translation>Programm oder Skript angeben, bei Bedarf mit Argumenten …</translation>
    </message>
    <message>
        <source>Notification settings</source>
        <translation>Einstellungen der Benachrichtigung</translation>
    </message>
    <message>
        <source> E-mail notification options: </source>
        <translation> Optionen der Benachrichtigung: </translation>
    </message>
    <message>
        <source>Leave field empty for all, partial string is OK, string check is case insensitive.</source>
        <translation>Leer lassen für alle; ein Teil des Textes genügt, Groß- und Kleinschreibung zählt nicht.</translation>
    </message>
    <message>
        <source> When the e-mail is detected: </source>
        <translation> Wenn die E-Mail erkannt wird: </translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>settings...</source>
        <translation>Einstellungen …</translation>
    </message>
    <message>
        <source>Item &amp;name:</source>
        <translation>&amp;Name:</translation>
    </message>
    <message>
        <source>Sen&amp;der is:</source>
        <translation>Absen&amp;der ist:</translation>
    </message>
    <message>
        <source>Su&amp;bject contains:</source>
        <translation>Betreff &amp;enthält:</translation>
    </message>
    <message>
        <source>&amp;Play a notification sound</source>
        <translation>Benachrichtigungsklang &amp;abspielen</translation>
    </message>
    <message>
        <source>&amp;Audio file name:</source>
        <translation>A&amp;udiodatei:</translation>
    </message>
    <message>
        <source>&amp;Loop audio</source>
        <translation>In End&amp;losschleife</translation>
    </message>
    <message>
        <source>Pop-up a ba&amp;lloon</source>
        <translation>Sprech&amp;blase zeigen</translation>
    </message>
    <message>
        <source>&amp;Forward the e-mail</source>
        <translation>E-Mail &amp;weiterleiten</translation>
    </message>
    <message>
        <source>Forwarding settings</source>
        <translation>Einstellungen für das Weiterleiten</translation>
    </message>
    <message>
        <source>&amp;Run/execute a program/script</source>
        <translation>Programm/Skript aus&amp;führen</translation>
    </message>
    <message>
        <source>File name or &amp;command line:</source>
        <translation>Datei oder Befehls&amp;zeile:</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Speichern</translation>
    </message>
    <message>
        <source>Choose the audio file</source>
        <translation>Audiodatei wählen</translation>
    </message>
    <message>
        <source>Choose the program or script</source>
        <translation>Programm oder Skript wählen</translation>
    </message>
</context>
<context>
    <name>TImageList</name>
    <message>
        <source>No resource %1</source>
        <translation>Keine Ressource %1</translation>
    </message>
    <message>
        <source>Cannot resize %1</source>
        <translation>%1 kann nicht skaliert werden</translation>
    </message>
</context>
<context>
    <name>TIniFile</name>
    <message>
        <source>Unable to write to %1</source>
        <translation>In %1 kann nicht geschrieben werden</translation>
    </message>
</context>
<context>
    <name>TItemCommands</name>
    <message>
        <source>Please select an e-mail account first!</source>
        <translation>Bitte zuerst ein E-Mail-Konto auswählen!</translation>
    </message>
</context>
<context>
    <name>TLinuxKeyring</name>
    <message>
        <source>no desktop session bus</source>
        <translation>kein Sitzungsbus der Arbeitsumgebung</translation>
    </message>
    <message>
        <source>no keyring service runs</source>
        <translation>kein Schlüsselbund-Dienst läuft</translation>
    </message>
    <message>
        <source>the keyring is locked</source>
        <translation>der Schlüsselbund ist gesperrt</translation>
    </message>
    <message>
        <source>the keyring has not answered yet</source>
        <translation>der Schlüsselbund hat noch nicht geantwortet</translation>
    </message>
    <message>
        <source>the unlock prompt was dismissed</source>
        <translation>die Abfrage zum Entsperren wurde abgebrochen</translation>
    </message>
</context>
<context>
    <name>TLinuxLogonEntry</name>
    <message>
        <source>Cannot write the logon entry &quot;Vandrel&quot;: cannot create the folder %1.</source>
        <translation>Der Autostart-Eintrag „Vandrel“ kann nicht geschrieben werden: Der Ordner %1 kann nicht angelegt werden.</translation>
    </message>
    <message>
        <source>Cannot write the logon entry &quot;Vandrel&quot; to %1: %2</source>
        <translation>Der Autostart-Eintrag „Vandrel“ kann nicht nach %1 geschrieben werden: %2</translation>
    </message>
</context>
<context>
    <name>TLinuxTrayArea</name>
    <message>
        <source>Vandrel</source>
        <translation>Vandrel</translation>
    </message>
</context>
<context>
    <name>TMailError</name>
    <message>
        <source>The server refused to open INBOX</source>
        <translation>Der Server hat das Öffnen des Posteingangs (INBOX) abgelehnt</translation>
    </message>
    <message>
        <source>The IMAP server ended the connection: </source>
        <translation>Der IMAP-Server hat die Verbindung beendet: </translation>
    </message>
    <message>
        <source>The server refused IDLE: </source>
        <translation>Der Server hat IDLE abgelehnt: </translation>
    </message>
    <message>
        <source>The server refused to end IDLE: </source>
        <translation>Der Server hat das Beenden von IDLE abgelehnt: </translation>
    </message>
    <message>
        <source>Server not found</source>
        <translation>Server nicht gefunden</translation>
    </message>
    <message>
        <source>Connection refused</source>
        <translation>Verbindung abgelehnt</translation>
    </message>
    <message>
        <source>No answer from the server within %1 s</source>
        <translation>Keine Antwort vom Server innerhalb von %1 s</translation>
    </message>
    <message>
        <source>Certificate not trusted: </source>
        <translation>Zertifikat nicht vertrauenswürdig: </translation>
    </message>
    <message>
        <source>Login refused by the server: </source>
        <translation>Anmeldung vom Server abgelehnt: </translation>
    </message>
    <message>
        <source>The server took longer than %1 s in all</source>
        <translation>Der Server hat insgesamt länger als %1 s gebraucht</translation>
    </message>
    <message>
        <source>The check was ended</source>
        <translation>Die Prüfung wurde beendet</translation>
    </message>
    <message>
        <source>The server could not check the sign-in just now, so it is tried again at the next check: </source>
        <translation>Der Server konnte die Anmeldung gerade nicht prüfen; sie wird bei der nächsten Prüfung wiederholt: </translation>
    </message>
    <message>
        <source>Sign-in expired: sign in again</source>
        <translation>Anmeldung abgelaufen: bitte erneut anmelden</translation>
    </message>
</context>
<context>
    <name>TNotifyListPanel</name>
    <message>
        <source>Any sender</source>
        <translation>Jeder Absender</translation>
    </message>
    <message>
        <source>Any subject</source>
        <translation>Jeder Betreff</translation>
    </message>
    <message>
        <source>Please select a notification first!</source>
        <translation>Bitte zuerst eine Benachrichtigung auswählen!</translation>
    </message>
</context>
<context>
    <name>TPushState</name>
    <message>
        <source>Push: waiting for new mail</source>
        <translation>Push: warte auf neue E-Mails</translation>
    </message>
    <message>
        <source>Push: not offered by the server</source>
        <translation>Push: vom Server nicht angeboten</translation>
    </message>
    <message>
        <source>Push: %1, retrying in %2 s</source>
        <translation>Push: %1, neuer Versuch in %2 s</translation>
    </message>
    <message>
        <source>connection lost</source>
        <translation>Verbindung verloren</translation>
    </message>
</context>
<context>
    <name>TScaleFunctions</name>
    <message>
        <source>Error: %1 -&gt; %2</source>
        <translation>Fehler: %1 -&gt; %2</translation>
    </message>
</context>
<context>
    <name>TSettingsGroup</name>
    <message>
        <source> Settings: </source>
        <translation> Einstellungen: </translation>
    </message>
    <message>
        <source>E-mail check &amp;interval:</source>
        <translation>Prüf&amp;intervall:</translation>
    </message>
    <message>
        <source>S&amp;tart Vandrel automatically when I log in</source>
        <translation>Vandrel bei der Anmeldung automatisch s&amp;tarten</translation>
    </message>
    <message>
        <source>A&amp;udio device:</source>
        <translation>A&amp;udiogerät:</translation>
    </message>
    <message>
        <source>Don&apos;t show s&amp;plash screen on startup</source>
        <translation>Beim Start keinen Begrüßungsbildschirm &amp;zeigen</translation>
    </message>
    <message>
        <source>Alert o&amp;nly about new e-mails</source>
        <translation>&amp;Nur bei neuen E-Mails benachrichtigen</translation>
    </message>
    <message>
        <source>Check interval, minutes</source>
        <translation>Prüfintervall, Minuten</translation>
    </message>
    <message>
        <source>Check interval, seconds</source>
        <translation>Prüfintervall, Sekunden</translation>
    </message>
    <message>
        <source>minutes</source>
        <translation>Minuten</translation>
    </message>
    <message>
        <source>seconds</source>
        <translation>Sekunden</translation>
    </message>
</context>
<context>
    <name>TSignIn</name>
    <message>
        <source>This program has no client id for this provider.</source>
        <translation>Dieses Programm hat keine Client-ID für diesen Anbieter.</translation>
    </message>
    <message>
        <source>The provider&apos;s sign-in addresses must be https addresses.</source>
        <translation>Die Anmeldeadressen des Anbieters müssen https-Adressen sein.</translation>
    </message>
    <message>
        <source>The provider gave no lasting sign-in (no refresh token).</source>
        <translation>Der Anbieter hat keine dauerhafte Anmeldung erteilt (kein Refresh-Token).</translation>
    </message>
    <message>
        <source>The provider refused the sign-in code (invalid_grant).</source>
        <translation>Der Anbieter hat den Anmeldecode abgelehnt (invalid_grant).</translation>
    </message>
    <message>
        <source>The sign-in server could not be reached: %1</source>
        <translation>Der Anmeldeserver ist nicht erreichbar: %1</translation>
    </message>
    <message>
        <source>The sign-in was cancelled.</source>
        <translation>Die Anmeldung wurde abgebrochen.</translation>
    </message>
    <message>
        <source>The sign-in took too long and was ended.</source>
        <translation>Die Anmeldung hat zu lange gedauert und wurde beendet.</translation>
    </message>
</context>
<context>
    <name>TSingleInstance</name>
    <message>
        <source>Another start of Vandrel will not find this one: %1</source>
        <translation>Ein weiterer Start von Vandrel wird dieses Programm nicht finden: %1</translation>
    </message>
    <message>
        <source>The lock file %1 cannot be made.</source>
        <translation>Die Sperrdatei %1 kann nicht angelegt werden.</translation>
    </message>
</context>
<context>
    <name>TTrayAbsence</name>
    <message>
        <source>Vandrel has no tray icon</source>
        <translation>Vandrel hat kein Symbol im Infobereich</translation>
    </message>
    <message>
        <source>This desktop shows no notification area. Vandrel keeps checking your mail; open its window from here or by starting Vandrel again.</source>
        <translation>Diese Arbeitsumgebung zeigt keinen Infobereich. Vandrel prüft Ihre E-Mails weiter; öffnen Sie das Fenster von hier aus oder indem Sie Vandrel erneut starten.</translation>
    </message>
    <message>
        <source>Open window</source>
        <translation>Fenster öffnen</translation>
    </message>
</context>
<context>
    <name>TTrayLogic</name>
    <message>
        <source>No new e-mails.</source>
        <translation>Keine neuen E-Mails.</translation>
    </message>
    <message numerus="yes">
        <source>%n new e-mail(s).</source>
        <translation>
            <numerusform>%n neue E-Mail.</numerusform>
            <numerusform>%n neue E-Mails.</numerusform>
        </translation>
    </message>
    <message>
        <source>No new messages.</source>
        <translation>Keine neuen Nachrichten.</translation>
    </message>
    <message>
        <source>Quiting...</source>
        <translation>Wird beendet …</translation>
    </message>
</context>
</TS>
