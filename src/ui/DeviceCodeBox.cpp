/*
 * Builds a window-modal box with a wrapping address label, a large centred code label and a Cancel
 * button that rejects the dialog. ShowWaiting puts in a waiting text, clears the code and opens
 * the box. ShowCode replaces the texts, refits the size and opens the box only when it is hidden,
 * so it can follow ShowWaiting or come alone.
 */
#include "ui/DeviceCodeBox.h"

#include "ui/DialogFonts.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TDeviceCodeBox::TDeviceCodeBox(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
  setWindowTitle(tr("Sign in with a code"));
  setWindowModality(Qt::WindowModal);
  UseDesignFont(this, false);
  auto *layout = new QVBoxLayout(this);
  LabelAddress = new QLabel(this);
  LabelAddress->setWordWrap(true);
  // Plain and selectable: this sign-in is for machines without a browser,
  // so the address is to be read or copied, not clicked.
  LabelAddress->setTextFormat(Qt::PlainText);
  LabelAddress->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  LabelAddress->setMinimumWidth(320);
  LabelCode = new QLabel(this);
  LabelCode->setAlignment(Qt::AlignCenter);
  LabelCode->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  LabelCode->setAccessibleName(tr("Code to enter"));
  QFont big = DesignFont(true);
  // Twice the design pixel size: 22 pixels for the 11-pixel design font.
  big.setPixelSize(big.pixelSize() * 2);
  LabelCode->setFont(big);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
  ButtonCancel = buttons->button(QDialogButtonBox::Cancel);
  ButtonCancel->setAccessibleName(tr("Cancel the sign-in"));
  layout->addWidget(LabelAddress);
  layout->addWidget(LabelCode);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TDeviceCodeBox::ShowWaiting() {
  LabelAddress->setText(tr("Asking the provider for a code..."));
  LabelCode->clear();
  adjustSize();
  // open() shows the box window-modal and returns at once, so the caller goes on waiting for the
  // provider while only the parent window is blocked.
  open();
  ButtonCancel->setFocus();
}

void TDeviceCodeBox::ShowCode(const QString &code, const QString &address,
                              const QString &complete) {
  QString text = tr("On any device with a browser (a phone, another computer), open %1 and "
                    "enter this code:")
                     .arg(address);
  if (!complete.isEmpty())
    text += QLatin1Char('\n') + tr("Or open %1, which holds the code.").arg(complete);
  LabelAddress->setText(text);
  // The provider's code, never a secret: it only works with the device
  // code this program keeps.
  LabelCode->setText(code);
  // Refits the box to the new, longer text and the filled code line.
  adjustSize();
  if (!isVisible())
    open();
}
