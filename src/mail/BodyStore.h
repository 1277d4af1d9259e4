#pragma once

#include <QByteArray>
#include <functional>

// The bytes of a retrieved message after its header. Small ones stay in
// memory; beyond MemoryLimit they move to an unlinked temporary file, so that
// many large messages held until the end of a check cost disk, not memory.
class TBodyStore {
public:
  static constexpr qsizetype MemoryLimit = qsizetype(1) << 20;

  TBodyStore() = default;
  ~TBodyStore();
  TBodyStore(TBodyStore &&other) noexcept;
  TBodyStore &operator=(TBodyStore &&other) noexcept;
  TBodyStore(const TBodyStore &) = delete;
  TBodyStore &operator=(const TBodyStore &) = delete;

  // Raises TMailError when the temporary file cannot be written.
  void Append(const char *data, qsizetype size);
  void Append(const QByteArray &bytes) { Append(bytes.constData(), bytes.size()); }
  qsizetype Size() const { return FSize; }
  bool InFile() const { return FFd >= 0; }

  // Hands the content on in pieces, in order. Raises TMailError when the
  // file cannot be read back.
  void ReadAll(const std::function<void(const char *, qsizetype)> &consume) const;
  QByteArray ToByteArray() const;

private:
  void Spill();
  void WritePending();

  QByteArray FMemory; // the content, or (in file mode) bytes not yet written
  int FFd = -1;
  qsizetype FSize = 0;
};
