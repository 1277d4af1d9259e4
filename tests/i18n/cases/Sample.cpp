// Cases for the untranslated-text scanner: every line marked "untranslated"
// must be reported, no other line.
void Sample() {
  // Wrapping a literal in QStringLiteral does not make it translatable, so a text passed straight
  // to a widget setter is reported.
  button->setText(QStringLiteral("Check now"));             // untranslated
  box->setTitle(QStringLiteral(" Options: "));               // untranslated
  new QPushButton(QStringLiteral("Close"), this);            // untranslated
  menu->addAction(QStringLiteral("About..."));               // untranslated
  Inform(QStringLiteral("List is empty!"));                  // untranslated
  // Concatenating a variable onto the literal does not hide it; the literal part must still be
  // reported.
  label->setText(QStringLiteral("Sending mail to ") + to);   // untranslated
  Ask(QString::fromLatin1("Delete all items?"));             // untranslated
  // A bare char pointer literal counts as well, not only Qt string wrappers.
  const char *text = "Any sender";                           // untranslated
  auto *unit = new QLabel(QStringLiteral("minutes"), this);  // untranslated
  combo->addItems({QStringLiteral("None"), QStringLiteral("SSL/TLS")}); // untranslated
  // Two adjacent literals are joined into one string across lines, so the call is one case that is
  // reported once.
  Show(QStringLiteral("first part of a long text, "          // untranslated
                      "second part"));
  button->setText(tr("Check now"));
  button->setText(tr("Check %1").arg(account.ItemName));
  // The outer text is wrapped in tr, but the QStringLiteral passed to arg is visible text in its
  // own right and must be found.
  label->setText(tr("Check %1").arg(QStringLiteral("now")));   // untranslated
  // QCoreApplication::translate and the QT_TR_NOOP family mark text for translation just as tr
  // does, so these lines must stay silent.
  box->setTitle(QCoreApplication::translate("TForm", " Options: "));
  static const char *const Tip = QT_TRANSLATE_N_NOOP("TTray", "%n new e-mail(s).");
  static const char *const Caption = QT_TR_NOOP("Close");
  Show(tr("first part of a long text, "
          "second part"));
  // Object names, child lookups, style sheets, settings keys, log and stderr output, resource
  // paths and file patterns never reach the user as text, so none of these lines may be reported.
  widget->setObjectName(QStringLiteral("ButtonClose"));
  auto *list = findChild<QTreeWidget *>(QStringLiteral("List View"));
  widget->setStyleSheet(QStringLiteral("color: blue"));
  ini.ReadString(QStringLiteral("Settings"), QStringLiteral("scan interval"));
  qWarning() << "Could not open the file";
  std::fprintf(stderr, "vandrel: made the folder private\n");
  const QString name = QStringLiteral("ListViewAccounts");
  const QString path = QStringLiteral(":/PNG/ListItem");
  const QString pattern = QStringLiteral("*.vdrai");
  // The quote character literal on this line must not be read as the start of a string that
  // swallows the following literal.
  const QChar quote = u'"'; const QString after = QStringLiteral("x");
  // button->setText(QStringLiteral("In a comment"));
  /* Show(QStringLiteral("In a block comment")); */
  const QString product = QStringLiteral("Vandrel");
}
