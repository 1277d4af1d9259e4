<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>FindSettings</name>
    <message>
        <source>%1: not found</source>
        <translation>%1 : introuvable</translation>
    </message>
    <message>
        <source>%1: %2 port %3, %4, sign-in: %5, login: %6
      from %7 (%8)</source>
        <translation>%1 : %2 port %3, %4, connexion : %5, identifiant : %6
      source %7 (%8)</translation>
    </message>
    <message>
        <source>VANDREL_NAMESERVER is not an IP address; asking the system&apos;s DNS servers</source>
        <translation>VANDREL_NAMESERVER n&apos;est pas une adresse IP ; les serveurs DNS du système sont interrogés</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a mail address</source>
        <translation>« %1 » n&apos;est pas une adresse e-mail</translation>
    </message>
    <message>
        <source>Settings for %1:</source>
        <translation>Paramètres pour %1 :</translation>
    </message>
    <message>
        <source>Warning: %1</source>
        <translation>Avertissement : %1</translation>
    </message>
</context>
<context>
    <name>TAccountFinderPanel</name>
    <message>
        <source>The search was stopped.</source>
        <translation>La recherche a été arrêtée.</translation>
    </message>
    <message>
        <source>Warning: %1</source>
        <translation>Avertissement : %1</translation>
    </message>
    <message>
        <source>No settings were found in time for %1. Type the server&apos;s settings below.</source>
        <translation>Aucun paramètre n&apos;a été trouvé à temps pour %1. Saisissez les paramètres du serveur ci-dessous.</translation>
    </message>
    <message>
        <source>No settings were found for %1. Type the server&apos;s settings below.</source>
        <translation>Aucun paramètre n&apos;a été trouvé pour %1. Saisissez les paramètres du serveur ci-dessous.</translation>
    </message>
    <message>
        <source>This provider wants the browser sign-in (OAuth2). Check the settings, then save.</source>
        <translation>Ce fournisseur demande la connexion par le navigateur (OAuth2). Vérifiez les paramètres, puis enregistrez.</translation>
    </message>
    <message>
        <source>Check the settings, type the password and save.</source>
        <translation>Vérifiez les paramètres, saisissez le mot de passe et enregistrez.</translation>
    </message>
    <message>
        <source> Find settings from the address: </source>
        <translation> Trouver les paramètres à partir de l&apos;adresse : </translation>
    </message>
    <message>
        <source>E-mail address:</source>
        <translation>Adresse e-mail :</translation>
    </message>
    <message>
        <source>name@example.com</source>
        <translation>nom@example.com</translation>
    </message>
    <message>
        <source>Find settings</source>
        <translation>Trouver les paramètres</translation>
    </message>
    <message>
        <source>Finds the servers of most mail providers.</source>
        <translation>Trouve les serveurs de la plupart des fournisseurs de messagerie.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not an e-mail address.</source>
        <translation>« %1 » n&apos;est pas une adresse e-mail.</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Arrêter</translation>
    </message>
    <message>
        <source>Looking for the settings of %1...</source>
        <translation>Recherche des paramètres de %1…</translation>
    </message>
    <message>
        <source>%1: %2 port %3, %4 (from %5: %6)</source>
        <translation>%1 : %2 port %3, %4 (source %5 : %6)</translation>
    </message>
</context>
<context>
    <name>TAccountItems</name>
    <message>
        <source>The account %1 cannot be saved until the keyring is unlocked: its login name and password are not read yet</source>
        <translation>Le compte %1 ne peut être enregistré qu’une fois le trousseau déverrouillé : son identifiant et son mot de passe ne sont pas encore lus</translation>
    </message>
</context>
<context>
    <name>TAccountListPanel</name>
    <message>
        <source>Please select an account first!</source>
        <translation>Veuillez d&apos;abord sélectionner un compte !</translation>
    </message>
    <message>
        <source>E-mail account list is empty!</source>
        <translation>La liste des comptes de messagerie est vide !</translation>
    </message>
    <message>
        <source>Are you sure you wish to delete all e-mail accounts?</source>
        <translation>Voulez-vous vraiment supprimer tous les comptes de messagerie ?</translation>
    </message>
    <message>
        <source>Waiting for the keyring to be unlocked</source>
        <translation>En attente du déverrouillage du trousseau</translation>
    </message>
    <message>
        <source>Ask the keyring again now?</source>
        <translation>Interroger à nouveau le trousseau maintenant ?</translation>
    </message>
    <message>
        <source>The keyring is locked: accounts can be added once it is unlocked.</source>
        <translation>Le trousseau est verrouillé : les comptes pourront être ajoutés une fois qu’il sera déverrouillé.</translation>
    </message>
    <message>
        <source>The keyring is locked: the login name and password of %1 can be read and changed once it is unlocked.</source>
        <translation>Le trousseau est verrouillé : l’identifiant et le mot de passe de %1 pourront être lus et modifiés une fois qu’il sera déverrouillé.</translation>
    </message>
