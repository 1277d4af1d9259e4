#pragma once

#include "mail/message/MailMessage.h"
#include "mail/message/MessageIdentity.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

// The four texts of one message record in one UTF-8 block, shared by the
// kept copy of the record: a first check of 100 000 messages holds 100 000
// of them, and four strings of their own would cost each record about 250
// bytes more (four allocations, UTF-16, four string handles in each copy).
class TRecordTexts {
public:
  enum TField { rtUID, rtSenderName, rtSenderAddress, rtSubject };

  TRecordTexts() = default;
  TRecordTexts(const QString &uid, const QString &senderName, const QString &senderAddress,
               const QString &subject);

  QString Get(TField field) const;
  QByteArrayView Utf8(TField field) const;
  void Set(TField field, const QString &text);

private:
  // Each field as its UTF-8 length (seven bits a byte, low first, high bit
  // for "more") and its bytes, in field order; empty when all are.
  QByteArray FPacked;
};

// One message found on a server.
struct TMessageHeader {
  // IMAP's UID; empty for POP3, whose UIDL only the identity holds.
  QString UID() const { return Texts.Get(TRecordTexts::rtUID); }
  QString SenderName() const { return Texts.Get(TRecordTexts::rtSenderName); }
  QString SenderAddress() const { return Texts.Get(TRecordTexts::rtSenderAddress); }
  QString Subject() const { return Texts.Get(TRecordTexts::rtSubject); }
  void SetSubject(const QString &text) { SetText(TRecordTexts::rtSubject, text); }
  void SetText(TRecordTexts::TField field, const QString &text) {
    Texts.Set(field, text);
    FUpper.reset();
  }

  TRecordTexts Texts;
  bool AlreadyDetected = false;
  // What the message is known by in its account (see MessageIdentity.h).
  TMessageIdentity Identity = 0;
  // Kept only when whole messages are retrieved (for forwarding): a scan of
  // many headers would otherwise hold them all.
  std::unique_ptr<TMailMessage> IdMessage; // header only, or whole

  // SenderName, SenderAddress and Subject in upper case, for matching: made
  // on first use, as every notification item compares against them. UTF-8
  // like the texts, at half the size: a substring search of valid UTF-8 in
  // valid UTF-8 finds whole characters only, so it finds what the UTF-16
  // search would.
  const TRecordTexts &Upper() const {
    if (!FUpper)
      FUpper = std::make_unique<TRecordTexts>(QString(), SenderName().toUpper(),
                                              SenderAddress().toUpper(), Subject().toUpper());
    return *FUpper;
  }

private:
  // Behind a pointer: a scan of many messages holds many records, and with
  // only catch-all items none of them is compared.
  mutable std::unique_ptr<TRecordTexts> FUpper;
};

using TMessageHeaders = std::vector<TMessageHeader>;
