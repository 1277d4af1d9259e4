// The IMAP client's unseen search: SEARCH UNSEEN or ESEARCH's ranges, and
// the streaming of a SEARCH line too long to hold.
#include "core/Error.h"
#include "mail/imap/ImapClient.h"

#include <algorithm>

namespace {

// SEARCH answers: at most as many numbers as a mailbox we list may hold,
// on a line of at most this many bytes.
constexpr qint64 MaxSearchNumbers = 1000000;
constexpr qsizetype MaxSearchLine = qsizetype(32) << 20;

} // namespace

QByteArray TImapClient::SendSearchUnseen(bool byUid) {
  FSearch = std::make_unique<TSearchNumbers>();
  QByteArray command = byUid ? "UID SEARCH" : "SEARCH";
  command += Offers("ESEARCH") ? " RETURN (ALL) UNSEEN" : " UNSEEN";
  return SendCommand(command);
}

namespace {

// Adds the numbers of a sequence set ("2,4:7") to numbers; false when it is
// malformed or would pass limit numbers.
bool AddSequenceSet(QByteArrayView set, std::vector<qint64> &numbers, qint64 limit) {
  for (const QByteArrayView part : QByteArray::fromRawData(set.data(), set.size()).split(',')) {
    const qsizetype colon = part.indexOf(':');
    bool okLow = false, okHigh = false;
    qint64 low = (colon < 0 ? part : part.first(colon)).toLongLong(&okLow);
    qint64 high = colon < 0 ? low : part.sliced(colon + 1).toLongLong(&okHigh);
    if (!okLow || (colon >= 0 && !okHigh) || low <= 0 || high <= 0)
      return false;
    if (low > high)
      std::swap(low, high);
    if (qint64(numbers.size()) + (high - low + 1) > limit)
      return false;
    for (qint64 n = low; n <= high; ++n)
      numbers.push_back(n);
  }
  return true;
}

} // namespace

// Numbers of one "* SEARCH n n ..." line, parsed in the pieces the stream
// hands on, so that the line is never held whole.
void TImapClient::ReadSearchLine() {
  TSearchNumbers &search = *FSearch;
  qsizetype skip = 9; // "* SEARCH "
  qint64 number = 0;
  int digits = 0;
  const auto end = [&] {
    if (digits == 0)
      return;
    if (number <= 0 || qint64(search.Numbers.size()) >= MaxSearchNumbers)
      search.Sane = false;
    else
      search.Numbers.push_back(number);
    number = 0;
    digits = 0;
  };
  FStream.ReadLineTo(
      [&](const char *data, qsizetype size) {
        const qsizetype skipped = std::min(skip, size);
        skip -= skipped;
        for (qsizetype i = skipped; i < size; ++i) {
          const char c = data[i];
          if (c >= '0' && c <= '9') {
            if (++digits > 18)
              search.Sane = false;
            else
              number = number * 10 + (c - '0');
          } else if (c == ' ' || c == '\r') {
            end();
          } else {
            search.Sane = false;
          }
        }
      },
      MaxSearchLine);
  end();
}

std::optional<std::vector<qint64>> TImapClient::ReadSearch(const QByteArray &tag, qint64 limit) {
  if (!FSearch)
    FSearch = std::make_unique<TSearchNumbers>();
  std::vector<qint64> numbers;
  bool sane = true;
  TImapResponse reply;
  try {
    reply = ReadTagged(
        tag,
        [&](const TImapResponse &r) {
          if (r.Name == "ESEARCH") {
            // (TAG "A5") [UID] ALL set: only an answer to this command counts.
            const std::vector<TImapValue> &d = r.Data;
            if (d.empty() || d[0].Kind != TImapValue::ikList || d[0].Items.size() != 2 ||
                d[0].Items[1].Text != tag)
              return;
            for (size_t i = 1; i + 1 < d.size(); ++i)
              if (d[i].Text.compare("ALL", Qt::CaseInsensitive) == 0 &&
                  !AddSequenceSet(d[i + 1].Text, numbers, limit))
                sane = false;
          }
        },
        SmallReply);
  } catch (...) {
    FSearch.reset();
    throw;
  }
  const std::unique_ptr<TSearchNumbers> search = std::move(FSearch);
  if (!search->Sane || qint64(search->Numbers.size()) > limit)
    sane = false;
  else if (numbers.empty())
    numbers = std::move(search->Numbers);
  else
    numbers.insert(numbers.end(), search->Numbers.begin(), search->Numbers.end());
  if (reply.Status != "OK" || !sane)
    return std::nullopt;
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}