</context>
<context>
    <name>TAccountStatus</name>
    <message numerus="yes">
        <source>%1: %n message(s)</source>
        <translation>
            <numerusform>%1 : %n message</numerusform>
            <numerusform>%1 : %n messages</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TBrowserSignIn</name>
    <message>
        <source>The sign-in could not listen for the browser&apos;s return: %1</source>
        <translation>La connexion ne peut pas attendre le retour du navigateur : %1</translation>
    </message>
    <message>
        <source>No web browser could be opened for the sign-in.</source>
        <translation>Aucun navigateur web n&apos;a pu être ouvert pour la connexion.</translation>
    </message>
    <message>
        <source>Not found</source>
        <translation>Introuvable</translation>
    </message>
    <message>
        <source>This address is not part of a sign-in.</source>
        <translation>Cette adresse ne fait partie d&apos;aucune connexion.</translation>
    </message>
    <message>
        <source>Sign-in not recognised</source>
        <translation>Connexion non reconnue</translation>
    </message>
    <message>
        <source>This answer does not belong to the sign-in that was started.</source>
        <translation>Cette réponse n&apos;appartient pas à la connexion commencée.</translation>
    </message>
    <message>
        <source>Sign-in</source>
        <translation>Connexion</translation>
    </message>
    <message>
        <source>You can close this window.</source>
        <translation>Vous pouvez fermer cette fenêtre.</translation>
    </message>
    <message>
        <source>The provider did not grant the sign-in (%1).</source>
        <translation>Le fournisseur n&apos;a pas accordé la connexion (%1).</translation>
    </message>
    <message>
        <source>no code</source>
        <translation>aucun code</translation>
    </message>
</context>
<context>
    <name>TCheckContext</name>
    <message>
        <source>Cannot create an event descriptor: </source>
        <translation>Impossible de créer un descripteur d&apos;événement : </translation>
    </message>
</context>
<context>
    <name>TCheckCycle</name>
    <message numerus="yes">
        <source>Incoming e-mail(s)!</source>
        <translation>
            <numerusform>Nouvel e-mail !</numerusform>
            <numerusform>Nouveaux e-mails !</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TCheckProgram</name>
    <message>
        <source>Checks the mail accounts of Vandrel once or several times and prints what the tray program would show or do.</source>
        <translation>Vérifie une ou plusieurs fois les comptes de messagerie de Vandrel et affiche ce que le programme de la zone de notification montrerait ou ferait.</translation>
    </message>
    <message>
        <source>Show this help.</source>
        <translation>Afficher cette aide.</translation>
    </message>
    <message>
        <source>Show the version.</source>
        <translation>Afficher la version.</translation>
    </message>
    <message>
        <source>Use the settings in DIR.</source>
        <translation>Utiliser les paramètres du dossier DIR.</translation>
    </message>
    <message>
        <source>Run N check cycles (default 1).</source>
        <translation>Effectuer N cycles de vérification (1 par défaut).</translation>
    </message>
    <message>
        <source>Wait SECONDS between cycles (default 0).</source>
        <translation>Attendre SECONDS secondes entre les cycles (0 par défaut).</translation>
    </message>
    <message>
        <source>Print commands and forwards instead of running and sending them.</source>
        <translation>Afficher les commandes et les transferts au lieu de les exécuter et de les envoyer.</translation>
    </message>
    <message>
        <source>Print one JSON object per line.</source>
        <translation>Afficher un objet JSON par ligne.</translation>
    </message>
    <message>
        <source>Also trust the CA certificates in FILE (PEM) for TLS connections.</source>
        <translation>Faire aussi confiance aux certificats d&apos;autorité du fichier FILE (PEM) pour les connexions TLS.</translation>
    </message>
    <message>
        <source>Keep the pass phrase in the settings folder, not in the desktop&apos;s keyring (a pass phrase in the keyring moves back into the folder).</source>
        <translation>Garder la phrase secrète dans le dossier des paramètres et non dans le trousseau du bureau (une phrase secrète du trousseau revient dans le dossier).</translation>
    </message>
    <message>
        <source>Keep push connections to the IMAP accounts with &quot;IMAP IDLE&quot; on and check an account whenever its server announces new mail; prints JSON events until ended (SIGTERM, SIGINT).</source>
        <translation>Garder des connexions push vers les comptes IMAP où « IMAP IDLE » est activé et vérifier un compte dès que son serveur annonce un nouveau message ; affiche des événements JSON jusqu&apos;à l&apos;arrêt (SIGTERM, SIGINT).</translation>
    </message>
    <message>
        <source>Try &apos;vandrel-check --help&apos;.</source>
        <translation>Essayez « vandrel-check --help ».</translation>
    </message>
    <message>
        <source>unexpected argument &apos;%1&apos;</source>
        <translation>argument inattendu « %1 »</translation>
    </message>
    <message>
        <source>--cycles needs a whole number of at least 1</source>
        <translation>--cycles demande un nombre entier d&apos;au moins 1</translation>
    </message>
    <message>
        <source>--interval needs a number of seconds, 0 or more</source>
        <translation>--interval demande un nombre de secondes, 0 ou plus</translation>
    </message>
    <message>
        <source>--watch runs until ended: no --cycles or --interval</source>
        <translation>--watch tourne jusqu&apos;à l&apos;arrêt : ni --cycles ni --interval</translation>
    </message>
    <message>
        <source>cannot read the CA file &apos;%1&apos;</source>
        <translation>impossible de lire le fichier d&apos;autorité « %1 »</translation>
    </message>
    <message>
        <source>gave up; --keep-passphrase-file keeps the pass phrase in the settings folder instead</source>
        <translation>abandon ; --keep-passphrase-file garde la phrase secrète dans le dossier des paramètres à la place</translation>
    </message>
    <message>
        <source>no active IMAP account has &quot;IMAP IDLE&quot; on; waiting for a signal</source>
        <translation>aucun compte IMAP actif n&apos;a « IMAP IDLE » activé ; en attente d&apos;un signal</translation>
    </message>
    <message>
        <source>cannot read the settings folder &apos;%1&apos;</source>
        <translation>impossible de lire le dossier des paramètres « %1 »</translation>
    </message>
    <message>
        <source>cannot read the settings folder</source>
        <translation>impossible de lire le dossier des paramètres</translation>
    </message>
    <message numerus="yes">
        <source>made the settings folder private (took group and other users&apos; rights from %n entr(y|ies))</source>
        <translation>
            <numerusform>dossier des paramètres rendu privé (droits du groupe et des autres utilisateurs retirés de %n entrée)</numerusform>
            <numerusform>dossier des paramètres rendu privé (droits du groupe et des autres utilisateurs retirés de %n entrées)</numerusform>
        </translation>
    </message>
    <message>
        <source>cannot read the settings: %1</source>
        <translation>impossible de lire les paramètres : %1</translation>
    </message>
    <message>
        <source>no mail accounts are set up in %1</source>
        <translation>aucun compte de messagerie n&apos;est configuré dans %1</translation>
    </message>
    <message>
        <source>Find the server settings of ADDRESS (the provider list, the domain&apos;s configuration document, its DNS records) and print them; nothing is saved. VANDREL_NAMESERVER names the DNS server to ask.</source>
        <translation>Chercher les paramètres de serveur de ADDRESS (liste des fournisseurs, document de configuration du domaine, ses enregistrements DNS) et les afficher ; rien n&apos;est enregistré. VANDREL_NAMESERVER désigne le serveur DNS à interroger.</translation>
    </message>
    <message>
        <source>--find-settings checks no accounts: no --watch or --cycles</source>
        <translation>--find-settings ne vérifie aucun compte : ni --watch ni --cycles</translation>
    </message>
    <message>
        <source>Sign in the OAuth2 account named NAME in the web browser and store the sign-in; the address to open is printed as well.</source>
        <translation>Connecter le compte OAuth2 nommé NAME dans le navigateur web et enregistrer la connexion ; l&apos;adresse à ouvrir est aussi affichée.</translation>
    </message>
    <message>
        <source>--sign-in runs no checks: no --watch or --cycles</source>
        <translation>--sign-in n&apos;effectue aucune vérification : ni --watch ni --cycles</translation>
    </message>
    <message>
        <source>the account &apos;%1&apos; signs in with a password; choose OAuth2 in its settings first</source>
        <translation>le compte « %1 » se connecte par mot de passe ; choisissez d&apos;abord OAuth2 dans ses paramètres</translation>
    </message>
    <message>
        <source>Sign in for &apos;%1&apos; in the browser; if none opened, open:</source>
        <translation>Connectez-vous pour « %1 » dans le navigateur ; si aucun ne s&apos;est ouvert, ouvrez :</translation>
    </message>
    <message>
        <source>Signed in; &apos;%1&apos; is ready</source>
        <translation>Connecté ; « %1 » est prêt</translation>
    </message>
    <message>
        <source>Signed in as %1; &apos;%2&apos; is ready</source>
        <translation>Connecté en tant que %1 ; « %2 » est prêt</translation>
    </message>
    <message>
        <source>no account is named &apos;%1&apos;</source>
        <translation>aucun compte ne s&apos;appelle « %1 »</translation>
    </message>
    <message>
        <source>With --sign-in: sign in on another device instead (for a machine without a browser): prints an address and a code to enter there, and waits until the sign-in is done there (Ctrl+C ends it).</source>
        <translation>Avec --sign-in : se connecter plutôt sur un autre appareil (pour une machine sans navigateur) : affiche une adresse et un code à y saisir, et attend que la connexion y soit faite (Ctrl+C l&apos;interrompt).</translation>
    </message>
    <message>
        <source>--device goes with --sign-in</source>
        <translation>--device va avec --sign-in</translation>
    </message>
    <message>
        <source>the provider of &apos;%1&apos; offers no sign-in with a code (no device endpoint); sign in without --device</source>
        <translation>le fournisseur de « %1 » ne propose pas de connexion avec un code (pas d&apos;adresse pour appareils) ; connectez-vous sans --device</translation>
    </message>
    <message>
        <source>To sign in &apos;%1&apos;, open %2 on any device and enter the code %3</source>
        <translation>Pour connecter « %1 », ouvrez %2 sur n&apos;importe quel appareil et saisissez le code %3</translation>
    </message>
    <message>
        <source>(or open %1, which holds the code)</source>
        <translation>(ou ouvrez %1, qui contient déjà le code)</translation>
    </message>
    <message>
        <source>Waiting for the sign-in there...</source>
        <translation>En attente de la connexion là-bas...</translation>
    </message>
