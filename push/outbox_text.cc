#include "push/outbox_text.h"

#include <algorithm>
#include <optional>

#include "platform/charset.h"
#include "platform/gbk.h"

namespace xlpush {
namespace {

constexpr std::u16string_view kHeader =
    u"# 溪岚汇社群推送的发件箱：尚未送达的消息，每条之后是还没收到它的群"
    u"（尝试次数、首次尝试的时间、群ID）。";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Times up to the end of the year 9999; attempts far beyond any retry setting.
constexpr int64_t kLatestTime = 253402300799;
constexpr int64_t kMostAttempts = 1'000'000'000;

Text Escaped(std::string_view text) {
  Text out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

// The writer's escapes undone; nothing when the text holds what the writer never writes (a zero
// byte, a raw line break, a backslash not followed by \, r or n).
std::optional<Text> Unescaped(std::string_view text) {
  Text out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\0' || c == '\r' || c == '\n') return std::nullopt;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i == text.size()) return std::nullopt;
    const char next = text[i];
    if (next == '\\') {
      out += '\\';
    } else if (next == 'r') {
      out += '\r';
    } else if (next == 'n') {
      out += '\n';
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// A decimal number as the writer writes it ("0", or digits without a leading zero) of at most
// `most`.
std::optional<int64_t> Number(std::string_view digits, int64_t most) {
  if (digits.empty() || digits.size() > 18 || (digits.size() > 1 && digits[0] == '0')) {
    return std::nullopt;
  }
  int64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > most) return std::nullopt;
  return value;
}

// The field before the next blank of *rest, which then loses both; nothing without a blank.
std::optional<std::string_view> Field(std::string_view* rest) {
  const size_t blank = rest->find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  const std::string_view field = rest->substr(0, blank);
  rest->remove_prefix(blank + 1);
  return field;
}

// A line re-saved as UTF-8, as GBK; nothing when it is no UTF-8 or holds a character GBK lacks.
std::optional<Text> FromUtf8(std::string_view line) {
  const std::u16string units = charset::Utf8ToUtf16(line);
  if (charset::Utf16ToUtf8(units) != line) return std::nullopt;
  Text gbk = charset::Utf16ToGbk(units);
  if (charset::GbkToUtf16(gbk) != units) return std::nullopt;
  return gbk;
}

// True when the bytes are UTF-8 and hold at least one character beyond ASCII: GBK text with
// Chinese characters almost never is.
bool LooksLikeUtf8(std::string_view bytes) {
  const bool beyondAscii =
      std::any_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) != 0; });
  return beyondAscii && charset::Utf16ToUtf8(charset::Utf8ToUtf16(bytes)) == bytes;
}

struct Line {
  std::string_view bytes;
  int number = 0;
  bool ok = true;    // ends as the writer ends lines, with nothing the writer never writes
  bool cut = false;  // the last line, without its line end
};

// The parse of one file. Records are read line by line; a line that does not fit where it
// stands is damage. A record is a message (message, id…, text, group…) or a held post (held,
// snippet when known); lines after a damaged spot that cannot belong to the record before them
// form a damaged record of their own until the next message or held line.
class Reader {
 public:
  OutboxReading Read(std::string_view bytes);

 private:
  enum class State { kTop, kMessage, kIds, kText, kGroups, kHeld, kStray };

  void Take(const Line& line);
  void Close();
  void Damage(int number) {
    if (reading_.damagedLines.empty() || reading_.damagedLines.back() != number) {
      reading_.damagedLines.push_back(number);
    }
  }
  void Lost(const Text& id) {
    if (std::find(lost_.begin(), lost_.end(), id) == lost_.end()) lost_.push_back(id);
  }
  // The id of an id or held line's rest, for the ids that must stay recorded.
  void Salvage(const Line& line, std::string_view id) {
    if (line.cut) return;
    if (const auto text = Unescaped(id); text && !text->empty()) Lost(*text);
  }
  bool Kept(std::string_view id) const { return reading_.outbox.Names(id); }

