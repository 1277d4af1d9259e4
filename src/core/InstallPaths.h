#pragma once

#include <QString>

// Files the program ships, found from the folder of the running program, so
// that a build tree, an installation under any prefix and a package all work.

// The folder of the running program ("" before the application object exists).
QString ProgramFolder();

// <prefix>/share/vandrel/ for a program in <prefix>/bin/, with a trailing
// separator.
QString InstalledDataFolder(const QString &programFolder = ProgramFolder());

// The default notification sound: "Notification.wav" beside the program,
// else in the installed data folder; the path beside the program when
// neither exists.
QString DefaultSoundFile(const QString &programFolder = ProgramFolder());

// The user guide in HTML: <prefix>/share/doc/vandrel/guide.html, else
// guide.html beside the program (a build tree), or "" when neither is there.
QString UserGuideFile(const QString &programFolder = ProgramFolder());

// What the help command opens: the configured online help address, else the
// installed user guide ("" when neither exists).
QString OnlineHelpAddress(const QString &programFolder = ProgramFolder());