</context>
<context>
    <name>TConsoleHost</name>
    <message>
        <source>Check %1</source>
        <translation>Vérification %1</translation>
    </message>
    <message>
        <source>There are a total of %1 messages in the inbox.</source>
        <translation>La boîte de réception contient %1 messages au total.</translation>
    </message>
    <message>
        <source>Balloon: %1</source>
        <translation>Bulle : %1</translation>
    </message>
    <message>
        <source>New e-mail count: %1</source>
        <translation>Nombre de nouveaux e-mails : %1</translation>
    </message>
    <message>
        <source>Sound: %1 (loop)</source>
        <translation>Son : %1 (en boucle)</translation>
    </message>
    <message>
        <source>Sound: %1</source>
        <translation>Son : %1</translation>
    </message>
    <message>
        <source>Would run: %1</source>
        <translation>Exécuterait : %1</translation>
    </message>
    <message>
        <source>Ran: %1</source>
        <translation>Exécuté : %1</translation>
    </message>
    <message>
        <source>Could not run: %1</source>
        <translation>Impossible d&apos;exécuter : %1</translation>
    </message>
    <message>
        <source>Skipped %1: %2</source>
        <translation>Ignoré %1 : %2</translation>
    </message>
    <message>
        <source>Would forward to %1: %2</source>
        <translation>Transférerait à %1 : %2</translation>
    </message>
    <message>
        <source>Forwarded to %1: %2</source>
        <translation>Transféré à %1 : %2</translation>
    </message>
