#pragma once

#include <QString>
#include <QStringList>

// What the program tells about itself. The version and description are those
// the build gave the running program; there is no version resource to read.

// Four dot-separated numbers, or "Unknown version" when the build gave none.
QString ReadFileVersionText();
// The program's one-line description, or "" when the build gave none.
QString ReadFileDescriptionText();

// The maker's copyright line, web page and contact address; "" where there
// is none.
QString ProgramCopyright();
QString ProgramHomePage();
QString ProgramEmail();

// The three credit lines of the About box and their web pages ("" = plain
// text), in order.
QStringList ProgramCreditLines();
QStringList ProgramCreditURLs();