  OutboxReading reading_;
  std::vector<Text> lost_;  // ids of records not kept
  State state_ = State::kTop;
  OutboxMessage message_;
  HeldPost held_;
  bool recordDamaged_ = false;
  int recordLine_ = 0;
};

void Reader::Close() {
  if (state_ == State::kMessage || state_ == State::kIds || state_ == State::kText) {
    // Cut before its groups: nothing of it can be delivered.
    if (!recordDamaged_) Damage(recordLine_);
    recordDamaged_ = true;
  }
  if (state_ == State::kGroups && !recordDamaged_) {
    OutboxMessage& m = message_;
    auto same = std::find_if(reading_.outbox.messages.begin(), reading_.outbox.messages.end(),
                             [&](const OutboxMessage& k) { return k.ids == m.ids; });
    const bool overlaps =
        std::any_of(m.ids.begin(), m.ids.end(), [&](const Text& id) { return Kept(id); });
    if (same != reading_.outbox.messages.end() && same->text == m.text) {
      // A copy of an earlier message: its groups join that one's, each once.
      Damage(recordLine_);
      for (Delivery& d : m.pending) {
        const bool known = std::any_of(same->pending.begin(), same->pending.end(),
                                       [&](const Delivery& k) { return k.group == d.group; });
        if (!known) same->pending.push_back(std::move(d));
      }
    } else if (overlaps) {
      Damage(recordLine_);
    } else if (!m.pending.empty()) {
      reading_.outbox.messages.push_back(std::move(m));
      m = OutboxMessage();
    }
  }
  if (state_ == State::kHeld && !recordDamaged_) {
    if (Kept(held_.id)) {
      Damage(recordLine_);
    } else {
      reading_.outbox.held.push_back(std::move(held_));
    }
  }
  // The ids of a message that is not kept (a copy's are, in the message it copies).
  for (const Text& id : message_.ids) Lost(id);
  state_ = State::kTop;
  message_ = OutboxMessage();
  held_ = HeldPost();
  recordDamaged_ = false;
}

void Reader::Take(const Line& line) {
  std::string_view rest = line.bytes;
  const size_t blank = rest.find(' ');
  const std::string_view keyword = blank == std::string_view::npos ? rest : rest.substr(0, blank);
  rest.remove_prefix(blank == std::string_view::npos ? rest.size() : blank + 1);
  const bool fields = blank != std::string_view::npos && line.ok && !line.cut;

  if (keyword == "message") {
    Close();
    state_ = State::kMessage;
    recordLine_ = line.number;
    const auto composed = fields ? Number(rest, kLatestTime) : std::nullopt;
    if (!composed || *composed == 0) {
      Damage(line.number);
      recordDamaged_ = true;
    } else {
      message_.composed = *composed;
    }
    return;
  }
  if (keyword == "held") {
    Close();
    state_ = State::kHeld;
    recordLine_ = line.number;
    std::string_view tail = rest;
    const auto first = Field(&tail);
    const auto tries = first ? Field(&tail) : std::nullopt;
    const auto firstHeld = fields && first ? Number(*first, kLatestTime) : std::nullopt;
    const auto attempts = fields && tries ? Number(*tries, kMostAttempts) : std::nullopt;
    const auto id = fields && tries ? Unescaped(tail) : std::nullopt;
    if (!firstHeld || *firstHeld == 0 || !attempts || *attempts == 0 || !id || id->empty()) {
      Damage(line.number);
      recordDamaged_ = true;
      if (tries) Salvage(line, tail);
      return;
    }
    held_ = {*id, *firstHeld, static_cast<int>(*attempts), {}};
    return;
  }

  if (keyword == "id") {
    const bool inPlace = state_ == State::kMessage || state_ == State::kIds;
    const auto id = fields ? Unescaped(rest) : std::nullopt;
    if (!inPlace || !id || id->empty() ||
        std::find(message_.ids.begin(), message_.ids.end(), *id) != message_.ids.end()) {
      Damage(line.number);
      Salvage(line, rest);
      if (!inPlace) {
        // After a complete record (or none): the start of a message whose first line was lost.
        if (state_ != State::kStray) Close();
        state_ = State::kStray;
        return;
      }
      if (!id || id->empty()) recordDamaged_ = true;
      return;
    }
    message_.ids.push_back(*id);
    state_ = State::kIds;
    return;
  }
  if (keyword == "text") {
    const auto text = fields ? Unescaped(rest) : std::nullopt;
    if (state_ != State::kIds || !text || text->empty()) {
      Damage(line.number);
      if (state_ == State::kGroups || state_ == State::kHeld || state_ == State::kTop) {
        Close();
        state_ = State::kStray;
      } else if (state_ != State::kStray) {
        recordDamaged_ = true;
        state_ = State::kText;
      }
      return;
    }
    message_.text = *text;
    state_ = State::kText;
    return;
  }
  if (keyword == "group") {
    const bool inPlace = state_ == State::kText || state_ == State::kGroups;
    std::string_view tail = rest;
    const auto tries = Field(&tail);
    const auto first = tries ? Field(&tail) : std::nullopt;
    const auto attempts = fields && tries ? Number(*tries, kMostAttempts) : std::nullopt;
    const auto firstAttempt = fields && first ? Number(*first, kLatestTime) : std::nullopt;
    const auto group = fields && first ? Unescaped(tail) : std::nullopt;
    const bool consistent = attempts && firstAttempt && ((*attempts == 0) == (*firstAttempt == 0));
    const bool repeated =
        group && std::any_of(message_.pending.begin(), message_.pending.end(),
                             [&](const Delivery& d) { return d.group == *group; });
    if (!inPlace || !consistent || !group || repeated) {
      Damage(line.number);
      if (state_ == State::kMessage || state_ == State::kIds) recordDamaged_ = true;
      if (state_ == State::kText) state_ = State::kGroups;
      if (state_ == State::kHeld || state_ == State::kTop) {
        Close();
        state_ = State::kStray;
      }
      return;
    }
    // A group line whose message is damaged is read for its place only.
    message_.pending.push_back({*group, static_cast<int>(*attempts), *firstAttempt});
    state_ = State::kGroups;
    return;
  }
  if (keyword == "next" && state_ == State::kGroups && !message_.pending.empty() &&
      message_.pending.back().attempts > 0 && message_.pending.back().nextAttempt == 0) {
    const auto next = fields ? Number(rest, kLatestTime) : std::nullopt;
    if (next && *next > 0) {
      message_.pending.back().nextAttempt = *next;
      return;
    }
  }
  if (keyword == "snippet" && state_ == State::kHeld && held_.snippet.empty() && !recordDamaged_) {
    const auto snippet = fields ? Unescaped(rest) : std::nullopt;
    if (snippet && !snippet->empty()) {
      held_.snippet = *snippet;
      return;
    }
  }
  // An unknown keyword, a snippet out of place: the record before it keeps its place, so that a
  // damaged group line does not take the groups after it along.
  Damage(line.number);
  if (state_ == State::kMessage || state_ == State::kIds || state_ == State::kText) {
    recordDamaged_ = true;
  }
}

OutboxReading Reader::Read(std::string_view bytes) {
  const bool bom = bytes.starts_with(kByteOrderMark);
  if (bom) bytes.remove_prefix(kByteOrderMark.size());
  const size_t firstEnd = bytes.find('\n');
  const bool crlf =
      firstEnd == std::string_view::npos || firstEnd == 0 || bytes[firstEnd - 1] == '\r';
  std::string_view head = bytes.substr(0, std::min(firstEnd, bytes.size()));
  if (crlf && head.ends_with('\r')) head.remove_suffix(1);
  const Text header = OutboxHeader();
  reading_.utf8 = bom || head == GbkToUtf8(header) || (head != header && LooksLikeUtf8(bytes));

  std::vector<Line> lines;
  for (size_t at = 0; at < bytes.size();) {
    Line line;
    line.number = static_cast<int>(lines.size()) + 1;
    size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) {
      line.cut = true;
      end = bytes.size();
    }
    line.bytes = bytes.substr(at, end - at);
    at = end + 1;
    if (!line.cut) {
      if (line.bytes.ends_with('\r') == crlf) {
        if (crlf) line.bytes.remove_suffix(1);
      } else {
        line.ok = false;
      }
    }
    lines.push_back(line);
  }

