#pragma once

#include "core/ShellServices.h"

#include <QString>

// The program path of a registered mailto command: the characters from the
// second one up to the next double quote, so a quoted path followed by its
// arguments gives the path; "" when there is no such quote.
QString MailClientPath(const QString &command);

// Starts the registered mail program with its whole command (wrappers such as
// flatpak or env included), without a shell. False when the command names no
// existing program (the caller then says "No default mail client.").
bool OpenDefaultMailClient(const TMailtoRegistry &registry, TShellOpener &shell);