</context>
<context>
    <name>TDesktopNotifier</name>
    <message>
        <source>Open mail program</source>
        <translation>Ouvrir le logiciel de messagerie</translation>
    </message>
    <message>
        <source>Stop sound</source>
        <translation>Arrêter le son</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Ouvrir</translation>
    </message>
</context>
<context>
    <name>TDeviceCodeBox</name>
    <message>
        <source>Sign in with a code</source>
        <translation>Se connecter avec un code</translation>
    </message>
    <message>
        <source>Code to enter</source>
        <translation>Code à saisir</translation>
    </message>
    <message>
        <source>Cancel the sign-in</source>
        <translation>Annuler la connexion</translation>
    </message>
    <message>
        <source>Asking the provider for a code...</source>
        <translation>Demande d&apos;un code au fournisseur...</translation>
    </message>
    <message>
        <source>On any device with a browser (a phone, another computer), open %1 and enter this code:</source>
        <translation>Sur n&apos;importe quel appareil doté d&apos;un navigateur (un téléphone, un autre ordinateur), ouvrez %1 et saisissez ce code :</translation>
    </message>
    <message>
        <source>Or open %1, which holds the code.</source>
        <translation>Ou ouvrez %1, qui contient déjà le code.</translation>
    </message>
</context>
<context>
    <name>TDeviceSignIn</name>
    <message>
        <source>The code expired before the sign-in was finished.</source>
        <translation>Le code a expiré avant la fin de la connexion.</translation>
    </message>
    <message>
        <source>This provider offers no sign-in with a code.</source>
        <translation>Ce fournisseur ne propose pas de connexion avec un code.</translation>
    </message>
    <message>
        <source>The sign-in server failed (error %1).</source>
        <translation>Le serveur de connexion a échoué (erreur %1).</translation>
    </message>
    <message>
        <source>The sign-in server sent an answer that is not JSON.</source>
        <translation>Le serveur de connexion a envoyé une réponse qui n&apos;est pas du JSON.</translation>
    </message>
    <message>
        <source>The provider refused the sign-in with a code (%1).</source>
        <translation>Le fournisseur a refusé la connexion avec un code (%1).</translation>
    </message>
    <message>
        <source>The provider&apos;s answer holds no code to enter.</source>
        <translation>La réponse du fournisseur ne contient aucun code à saisir.</translation>
    </message>
    <message>
        <source>The sign-in was declined on the provider&apos;s page.</source>
        <translation>La connexion a été refusée sur la page du fournisseur.</translation>
    </message>
</context>
<context>
    <name>TFormAboutBox</name>
    <message>
        <source>About</source>
        <translation>À propos</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Accepter</translation>
    </message>
    <message>
        <source>Decline</source>
        <translation>Refuser</translation>
    </message>
    <message>
        <source>Decline license</source>
        <translation>Refuser la licence</translation>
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
        <translation> Options : </translation>
    </message>
    <message>
        <source>E-mail account name</source>
        <translation>Nom du compte de messagerie</translation>
    </message>
    <message>
        <source>My account login name</source>
        <translation>Mon identifiant</translation>
    </message>
    <message>
        <source> Security settings: </source>
        <translation> Paramètres de sécurité : </translation>
    </message>
    <message>
        <source>None</source>
        <translation>Aucune</translation>
    </message>
    <message>
        <source>Test the specified connection settings.</source>
        <translation>Tester les paramètres de connexion indiqués.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Testing the connection...</source>
        <translation>Test de la connexion…</translation>
    </message>
    <message>
        <source>Connection successful.</source>
        <translation>Connexion réussie.</translation>
    </message>
    <message>
        <source>Connecting to server failed.</source>
        <translation>La connexion au serveur a échoué.</translation>
    </message>
    <message>
        <source>Account display &amp;name:</source>
        <translation>&amp;Nom affiché du compte :</translation>
    </message>
    <message>
        <source>Mail server &amp;host name:</source>
        <translation>Nom d&apos;&amp;hôte du serveur de courrier :</translation>
    </message>
    <message>
        <source>&amp;Protocol type:</source>
        <translation>&amp;Protocole :</translation>
    </message>
    <message>
        <source>Server host p&amp;ort:</source>
        <translation>P&amp;ort du serveur :</translation>
    </message>
    <message>
        <source>&amp;Login name:</source>
        <translation>Identifiant de &amp;connexion :</translation>
    </message>
    <message>
        <source>Login pass&amp;word:</source>
        <translation>Mot de pa&amp;sse :</translation>
    </message>
    <message>
        <source>Connection s&amp;ecurity:</source>
        <translation>Sécurité de la connex&amp;ion :</translation>
    </message>
    <message>
        <source>&amp;Method:</source>
        <translation>&amp;Méthode :</translation>
    </message>
    <message>
        <source>&amp;Test connection</source>
        <translation>&amp;Tester la connexion</translation>
    </message>
    <message>
        <source>Get new mail at once (IMAP I&amp;DLE)</source>
        <translation>Recevoir les nouveaux messages aussitôt (IMAP I&amp;DLE)</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Enregistrer</translation>
    </message>
    <message>
        <source>Si&amp;gn-in method:</source>
        <translation>Mode d&apos;identi&amp;fication :</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Mot de passe</translation>
    </message>
    <message>
        <source>OAuth2 (browser sign-in)</source>
        <translation>OAuth2 (connexion par le navigateur)</translation>
    </message>
    <message>
        <source>Pro&amp;vider:</source>
        <translation>Fo&amp;urnisseur :</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>Personnalisé</translation>
    </message>
    <message>
        <source>Sign &amp;in</source>
        <translation>Se connecte&amp;r</translation>
    </message>
    <message>
        <source>&amp;Authorization endpoint:</source>
        <translation>Adresse d&apos;&amp;autorisation :</translation>
    </message>
    <message>
        <source>To&amp;ken endpoint:</source>
        <translation>Adresse du &amp;jeton :</translation>
    </message>
    <message>
        <source>&amp;Client id:</source>
        <translation>Identifiant c&amp;lient :</translation>
    </message>
    <message>
        <source>Scope:</source>
        <translation>Portée (scope) :</translation>
    </message>
    <message>
        <source>Waiting for the sign-in in the browser...</source>
        <translation>En attente de la connexion dans le navigateur…</translation>
    </message>
    <message>
        <source>Not signed in.</source>
        <translation>Non connecté.</translation>
    </message>
    <message>
        <source>Signed in.</source>
        <translation>Connecté.</translation>
    </message>
    <message>
        <source>Signed in as %1.</source>
        <translation>Connecté en tant que %1.</translation>
    </message>
    <message>
        <source>Custom...</source>
        <translation>Personnalisé…</translation>
    </message>
    <message>
        <source>Custom provider</source>
        <translation>Fournisseur personnalisé</translation>
    </message>
    <message>
        <source>Sign in on anothe&amp;r device...</source>
        <translation>A&amp;vec un code...</translation>
    </message>
    <message>
        <source>Sign in with a code on another device</source>
        <translation>Se connecter avec un code sur un autre appareil</translation>
    </message>
    <message>
        <source>Device endpoint (optional):</source>
        <translation>Adresse pour appareils (facultative) :</translation>
    </message>
    <message>
        <source>Waiting for the sign-in on the other device...</source>
        <translation>En attente de la connexion sur l&apos;autre appareil...</translation>
    </message>
    <message>
        <source>This program has no client id for this provider: set one in the settings file.</source>
        <translation>Ce programme n&apos;a pas d&apos;identifiant client pour ce fournisseur : indiquez-en un dans le fichier des paramètres.</translation>
    </message>
