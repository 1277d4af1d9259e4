/*
 * Finds the user's languages from the environment and installs the first of our catalogues found
 * for them, together with Qt's own catalogue. TranslatePlural builds English plural forms from the
 * source text when no catalogue translates it.
 */
#include "core/Translations.h"

#include "core/InstallPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QTranslator>

namespace {

// "de_DE.UTF-8@euro" -> "de_DE", "de".
QStringList Candidates(QString locale) {
  locale = locale.section(u'.', 0, 0).section(u'@', 0, 0).trimmed();
  if (locale.isEmpty() || locale == QLatin1String("C") || locale == QLatin1String("POSIX"))
    return {};
  QStringList result{locale};
  const QString language = locale.section(u'_', 0, 0);
  if (language != locale)
    result << language;
  return result;
}

} // namespace

QStringList UserLanguages() {
  QStringList result;
  auto add = [&result](const QString &locale) {
    for (const QString &candidate : Candidates(locale))
      if (!result.contains(candidate))
        result << candidate;
  };
  for (const QString &entry : qEnvironmentVariable("LANGUAGE").split(u':', Qt::SkipEmptyParts))
    add(entry);
  // LANGUAGE wins outright; the locale variables are consulted only when it yields nothing usable,
  // such as "C" alone.
  if (!result.isEmpty())
    return result;
  for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const QString value = qEnvironmentVariable(name);
    if (!value.isEmpty()) {
      add(value);
      // Only the first non-empty variable counts, even when it is "C" and adds nothing.
      break;
    }
  }
  return result;
}

QStringList TranslationFolders() {
  const QString program = ProgramFolder();
  return {QDir(program).filePath(QStringLiteral("translations")),
          InstalledDataFolder(program) + QStringLiteral("translations")};
}

QString InstallTranslations(QCoreApplication &app, const QStringList &languages,
                            const QStringList &folders) {
  for (const QString &language : languages) {
    for (const QString &folder : folders) {
      // Languages outrank folders: every folder is tried for the first language before the second
      // language is looked at.
      const QString file = QDir(folder).filePath(QStringLiteral("vandrel_%1.qm").arg(language));
      if (!QFileInfo(file).isFile())
        continue;
      auto ours = new QTranslator(&app);
      // A file that exists but does not load is skipped in favour of the next folder.
      if (!ours->load(file)) {
        delete ours;
        continue;
      }
      // Qt's own texts (standard buttons, file dialogs): their catalogue may
      // be missing, which leaves those texts English.
      auto qt = new QTranslator(&app);
      // Qt's catalogue comes from Qt's own translations path, not from our folders, and is
      // installed before ours.
      if (qt->load(QStringLiteral("qtbase_") + language,
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
      else
        delete qt;
      QCoreApplication::installTranslator(ours);
      return language;
    }
  }
  return {};
}

QString TranslatePlural(const char *context, const char *source, int count) {
  const QString translated = QCoreApplication::translate(context, source, nullptr, count);
  QString untranslated = QString::fromUtf8(source);
  untranslated.replace(QLatin1String("%n"), QString::number(count));
  // With no catalogue, translate returns the source with %n replaced by the count, so equality
  // with the same replacement means the text is untranslated.
  if (translated != untranslated)
    return translated;
  static const QRegularExpression choice(QStringLiteral(R"(\((\w*)\|(\w*)\))"));
  // Picks one side of each "(a|b)": "%n entr(y|ies)" gives "1 entry" for one and "3 entries" for
  // three.
  untranslated.replace(choice, count == 1 ? QStringLiteral("\\1") : QStringLiteral("\\2"));
  return untranslated.replace(QLatin1String("(s)"), count == 1 ? QString() : QStringLiteral("s"));
}
