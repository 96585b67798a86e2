#include "push/outbox.h"

#include <algorithm>
#include <charconv>

#include "platform/gbk.h"

namespace xlpush {
namespace {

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

Text Unescaped(std::string_view text) {
  Text out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    out += next == 'r' ? '\r' : next == 'n' ? '\n' : next;
  }
  return out;
}

// The number at the start of `*rest`, which then loses it and one blank after it.
bool TakeNumber(std::string_view* rest, int64_t* value) {
  const char* end = rest->data() + rest->size();
  const auto [ptr, ec] = std::from_chars(rest->data(), end, *value);
  if (ec != std::errc() || *value < 0) return false;
  rest->remove_prefix(static_cast<size_t>(ptr - rest->data()));
  if (!rest->empty() && rest->front() == ' ') rest->remove_prefix(1);
  return true;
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

Text OutboxText(const Outbox& outbox) {
  Text out =
      Gbk(u"# 溪岚汇社群推送的发件箱：尚未送达的消息，每条之后是还没收到它的群"
          u"（尝试次数、首次尝试的时间、群ID）。\r\n");
  for (const OutboxMessage& m : outbox.messages) {
    if (m.pending.empty()) continue;  // delivered everywhere
    out += "message " + std::to_string(m.composed) + "\r\n";
    for (const Text& id : m.ids) out += "id " + Escaped(id) + "\r\n";
    out += "text " + Escaped(m.text) + "\r\n";
    for (const Delivery& d : m.pending) {
      out += "group " + std::to_string(d.attempts) + " " + std::to_string(d.firstAttempt) + " " +
             Escaped(d.group) + "\r\n";
    }
  }
  return out;
}

Outbox ParseOutbox(std::string_view text) {
  Outbox outbox;
  bool hasText = false;
  auto finish = [&] {
    if (!outbox.messages.empty() && !hasText) outbox.messages.pop_back();
  };
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find_first_of("\r\n", begin);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(begin, end - begin);
    begin = end + 1;
    int64_t number = 0;
    if (line.starts_with("message ")) {
      finish();
      line.remove_prefix(8);
      outbox.messages.emplace_back();
      hasText = false;
      if (TakeNumber(&line, &number)) outbox.messages.back().composed = number;
    } else if (outbox.messages.empty()) {
      continue;
    } else if (line.starts_with("id ")) {
      outbox.messages.back().ids.push_back(Unescaped(line.substr(3)));
    } else if (line.starts_with("text ")) {
      outbox.messages.back().text = Unescaped(line.substr(5));
      hasText = true;
    } else if (line.starts_with("group ")) {
      line.remove_prefix(6);
      Delivery d;
      int64_t attempts = 0;
      if (!TakeNumber(&line, &attempts) || !TakeNumber(&line, &d.firstAttempt)) continue;
      d.attempts = static_cast<int>(std::min<int64_t>(attempts, 1 << 30));
      d.group = Unescaped(line);
      outbox.messages.back().pending.push_back(std::move(d));
    }
  }
  finish();
  outbox.DropDelivered();
  return outbox;
}

bool OutboxFile::Read(Outbox* outbox, std::string* error) const {
  *outbox = Outbox();
  Bytes content;
  if (const FileStatus read = files_->ReadWholeFile(path_, &content); !read) {
    if (read.missing()) return true;
    if (error) *error = read.reason();
    return false;
  }
  *outbox = ParseOutbox(TextOf(content));
  return true;
}

bool OutboxFile::Write(const Outbox& outbox, std::string* error) const {
  const FileStatus written = files_->RewriteFile(path_, OutboxText(outbox));
  if (!written && error) *error = written.reason();
  return written.ok();
}

}  // namespace xlpush