</context>
<context>
    <name>TFormEMail</name>
    <message>
        <source>Send e-mail settings</source>
        <translation>Paramètres de transfert des e-mails</translation>
    </message>
    <message>
        <source> Options: </source>
        <translation> Options : </translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>&amp;From address:</source>
        <translation>Adresse de l&apos;&amp;expéditeur :</translation>
    </message>
    <message>
        <source>&amp;To address:</source>
        <translation>Adresse du &amp;destinataire :</translation>
    </message>
    <message>
        <source>&amp;CC:</source>
        <translation>&amp;Copie (CC) :</translation>
    </message>
    <message>
        <source>&amp;Prepend subject:</source>
        <translation>&amp;Préfixe de l&apos;objet :</translation>
    </message>
    <message>
        <source>&amp;Outgoing e-mail SMTP server settings...</source>
        <translation>Paramètres du serveur SMTP d&apos;env&amp;oi …</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>En&amp;registrer</translation>
    </message>
    <message>
        <source>The keyring is locked: the outgoing account can be changed once it is unlocked.</source>
        <translation>Le trousseau est verrouillé : le compte d’envoi pourra être modifié une fois qu’il sera déverrouillé.</translation>
    </message>
</context>
<context>
    <name>TFormEditAccount</name>
    <message>
        <source>Default: 995</source>
        <translation>Par défaut : 995</translation>
    </message>
    <message>
        <source>E-mail account settings</source>
        <translation>Paramètres du compte de messagerie</translation>
    </message>
    <message>
        <source>Default: 993</source>
        <translation>Par défaut : 993</translation>
    </message>
</context>
<context>
    <name>TFormEditSMTPAccount</name>
    <message>
        <source>Default: 465 (25)</source>
        <translation>Par défaut : 465 (25)</translation>
    </message>
    <message>
        <source>SMTP account settings</source>
        <translation>Paramètres du compte SMTP</translation>
    </message>
