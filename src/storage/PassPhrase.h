#pragma once

#include <QString>

// The per-installation secret of the stored login names and passwords: made
// at first use from a secure random source and kept in ".passphrase" (mode
// 0600) in the settings folder. Cached per settings folder for the process.
// Never logged or shown. Temporary files left by a creation that was cut
// short are removed once the phrase file exists.
QString PassPhrase();

// Same for an explicit folder (with trailing separator).
QString LoadOrCreatePassPhrase(const QString &settingsFolder);
