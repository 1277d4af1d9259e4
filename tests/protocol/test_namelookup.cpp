// The name lookup's pool with a scripted resolver that stalls on request:
// callers give up at their time limit or cancel while the lookup goes on,
// a stalled lookup holds up no other, and the pool frees and joins what
// was given up on (AddressSanitizer's leak check sees a result not freed).

#include "core/Error.h"
#include "mail/transport/ConnectionEnv.h"
#include "mail/transport/NameLookup.h"

#include <QElapsedTimer>
#include <QTest>
#include <arpa/inet.h>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// Names starting with "stall" wait until released; every name answers as
// 127.0.0.1 would.
struct TScriptedResolver {
  std::mutex Mutex;
  std::condition_variable Released;
  bool Open = false;
  int Stalled = 0;

  TLookupFunction Function() {
    return [this](const char *host, const char *service, const addrinfo *hints, addrinfo **result) {
      if (std::strncmp(host, "stall", 5) == 0) {
        std::unique_lock lock(Mutex);
        ++Stalled;
        Released.notify_all();
        Released.wait(lock, [this] { return Open; });
      }
      return ::getaddrinfo("127.0.0.1", service, hints, result);
    };
  }
  void WaitStalled(int count) {
    std::unique_lock lock(Mutex);
    Released.wait(lock, [&] { return Stalled >= count; });
  }
  void Release() {
    std::lock_guard lock(Mutex);
    Open = true;
    Released.notify_all();
  }
};

TMailErrorKind RaisedKind(const std::function<void()> &call) {
  try {
    call();
  } catch (const TMailError &e) {
    return e.Kind();
  }
  return mkOther;
}

QString Address(const TAddrList &list) {
  char text[INET6_ADDRSTRLEN] = {};
  const auto *in = reinterpret_cast<const sockaddr_in *>(list->ai_addr);
  ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
  return QString::fromLatin1(text);
}

} // namespace

class TestNameLookup : public QObject {
  Q_OBJECT

private slots:
  void stalledLookupIsGivenUp_data() {
    QTest::addColumn<bool>("cancel");
    QTest::newRow("time limit") << false;
    QTest::newRow("cancelled") << true;
  }

  void stalledLookupIsGivenUp() {
    QFETCH(bool, cancel);
    TScriptedResolver resolver;
    TNameLookupPool pool(resolver.Function());
    TCancelToken token;
    std::thread canceller;
    if (cancel)
      canceller = std::thread([&] {
        resolver.WaitStalled(1);
        token.Cancel();
      });
    QElapsedTimer timer;
    timer.start();
    const int limit = cancel ? 60000 : 300;
    QCOMPARE(
        RaisedKind([&] { Resolve(QStringLiteral("stall.example"), 143, limit, &token, &pool); }),
        cancel ? mkCancelled : mkTimeout);
    const qint64 took = timer.elapsed();
    if (canceller.joinable())
      canceller.join();
    QVERIFY2(took < (cancel ? 1000 : limit + 500), qPrintable(QString::number(took)));
    // The lookup goes on, and its result is freed on the pool's thread.
    resolver.Release();
    const TAddrList next = Resolve(QStringLiteral("stall.example"), 143, 5000, nullptr, &pool);
    QCOMPARE(Address(next), QStringLiteral("127.0.0.1"));
  }

  // Each stalled lookup holds one thread; the next lookup gets another, up
  // to the bound, and past it waits in the queue, its caller giving up in
  // time. Everything is joined with the pool.
  void stalledLookupsHoldNoOther() {
    TScriptedResolver resolver;
    {
      TNameLookupPool pool(resolver.Function());
      std::vector<std::thread> stalled;
      for (int i = 0; i < TNameLookupPool::MaxThreads; ++i)
        stalled.emplace_back([&pool] {
          RaisedKind([&] { Resolve(QStringLiteral("stall.example"), 143, 60000, nullptr, &pool); });
        });
      resolver.WaitStalled(TNameLookupPool::MaxThreads);
      QCOMPARE(pool.Threads(), TNameLookupPool::MaxThreads);
      // Every thread stalled: a quick name waits in the queue and gives up.
      QCOMPARE(
          RaisedKind([&] { Resolve(QStringLiteral("quick.example"), 25, 200, nullptr, &pool); }),
          mkTimeout);
      QCOMPARE(pool.Threads(), TNameLookupPool::MaxThreads);
      resolver.Release();
      for (std::thread &thread : stalled)
        thread.join();
      QCOMPARE(Address(Resolve(QStringLiteral("quick.example"), 25, 5000, nullptr, &pool)),
               QStringLiteral("127.0.0.1"));
    }
    // One stalled lookup and a quick one: the quick one answers at once.
    TScriptedResolver second;
    TNameLookupPool pool(second.Function());
    std::thread stalled(
        [&] { Resolve(QStringLiteral("stall.example"), 143, 60000, nullptr, &pool); });
    second.WaitStalled(1);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(Address(Resolve(QStringLiteral("quick.example"), 25, 5000, nullptr, &pool)),
             QStringLiteral("127.0.0.1"));
    QVERIFY(timer.elapsed() < 1000);
    QCOMPARE(pool.Threads(), 2);
    second.Release();
    stalled.join();
  }
};

QTEST_GUILESS_MAIN(TestNameLookup)
#include "test_namelookup.moc"