</context>
<context>
    <name>TFormMain</name>
    <message>
        <source>Unable to create the settings folder %1</source>
        <translation>Impossible de créer le dossier des paramètres %1</translation>
    </message>
    <message>
        <source>No default mail client.</source>
        <translation>Aucun logiciel de messagerie par défaut.</translation>
    </message>
    <message>
        <source>There are a total of %1 messages in the inbox.</source>
        <translation>La boîte de réception contient %1 messages au total.</translation>
    </message>
    <message>
        <source>Global e-mail notification list is empty!</source>
        <translation>La liste des notifications générales est vide !</translation>
    </message>
    <message>
        <source>Are you sure you wish to delete all global e-mail notification?</source>
        <translation>Voulez-vous vraiment supprimer toutes les notifications générales ?</translation>
    </message>
    <message>
        <source>E-mail notification list is empty!</source>
        <translation>La liste des notifications est vide !</translation>
    </message>
    <message>
        <source>Are you sure you wish to delete all e-mail notification for this account?</source>
        <translation>Voulez-vous vraiment supprimer toutes les notifications de ce compte ?</translation>
    </message>
    <message>
        <source> Add new e-mail account </source>
        <translation> Ajouter un compte de messagerie </translation>
    </message>
    <message>
        <source> Delete selected e-mail account </source>
        <translation> Supprimer le compte sélectionné </translation>
    </message>
    <message>
        <source> Delete all e-mail accounts </source>
        <translation> Supprimer tous les comptes </translation>
    </message>
    <message>
        <source> Edit selected e-mail account&apos;s settings </source>
        <translation> Modifier les paramètres du compte sélectionné </translation>
    </message>
    <message>
        <source>Account name</source>
        <translation>Nom du compte</translation>
    </message>
    <message>
        <source>Server host name</source>
        <translation>Nom d&apos;hôte du serveur</translation>
    </message>
    <message>
        <source>Last check</source>
        <translation>Dernière vérification</translation>
    </message>
    <message>
        <source>Notification name</source>
        <translation>Nom de la notification</translation>
    </message>
    <message>
        <source>Sender</source>
        <translation>Expéditeur</translation>
    </message>
    <message>
        <source>Subject</source>
        <translation>Objet</translation>
    </message>
    <message>
        <source> Add new e-mail notification </source>
        <translation> Ajouter une notification </translation>
    </message>
    <message>
        <source> Delete selected e-mail notification </source>
        <translation> Supprimer la notification sélectionnée </translation>
    </message>
    <message>
        <source> Delete all e-mail notifications </source>
        <translation> Supprimer toutes les notifications </translation>
    </message>
    <message>
        <source> Edit selected e-mail notification&apos;s settings </source>
        <translation> Modifier la notification sélectionnée </translation>
    </message>
    <message>
        <source>Detection of all incomming e-mails</source>
        <translation>Détection de tous les e-mails entrants</translation>
    </message>
    <message>
        <source>Detection of selected e-mail account</source>
        <translation>Détection pour le compte sélectionné</translation>
    </message>
    <message>
        <source>Debug</source>
        <translation>Débogage</translation>
    </message>
    <message>
        <source>Play Notification Sound</source>
        <translation>Jouer le son de notification</translation>
    </message>
    <message>
        <source>List Width?</source>
        <translation>Largeur de la liste ?</translation>
    </message>
    <message>
        <source>Icons width?</source>
        <translation>Largeur des icônes ?</translation>
    </message>
    <message>
        <source>&amp;Check for incoming e-mails now</source>
        <translation>&amp;Vérifier les nouveaux e-mails maintenant</translation>
    </message>
    <message>
        <source>C&amp;lose</source>
        <translation>F&amp;ermer</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Quitter</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Fichier</translation>
    </message>
    <message>
        <source>&amp;Options</source>
        <translation>&amp;Options</translation>
    </message>
    <message>
        <source>Online &amp;Help... (F1)</source>
        <translation>&amp;Aide en ligne… (F1)</translation>
    </message>
    <message>
        <source>&amp;About...</source>
        <translation>À &amp;propos…</translation>
    </message>
    <message>
        <source>&amp;Check e-mails now</source>
        <translation>&amp;Vérifier les e-mails maintenant</translation>
    </message>
    <message>
        <source>&amp;Stop sound</source>
        <translation>&amp;Arrêter le son</translation>
    </message>
    <message>
        <source>Show &amp;Window...</source>
        <translation>Afficher la &amp;fenêtre…</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Quitter</translation>
    </message>
    <message>
        <source>E-mail accounts</source>
        <translation>Comptes de messagerie</translation>
    </message>
    <message>
        <source>Notifications for every account</source>
        <translation>Notifications pour tous les comptes</translation>
    </message>
    <message>
        <source>Notifications for the selected account</source>
        <translation>Notifications pour le compte sélectionné</translation>
    </message>
    <message>
        <source>Notification items</source>
        <translation>Notifications</translation>
    </message>
    <message>
        <source>&amp;Unlock the keyring</source>
        <translation>&amp;Déverrouiller le trousseau</translation>
    </message>
    <message>
        <source>Waiting for the keyring to be unlocked</source>
        <translation>En attente du déverrouillage du trousseau</translation>
    </message>
    <message>
        <source>Sign-in expired</source>
        <translation>Connexion expirée</translation>
    </message>
    <message>
        <source>%1: sign in again so that the account is checked.</source>
        <translation>%1 : reconnectez-vous pour que le compte soit relevé.</translation>
    </message>
    <message>
        <source>Sign in</source>
        <translation>Se connecter</translation>
    </message>
    <message>
        <source>Not checked: the stored passwords cannot be read</source>
        <translation>Non relevé : les mots de passe enregistrés ne peuvent pas être lus</translation>
    </message>
