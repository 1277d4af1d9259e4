// The SMTP client's reply reading, with the input as everything the server
// says: greeting, EHLO (or HELO), AUTH LOGIN, MAIL, RCPT, DATA and QUIT.

#include "FuzzServer.h"
#include "core/Error.h"
#include "mail/transport/ConnectionEnv.h"
#include "mail/smtp/SmtpClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static TFuzzServer server;
  TAccountItemData account;
  account.HostName = QStringLiteral("127.0.0.1");
  account.Port = server.Port();
  account.LoginName = QStringLiteral("user");
  account.Password = QStringLiteral("secret");
  account.Security = asNone;
  account.ServerType = asSMTP;
  static TConnectionEnv context;
  server.Serve(data, size, [&account] {
    TSmtpClient client(context, account);
    try {
      client.Connect();
      client.Authenticate();
      client.SendMail(QStringLiteral("me@example.org"),
                      {QStringLiteral("a@example.org"), QStringLiteral("b@example.org")},
                      QByteArrayLiteral("Subject: s\r\n\r\nbody\r\n.\r\n"));
    } catch (const TMailError &) {
      // Every refusal and protocol error ends the conversation this way.
    }
    client.Quit();
  });
  return 0;
}
