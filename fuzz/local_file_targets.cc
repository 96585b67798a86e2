// Fuzz targets of the GBK conversions every text goes through, and of the id ledger and the
// outbox over arbitrary id.txt and outbox.txt files.
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_targets.h"
#include "platform/charset.h"
#include "push/ledger.h"
#include "push/outbox.h"

namespace xlpush::fuzz {
namespace {

std::string AsBytes(std::u16string_view units) {
  return std::string(reinterpret_cast<const char*>(units.data()), units.size() * 2);
}

}  // namespace

// The converters take runs of ASCII several units at a time; converting character by character
// (pieces too short for those runs) must give the same result. The first byte picks the
// direction: even GBK -> UTF-16, odd UTF-16LE -> GBK.
void GbkConversionTarget(std::string_view data) {
  FuzzInput in(data);
  const unsigned flags = in.Byte();
  const std::string_view rest = in.Rest();
  if ((flags & 1) == 0) {
    const std::u16string whole = charset::GbkToUtf16(rest);
    std::u16string pieces;
    for (size_t i = 0; i < rest.size();) {
      const auto lead = static_cast<unsigned char>(rest[i]);
      size_t len = 1;
      if (lead >= 0x81 && lead <= 0xFE && i + 1 < rest.size()) {
        const auto trail = static_cast<unsigned char>(rest[i + 1]);
        if (trail >= 0x40 && trail <= 0xFE && trail != 0x7F) len = 2;
      }
      pieces += charset::GbkToUtf16(rest.substr(i, len));
      i += len;
    }
    XL_FUZZ_REQUIRE(whole == pieces, AsBytes(whole), AsBytes(pieces));
  } else {
    std::u16string units(rest.size() / 2, u'\0');
    std::memcpy(units.data(), rest.data(), units.size() * 2);
    const std::string whole = charset::Utf16ToGbk(units);
    std::string pieces;
    for (size_t i = 0; i < units.size();) {
      size_t len = 1;
      if (units[i] >= 0xD800 && units[i] <= 0xDBFF && i + 1 < units.size() &&
          units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
        len = 2;
      }
      pieces += charset::Utf16ToGbk(std::u16string_view(units).substr(i, len));
      i += len;
    }
    XL_FUZZ_REQUIRE(whole == pieces, whole, pieces);
    (void)charset::Utf16ToUtf8(units);
  }
}

namespace {

const std::string& LedgerPath() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/xlpush-fuzz-ledger-XXXXXX";
    const char* made = mkdtemp(pattern.data());
    return std::string(made != nullptr ? made : "/tmp") + "/id.txt";
  }();
  return path;
}

}  // namespace

// Parts: the file's bytes, two ids. After recording the ids, every earlier id is still there in
// its place and each recorded id, taken up to its first zero byte as the ledger takes it, is no
// longer new unless it is empty or cannot be a line (holds a CR or LF).
void LedgerTarget(std::string_view data) {
  FuzzInput in(data);
  const std::string_view content = in.Next();
  const Text first(in.Next());
  const Text second(in.Next());
  {
    std::ofstream file(LedgerPath(), std::ios::binary | std::ios::trunc);
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
  }
  const IdLedger ledger(SystemFileSystem(), LedgerPath());
  const std::vector<Text> before = ledger.Ids();
  // The file is text: it ends at its first zero byte.
  XL_FUZZ_REQUIRE(before == LedgerIds(TextOf(content)), content, std::string_view());
  (void)ledger.IsNew(first);
  // The snapshot's skipping search finds exactly the whole lines a line-by-line look finds. An
  // empty id is never new; one holding a line break is no line, so it is always new.
  const LedgerSnapshot snapshot(content);
  for (const Text& id : {first, second}) {
    const Text whole = TextOf(id);
    const bool listed = std::find(before.begin(), before.end(), whole) != before.end();
    XL_FUZZ_REQUIRE(snapshot.IsNew(id) == (!whole.empty() && !listed), content, id);
  }
  if (ledger.Record({first, second})) {
    const std::vector<Text> after = ledger.Ids();
    XL_FUZZ_REQUIRE(
        after.size() >= before.size() && std::equal(before.begin(), before.end(), after.begin()),
        content, first + "|" + second);
    for (const Text& id : {first, second}) {
      const Text recorded = TextOf(id);
      if (recorded.empty() || recorded.find_first_of("\r\n") != Text::npos) continue;
      XL_FUZZ_REQUIRE(!ledger.IsNew(recorded), content, id);
      XL_FUZZ_REQUIRE(!ledger.IsNew(id), content, id);
    }
  }
  std::remove(LedgerPath().c_str());
}

// An outbox file as an operator's editor or a damaged disk may leave it: what is read back, written
// and read again is the same outbox without any damage, writing it again gives the same text, and
// no id both stays in the outbox and is given up as lost.
void OutboxTarget(std::string_view data) {
  const OutboxReading reading = ReadOutboxText(data);
  const Outbox& first = reading.outbox;
  for (const Text& id : reading.ids) XL_FUZZ_REQUIRE(!first.Names(id), data, id);
  const Text text = OutboxText(first);
  const OutboxReading back = ReadOutboxText(text);
  XL_FUZZ_REQUIRE(!back.damaged() && back.ids.empty(), data, text);
  const Outbox& again = back.outbox;
  XL_FUZZ_REQUIRE(OutboxText(again) == text, data, text);
  XL_FUZZ_REQUIRE(again.Waiting() == first.Waiting() &&
                      again.messages.size() == first.messages.size() &&
                      again.held.size() == first.held.size(),
                  data, text);
  for (size_t i = 0; i < first.messages.size(); ++i) {
    const OutboxMessage& a = first.messages[i];
    const OutboxMessage& b = again.messages[i];
    XL_FUZZ_REQUIRE(a.text == b.text && a.ids == b.ids && a.composed == b.composed, data, text);
    for (size_t k = 0; k < a.pending.size(); ++k) {
      XL_FUZZ_REQUIRE(a.pending[k].group == b.pending[k].group &&
                          a.pending[k].attempts == b.pending[k].attempts &&
                          a.pending[k].firstAttempt == b.pending[k].firstAttempt,
                      data, text);
    }
  }
}

}  // namespace xlpush::fuzz