</context>
<context>
    <name>TFormNotificationSettings</name>
    <message>
        <source>Supported audio files (*.mp3 *.wav *.ogg *.flac *.opus)</source>
        <translation>Fichiers audio pris en charge (*.mp3 *.wav *.ogg *.flac *.opus)</translation>
    </message>
    <message>
        <source>Programs and scripts (*);;Scripts (*.sh *.bash *.py *.pl)</source>
        <translation>Programmes et scripts (*);;Scripts (*.sh *.bash *.py *.pl)</translation>
    </message>
    <message>
        <source>Select an audio file else the default sound will be played...</source>
        <translation>Choisissez un fichier audio, sinon le son par défaut sera joué…</translation>
    </message>
    <message>
        <source>Specify a program or script, with arguments if needed...</source>
        <translation>Indiquez un programme ou un script, avec ses arguments si besoin…</translation>
    </message>
    <message>
        <source>Notification settings</source>
        <translation>Paramètres de la notification</translation>
    </message>
    <message>
        <source> E-mail notification options: </source>
        <translation> Options de la notification : </translation>
    </message>
    <message>
        <source>Leave field empty for all, partial string is OK, string check is case insensitive.</source>
        <translation>Laisser vide pour tous ; une partie du texte suffit, sans tenir compte de la casse.</translation>
    </message>
    <message>
        <source> When the e-mail is detected: </source>
        <translation> Quand l&apos;e-mail est détecté : </translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Ouvrir</translation>
    </message>
    <message>
        <source>settings...</source>
        <translation>paramètres…</translation>
    </message>
    <message>
        <source>Item &amp;name:</source>
        <translation>&amp;Nom :</translation>
    </message>
    <message>
        <source>Sen&amp;der is:</source>
        <translation>&amp;Expéditeur :</translation>
    </message>
    <message>
        <source>Su&amp;bject contains:</source>
        <translation>L&apos;o&amp;bjet contient :</translation>
    </message>
    <message>
        <source>&amp;Play a notification sound</source>
        <translation>&amp;Jouer un son de notification</translation>
    </message>
    <message>
        <source>&amp;Audio file name:</source>
        <translation>Fichier a&amp;udio :</translation>
    </message>
    <message>
        <source>&amp;Loop audio</source>
        <translation>En b&amp;oucle</translation>
    </message>
    <message>
        <source>Pop-up a ba&amp;lloon</source>
        <translation>Affic&amp;her une bulle</translation>
    </message>
    <message>
        <source>&amp;Forward the e-mail</source>
        <translation>&amp;Transférer l&apos;e-mail</translation>
    </message>
    <message>
        <source>Forwarding settings</source>
        <translation>Paramètres de transfert</translation>
    </message>
    <message>
        <source>&amp;Run/execute a program/script</source>
        <translation>E&amp;xécuter un programme ou un script</translation>
    </message>
    <message>
        <source>File name or &amp;command line:</source>
        <translation>Fichier ou ligne de &amp;commande :</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>En&amp;registrer</translation>
    </message>
    <message>
        <source>Choose the audio file</source>
        <translation>Choisir le fichier audio</translation>
    </message>
    <message>
        <source>Choose the program or script</source>
        <translation>Choisir le programme ou le script</translation>
    </message>
</context>
<context>
    <name>TImageList</name>
    <message>
        <source>No resource %1</source>
        <translation>Aucune ressource %1</translation>
    </message>
    <message>
        <source>Cannot resize %1</source>
        <translation>Impossible de redimensionner %1</translation>
    </message>
</context>
<context>
    <name>TIniFile</name>
    <message>
        <source>Unable to write to %1</source>
        <translation>Impossible d&apos;écrire dans %1</translation>
    </message>
</context>
<context>
    <name>TItemCommands</name>
    <message>
        <source>Please select an e-mail account first!</source>
        <translation>Veuillez d&apos;abord sélectionner un compte de messagerie !</translation>
    </message>
</context>
<context>
    <name>TLinuxKeyring</name>
    <message>
        <source>no desktop session bus</source>
        <translation>pas de bus de session du bureau</translation>
    </message>
    <message>
        <source>no keyring service runs</source>
        <translation>aucun service de trousseau ne fonctionne</translation>
    </message>
    <message>
        <source>the keyring is locked</source>
        <translation>le trousseau est verrouillé</translation>
    </message>
    <message>
        <source>the keyring has not answered yet</source>
        <translation>le trousseau n&apos;a pas encore répondu</translation>
    </message>
    <message>
        <source>the unlock prompt was dismissed</source>
        <translation>la demande de déverrouillage a été refusée</translation>
    </message>
</context>
<context>
    <name>TLinuxLogonEntry</name>
    <message>
        <source>Cannot write the logon entry &quot;Vandrel&quot;: cannot create the folder %1.</source>
        <translation>Impossible d&apos;écrire l&apos;entrée de démarrage « Vandrel » : impossible de créer le dossier %1.</translation>
    </message>
    <message>
        <source>Cannot write the logon entry &quot;Vandrel&quot; to %1: %2</source>
        <translation>Impossible d&apos;écrire l&apos;entrée de démarrage « Vandrel » dans %1 : %2</translation>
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
        <translation>Le serveur a refusé d&apos;ouvrir la boîte de réception (INBOX)</translation>
    </message>
    <message>
        <source>The IMAP server ended the connection: </source>
        <translation>Le serveur IMAP a mis fin à la connexion : </translation>
    </message>
    <message>
        <source>The server refused IDLE: </source>
        <translation>Le serveur a refusé IDLE : </translation>
    </message>
    <message>
        <source>The server refused to end IDLE: </source>
        <translation>Le serveur a refusé de terminer IDLE : </translation>
    </message>
    <message>
        <source>Server not found</source>
        <translation>Serveur introuvable</translation>
    </message>
    <message>
        <source>Connection refused</source>
        <translation>Connexion refusée</translation>
    </message>
    <message>
        <source>No answer from the server within %1 s</source>
        <translation>Pas de réponse du serveur en %1 s</translation>
    </message>
    <message>
        <source>Certificate not trusted: </source>
        <translation>Certificat non approuvé : </translation>
    </message>
    <message>
        <source>Login refused by the server: </source>
        <translation>Connexion refusée par le serveur : </translation>
    </message>
    <message>
        <source>The server took longer than %1 s in all</source>
        <translation>Le serveur a mis plus de %1 s au total</translation>
    </message>
    <message>
        <source>The check was ended</source>
        <translation>La vérification a été interrompue</translation>
    </message>
    <message>
        <source>The server could not check the sign-in just now, so it is tried again at the next check: </source>
        <translation>Le serveur n&apos;a pas pu vérifier la connexion pour l&apos;instant ; nouvel essai à la prochaine vérification : </translation>
    </message>
    <message>
        <source>Sign-in expired: sign in again</source>
        <translation>Connexion expirée : reconnectez-vous</translation>
    </message>