  std::vector<Text> converted(lines.size());
  for (size_t k = 0; k < lines.size(); ++k) {
    if (!reading_.utf8) continue;
    if (auto gbk = FromUtf8(lines[k].bytes)) {
      converted[k] = std::move(*gbk);
    } else {
      converted[k] = Text(lines[k].bytes);
      lines[k].ok = false;
    }
    lines[k].bytes = converted[k];
  }

  size_t k = 0;
  if (lines.empty() || lines[0].cut || !lines[0].ok || lines[0].bytes != header) {
    Damage(1);
  } else {
    k = 1;
  }
  for (; k < lines.size(); ++k) {
    if (lines[k].cut || !lines[k].ok) Damage(lines[k].number);
    Take(lines[k]);
  }
  Close();
  for (const Text& id : lost_) {
    if (!Kept(id)) reading_.ids.push_back(id);
  }
  return std::move(reading_);
}

}  // namespace

int Outbox::Waiting() const {
  int n = 0;
  for (const OutboxMessage& m : messages) n += static_cast<int>(m.pending.size());
  return n;
}

void Outbox::DropDelivered() {
  std::erase_if(messages, [](const OutboxMessage& m) { return m.pending.empty(); });
}

bool Outbox::Names(std::string_view id) const {
  for (const OutboxMessage& m : messages) {
    if (std::find(m.ids.begin(), m.ids.end(), id) != m.ids.end()) return true;
  }
  return std::any_of(held.begin(), held.end(), [&](const HeldPost& h) { return h.id == id; });
}

Text OutboxHeader() { return Gbk(kHeader); }

Text OutboxText(const Outbox& outbox) {
  Text out = OutboxHeader() + "\r\n";
  for (const OutboxMessage& m : outbox.messages) {
    if (m.pending.empty()) continue;  // delivered everywhere
    out += "message " + std::to_string(m.composed) + "\r\n";
    for (const Text& id : m.ids) out += "id " + Escaped(id) + "\r\n";
    out += "text " + Escaped(m.text) + "\r\n";
    for (const Delivery& d : m.pending) {
      out += "group " + std::to_string(d.attempts) + " " + std::to_string(d.firstAttempt) + " " +
             Escaped(d.group) + "\r\n";
      if (d.attempts > 0 && d.nextAttempt > 0) {
        out += "next " + std::to_string(d.nextAttempt) + "\r\n";
      }
    }
  }
  for (const HeldPost& h : outbox.held) {
    out += "held " + std::to_string(h.firstHeld) + " " + std::to_string(h.attempts) + " " +
           Escaped(h.id) + "\r\n";
    if (!h.snippet.empty()) out += "snippet " + Escaped(h.snippet) + "\r\n";
  }
  return out;
}

OutboxReading ReadOutboxText(std::string_view bytes) { return Reader().Read(bytes); }

}  // namespace xlpush
