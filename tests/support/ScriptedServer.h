#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// What a scripted connection does, step by step. Reply lines are sent with
// CRLF appended; "$TAG" in a reply is replaced by the first word of the last
// command line (a line matched by Expect or ExpectMatch).
class TScript {
public:
  struct TStep {
    enum TKind { skSend, skExpect, skExpectData, skHold, skClose, skStartTls, skRepeat };
    TKind Kind = skSend;
    QByteArray Pattern; // exact line, or a regular expression
    bool IsRegex = false;
    bool IsContinuation = false; // does not set $TAG (literal data lines)
    QByteArrayList Reply;
    QByteArray Raw; // skSend, skRepeat: bytes sent as they are
    int IntervalMs = 0;
    int Count = -1; // skRepeat: -1 = until the client goes away
  };

  // Sends lines (CRLF appended).
  TScript &Send(const QByteArrayList &lines);
  // Sends bytes exactly as given.
  TScript &SendRaw(const QByteArray &bytes);
  // Sends bytes count times (-1: until the client goes away), waiting
  // intervalMs before each: a slow drip or, with 0, a flood.
  TScript &Repeat(const QByteArray &bytes, int intervalMs, int count = -1);
  // Reads one line that must equal line, then sends reply.
  TScript &Expect(const QByteArray &line, const QByteArrayList &reply = {});
  // Reads one line that must match regex (whole line), then sends reply.
  TScript &ExpectMatch(const QString &regex, const QByteArrayList &reply = {});
  // Like Expect, for the data lines after a literal: keeps the current $TAG.
  TScript &ExpectContinuation(const QByteArray &line, const QByteArrayList &reply = {});
  // Reads lines up to a line holding a single "." (SMTP DATA), then replies.
  TScript &ExpectData(const QByteArrayList &reply);
  // Says nothing and reads (records) until the client closes.
  TScript &Hold();
  // Closes the connection at once.
  TScript &Close();
  // Runs the server side of a TLS handshake on the connection (after a
  // STARTTLS go-ahead); the server needs TScriptedTls with StartTlsOnly.
  TScript &StartTls();

  const std::vector<TStep> &Steps() const { return FSteps; }

private:
  std::vector<TStep> FSteps;
};

// Optional TLS for the scripted server: implicit from the first byte, or
// (StartTlsOnly) only where a script says StartTls().
struct TScriptedTls {
  QString CertFile;
  QString KeyFile;
  int MinVersion = 0; // TLS1_VERSION etc.; 0 = library default
  int MaxVersion = 0;
  int SecurityLevel = -1; // -1 = library default
  bool StartTlsOnly = false;
};

// A scripted mail server on 127.0.0.1 (port chosen by the system). It serves
// one connection per script, in order, on its own thread, records every line
// it receives and every deviation from the script. After the last step of a
// script the connection is closed.
class TScriptedServer {
public:
  explicit TScriptedServer(std::vector<TScript> scripts, const TScriptedTls &tls = {});
  explicit TScriptedServer(const TScript &script, const TScriptedTls &tls = {})
      : TScriptedServer(std::vector<TScript>{script}, tls) {}
  ~TScriptedServer();
  TScriptedServer(const TScriptedServer &) = delete;
  TScriptedServer &operator=(const TScriptedServer &) = delete;

  int Port() const { return FPort; }

  // Every line received so far, in order, without line ends.
  QByteArrayList Received() const;
  // Deviations from the script ("expected X, got Y", TLS failures ...).
  QStringList Errors() const;
  // Connections accepted so far.
  int Connections() const;
  // The most line ends that one read from the client brought: above 1 means
  // the client sent commands without waiting for answers.
  int MaxLinesPerRead() const;
  // Socket buffer sizes (SO_SNDBUF and SO_RCVBUF) of the server's side,
  // before the client connects; 0 leaves the system's.
  void SetSocketBuffers(int bytes);
  // Waits until every script has run to its end (or timeoutMs passed).
  bool WaitFinished(int timeoutMs = 15000) const;

private:
  void Run();
  void Serve(const TScript &script, int fd);
  void AddError(const QString &text);

  std::vector<TScript> FScripts;
  TScriptedTls FTls;
  int FListenFd = -1;
  int FPort = 0;
  std::atomic<int> FConnFd{-1};
  std::atomic<bool> FStopping{false};
  int FFinished = 0;
  mutable std::mutex FMutex;
  mutable std::condition_variable FDone;
  QByteArrayList FReceived;
  QStringList FErrors;
  int FConnections = 0;
  int FMaxLinesPerRead = 0;
  void *FSslCtx = nullptr; // SSL_CTX*, kept out of the header
  std::thread FThread;
};