</context>
<context>
    <name>TNotifyListPanel</name>
    <message>
        <source>Any sender</source>
        <translation>Tout expéditeur</translation>
    </message>
    <message>
        <source>Any subject</source>
        <translation>Tout objet</translation>
    </message>
    <message>
        <source>Please select a notification first!</source>
        <translation>Veuillez d&apos;abord sélectionner une notification !</translation>
    </message>
</context>
<context>
    <name>TPushState</name>
    <message>
        <source>Push: waiting for new mail</source>
        <translation>Push : en attente de nouveaux messages</translation>
    </message>
    <message>
        <source>Push: not offered by the server</source>
        <translation>Push : non proposé par le serveur</translation>
    </message>
    <message>
        <source>Push: %1, retrying in %2 s</source>
        <translation>Push : %1, nouvel essai dans %2 s</translation>
    </message>
    <message>
        <source>connection lost</source>
        <translation>connexion perdue</translation>
    </message>
</context>
<context>
    <name>TScaleFunctions</name>
    <message>
        <source>Error: %1 -&gt; %2</source>
        <translation>Erreur : %1 -&gt; %2</translation>
    </message>
</context>
<context>
    <name>TSettingsGroup</name>
    <message>
        <source> Settings: </source>
        <translation> Paramètres : </translation>
    </message>
    <message>
        <source>E-mail check &amp;interval:</source>
        <translation>&amp;Intervalle de vérification :</translation>
    </message>
    <message>
        <source>S&amp;tart Vandrel automatically when I log in</source>
        <translation>Démarrer Vandrel automa&amp;tiquement à l&apos;ouverture de session</translation>
    </message>
    <message>
        <source>A&amp;udio device:</source>
        <translation>Périphérique a&amp;udio :</translation>
    </message>
    <message>
        <source>Don&apos;t show s&amp;plash screen on startup</source>
        <translation>Ne pas afficher l&apos;écran d&apos;a&amp;ccueil au démarrage</translation>
    </message>
    <message>
        <source>Alert o&amp;nly about new e-mails</source>
        <translation>Alerter &amp;seulement pour les nouveaux e-mails</translation>
    </message>
    <message>
        <source>Check interval, minutes</source>
        <translation>Intervalle de vérification, minutes</translation>
    </message>
    <message>
        <source>Check interval, seconds</source>
        <translation>Intervalle de vérification, secondes</translation>
    </message>
    <message>
        <source>minutes</source>
        <translation>minutes</translation>
    </message>
    <message>
        <source>seconds</source>
        <translation>secondes</translation>
    </message>
</context>
<context>
    <name>TSignIn</name>
    <message>
        <source>This program has no client id for this provider.</source>
        <translation>Ce programme n&apos;a pas d&apos;identifiant client pour ce fournisseur.</translation>
    </message>
    <message>
        <source>The provider&apos;s sign-in addresses must be https addresses.</source>
        <translation>Les adresses de connexion du fournisseur doivent être des adresses https.</translation>
    </message>
    <message>
        <source>The provider gave no lasting sign-in (no refresh token).</source>
        <translation>Le fournisseur n&apos;a pas donné de connexion durable (pas de jeton de renouvellement).</translation>
    </message>
    <message>
        <source>The provider refused the sign-in code (invalid_grant).</source>
        <translation>Le fournisseur a refusé le code de connexion (invalid_grant).</translation>
    </message>
    <message>
        <source>The sign-in server could not be reached: %1</source>
        <translation>Le serveur de connexion est injoignable : %1</translation>
    </message>
    <message>
        <source>The sign-in was cancelled.</source>
        <translation>La connexion a été annulée.</translation>
    </message>
    <message>
        <source>The sign-in took too long and was ended.</source>
        <translation>La connexion a pris trop de temps et a été interrompue.</translation>
    </message>
</context>
<context>
    <name>TSingleInstance</name>
    <message>
        <source>Another start of Vandrel will not find this one: %1</source>
        <translation>Un autre lancement de Vandrel ne trouvera pas celui-ci : %1</translation>
    </message>
    <message>
        <source>The lock file %1 cannot be made.</source>
        <translation>Impossible de créer le fichier de verrou %1.</translation>
    </message>
</context>
<context>
    <name>TTrayAbsence</name>
    <message>
        <source>Vandrel has no tray icon</source>
        <translation>Vandrel n&apos;a pas d&apos;icône dans la zone de notification</translation>
    </message>
    <message>
        <source>This desktop shows no notification area. Vandrel keeps checking your mail; open its window from here or by starting Vandrel again.</source>
        <translation>Ce bureau n&apos;affiche pas de zone de notification. Vandrel continue de vérifier vos e-mails ; ouvrez sa fenêtre d&apos;ici ou en relançant Vandrel.</translation>
    </message>
    <message>
        <source>Open window</source>
        <translation>Ouvrir la fenêtre</translation>
    </message>
</context>
<context>
    <name>TTrayLogic</name>
    <message>
        <source>No new e-mails.</source>
        <translation>Aucun nouvel e-mail.</translation>
    </message>
    <message numerus="yes">
        <source>%n new e-mail(s).</source>
        <translation>
            <numerusform>%n nouvel e-mail.</numerusform>
            <numerusform>%n nouveaux e-mails.</numerusform>
        </translation>
    </message>
    <message>
        <source>No new messages.</source>
        <translation>Aucun nouveau message.</translation>
    </message>
    <message>
        <source>Quiting...</source>
        <translation>Fermeture…</translation>
    </message>
</context>
</TS>
