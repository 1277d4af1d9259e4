<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>TAccountStatus</name>
    <message numerus="yes">
        <source>%1: %n message(s)</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TCheckContext</name>
    <message>
        <source>Cannot create an event descriptor: </source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TCheckCycle</name>
    <message numerus="yes">
        <source>Incoming e-mail(s)!</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TCheckProgram</name>
    <message>
        <source>Checks the mail accounts of Vandrel once or several times and prints what the tray program would show or do.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show this help.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show the version.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use the settings in DIR.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Run N check cycles (default 1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wait SECONDS between cycles (default 0).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Print commands and forwards instead of running and sending them.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Print one JSON object per line.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Also trust the CA certificates in FILE (PEM) for TLS connections.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep the pass phrase in the settings folder, not in the desktop&apos;s keyring (a pass phrase in the keyring moves back into the folder).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep push connections to the IMAP accounts with &quot;IMAP IDLE&quot; on and check an account whenever its server announces new mail; prints JSON events until ended (SIGTERM, SIGINT).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Try &apos;vandrel-check --help&apos;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unexpected argument &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--cycles needs a whole number of at least 1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--interval needs a number of seconds, 0 or more</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--watch runs until ended: no --cycles or --interval</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot read the CA file &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>gave up; --keep-passphrase-file keeps the pass phrase in the settings folder instead</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no active IMAP account has &quot;IMAP IDLE&quot; on; waiting for a signal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot read the settings folder &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot read the settings folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>made the settings folder private (took group and other users&apos; rights from %n entr(y|ies))</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>cannot read the settings: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no mail accounts are set up in %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TConsoleHost</name>
    <message>
        <source>Check %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There are a total of %1 messages in the inbox.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Balloon: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New e-mail count: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sound: %1 (loop)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sound: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Would run: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ran: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not run: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Skipped %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Would forward to %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Forwarded to %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TDesktopNotifier</name>
    <message>
        <source>Open mail program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop sound</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TFormAboutBox</name>
    <message>
        <source>About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Accept</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Decline</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Decline license</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TFormAccountSettingsBase</name>
    <message>
        <source> Options: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Account display name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E-mail account name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mail server host name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Protocol type:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server host port:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Login name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>My account login name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Login password:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Security settings: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection security:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>None</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Test connection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Test the specified connection settings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Get new mail at once (IMAP IDLE)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Testing the connection...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection successful.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connecting to server failed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Method:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TFormEMail</name>
    <message>
        <source>Send e-mail settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Options: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>From address:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>To address:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Prepend subject:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Outgoing e-mail SMTP server settings...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CC:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TFormEditAccount</name>
    <message>
        <source>Default: 995</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E-mail account settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Default: 993</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TFormEditSMTPAccount</name>
    <message>
        <source>Default: 465 (25)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SMTP account settings</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TFormMain</name>
    <message>
        <source>Unable to create the settings folder %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No default mail client.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There are a total of %1 messages in the inbox.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Any sender</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Any subject</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please select an account first!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E-mail account list is empty!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure you wish to delete all e-mail accounts?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please select a notification first!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Global e-mail notification list is empty!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure you wish to delete all global e-mail notification?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E-mail notification list is empty!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure you wish to delete all e-mail notification for this account?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Add new e-mail account </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Delete selected e-mail account </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Delete all e-mail accounts </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Edit selected e-mail account&apos;s settings </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Account name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server host name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last check</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check for incoming e-mails now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Notification name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sender</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Subject</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Add new e-mail notification </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Delete selected e-mail notification </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Delete all e-mail notifications </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Edit selected e-mail notification&apos;s settings </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Detection of all incomming e-mails</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Detection of selected e-mail account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Online Help... (F1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Debug</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Play Notification Sound</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>List Width?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Icons width?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check e-mails now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop sound</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show Window...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TFormNotificationSettings</name>
    <message>
        <source>Supported audio files (*.mp3 *.wav *.ogg *.flac *.opus)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Programs and scripts (*);;Scripts (*.sh *.bash *.py *.pl)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select an audio file else the default sound will be played...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Specify a program or script, with arguments if needed...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Notification settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> E-mail notification options: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Item name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sender is:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Subject contains:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Leave field empty for all, partial string is OK, string check is case insensitive.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> When the e-mail is detected: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Play a notification sound</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio file name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loop audio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pop-up a balloon</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Forward the e-mail</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Run/execute a program/script</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File name or command line:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>settings...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TImageList</name>
    <message>
        <source>No resource %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot resize %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TIniFile</name>
    <message>
        <source>Unable to write to %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TItemCommands</name>
    <message>
        <source>Please select an e-mail account first!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TLinuxKeyring</name>
    <message>
        <source>no desktop session bus</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no keyring service runs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the keyring is locked</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the keyring has not answered yet</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TLinuxLogonEntry</name>
    <message>
        <source>Cannot write the logon entry &quot;Vandrel&quot;: cannot create the folder %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot write the logon entry &quot;Vandrel&quot; to %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TMailError</name>
    <message>
        <source>The server refused to open INBOX</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The IMAP server ended the connection: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server refused IDLE: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server refused to end IDLE: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server not found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection refused</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No answer from the server within %1 s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Certificate not trusted: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Login refused by the server: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server took longer than %1 s in all</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The check was ended</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TPushState</name>
    <message>
        <source>Push: waiting for new mail</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Push: not offered by the server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Push: %1, retrying in %2 s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>connection lost</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TScaleFunctions</name>
    <message>
        <source>Error: %1 -&gt; %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TSettingsGroup</name>
    <message>
        <source> Settings: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E-mail check interval:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start Vandrel automatically when I log in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio device:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Don&apos;t show splash screen on startup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alert only about new e-mails</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TSingleInstance</name>
    <message>
        <source>Another start of Vandrel will not find this one: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The lock file %1 cannot be made.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TTrayLogic</name>
    <message>
        <source>No new e-mails.</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n new e-mail(s).</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>No new messages.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quiting...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waiting for the keyring</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
