#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;

// The user's language and the catalogues for it. Our texts are written in
// English in the sources, so English needs no catalogue; a language without
// one falls back to English. Called on the main thread, after the
// application object exists and before any window or text is made.

// The languages the desktop asks for, most wanted first: LANGUAGE (a list
// separated by colons), else the first set of LC_ALL, LC_MESSAGES and LANG.
// "de_DE.UTF-8@euro" yields "de_DE" and "de"; "C" and "POSIX" yield nothing.
QStringList UserLanguages();

// Where our catalogues are looked for: "translations" beside the program (a
// build tree), then <prefix>/share/vandrel/translations.
QStringList TranslationFolders();

// Installs vandrel_<language>.qm for the first of the user's languages that
// has one, and Qt's own qtbase_<language>.qm with it. Returns the language
// installed ("" for English). The translators live as long as the
// application object.
QString InstallTranslations(QCoreApplication &app, const QStringList &languages = UserLanguages(),
                            const QStringList &folders = TranslationFolders());

// A text with a count, marked for lupdate with QT_TRANSLATE_N_NOOP(context,
// "...%n...(s)..."), in the user's language. English has no catalogue: its
// two forms come from the source text itself, "(s)" left out for one and
// made "s" otherwise, so "%n new e-mail(s)." gives "1 new e-mail." and
// "3 new e-mails."; "(y|ies)" gives its first part for one, else its second.
QString TranslatePlural(const char *context, const char *source, int count);
