#pragma once

#include <QByteArray>
#include <atomic>
#include <functional>
#include <memory>

// The memory that the bodies of one check's retrieved messages may take
// together; beyond it a body goes to its temporary file, whatever its size,
// so that a check over many mid-sized messages stays small. Shared by the
// stores it accounts for and freed with the last of them.
class TBodyBudget {
public:
  static constexpr qsizetype DefaultLimit = qsizetype(16) << 20;
  explicit TBodyBudget(qsizetype limit = DefaultLimit) : FLimit(limit) {}

  // Takes bytes when they fit; false leaves the budget as it was.
  bool Take(qsizetype bytes) {
    qsizetype used = FUsed.load();
    do {
      if (used + bytes > FLimit)
        return false;
    } while (!FUsed.compare_exchange_weak(used, used + bytes));
    return true;
  }
  void Give(qsizetype bytes) { FUsed -= bytes; }
  qsizetype InUse() const { return FUsed.load(); }

private:
  const qsizetype FLimit;
  std::atomic<qsizetype> FUsed{0};
};

// The bytes of a retrieved message after its header. Small ones stay in
// memory; beyond MemoryLimit they move to an unlinked temporary file, so that
// many large messages held until the end of a check cost disk, not memory.
// With a budget, the bytes kept in memory are also charged to it.
class TBodyStore {
public:
  static constexpr qsizetype MemoryLimit = qsizetype(1) << 20;

  TBodyStore() = default;
  explicit TBodyStore(std::shared_ptr<TBodyBudget> budget) : FBudget(std::move(budget)) {}
  ~TBodyStore();
  TBodyStore(TBodyStore &&other) noexcept;
  TBodyStore &operator=(TBodyStore &&other) noexcept;
  TBodyStore(const TBodyStore &) = delete;
  TBodyStore &operator=(const TBodyStore &) = delete;

  // Raises TMailError when the temporary file cannot be written.
  void Append(const char *data, qsizetype size);
  void Append(const QByteArray &bytes) { Append(bytes.constData(), bytes.size()); }
  // No more appends: bytes still waiting for the file go there, so that a
  // finished message in a file holds no buffer.
  void Seal();
  qsizetype Size() const { return FSize; }
  bool InFile() const { return FFd >= 0; }
  const std::shared_ptr<TBodyBudget> &Budget() const { return FBudget; }

  // Hands the content on in pieces, in order. Raises TMailError when the
  // file cannot be read back.
  void ReadAll(const std::function<void(const char *, qsizetype)> &consume) const;
  QByteArray ToByteArray() const;

private:
  void Spill();
  void WritePending();
  void Release();

  QByteArray FMemory; // the content, or (in file mode) bytes not yet written
  int FFd = -1;
  qsizetype FSize = 0;
  std::shared_ptr<TBodyBudget> FBudget;
  qsizetype FCharged = 0; // bytes of FMemory charged to FBudget
};
