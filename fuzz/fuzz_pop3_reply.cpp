// The POP3 client's reply reading, with the input as everything the server
// says: greeting, CAPA, USER, PASS, STAT, TOP, RETR and QUIT replies.

#include "FuzzServer.h"
#include "core/Error.h"
#include "mail/transport/ConnectionEnv.h"
#include "mail/pop3/Pop3Client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static TFuzzServer server;
  TAccountItemData account;
  account.HostName = QStringLiteral("127.0.0.1");
  account.Port = server.Port();
  account.LoginName = QStringLiteral("user");
  account.Password = QStringLiteral("secret");
  account.Security = asNone;
  static TConnectionEnv context;
  server.Serve(data, size, [&account] {
    TPop3Client client(context, account);
    try {
      client.Connect();
      const int count = client.Stat();
      if (count > 0) {
        (void)client.Top(1);
        (void)client.Retr(count);
      }
    } catch (const TMailError &) {
      // Every refusal and protocol error ends the conversation this way.
    }
    client.Quit();
  });
  return 0;
}
