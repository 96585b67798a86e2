#include "platform/profile_text.h"

#include "platform/gbk.h"
#include "platform/profile_file.h"

namespace xlpush::profile {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Name comparison ignoring ASCII case. A GBK lead byte and its trail byte are compared exactly:
// trail bytes lie in 0x40..0xFE and would otherwise be folded like letters.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto c = static_cast<unsigned char>(a[i]);
    if (c >= 0x81 && c <= 0xFE && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// One line of the file: its content and its line end ("\r\n", "\n" or "" for the last line).
struct Line {
  std::string_view body;
  std::string_view end;
};

std::vector<Line> SplitLines(std::string_view content) {
  std::vector<Line> lines;
  while (!content.empty()) {
    const size_t nl = content.find('\n');
    if (nl == std::string_view::npos) {
      lines.push_back({content, {}});
      break;
    }
    size_t body = nl;
    if (body > 0 && content[body - 1] == '\r') --body;
    lines.push_back({content.substr(0, body), content.substr(body, nl + 1 - body)});
    content.remove_prefix(nl + 1);
  }
  return lines;
}

// Section name of a "[name]" line, or false when the line is no section header.
bool SectionName(std::string_view body, std::string_view* name) {
  const std::string_view t = Trim(body);
  if (t.empty() || t.front() != '[') return false;
  std::string_view inner = t.substr(1);
  if (const size_t close = inner.find(']'); close != std::string_view::npos) {
    inner = inner.substr(0, close);
  }
  *name = Trim(inner);
  return true;
}

bool IsComment(std::string_view body) {
  const std::string_view t = Trim(body);
  return !t.empty() && t.front() == ';';
}

// Key name and raw value of a "key=value" line, or false for other lines (blank, comment).
bool KeyLine(std::string_view body, std::string_view* key, std::string_view* value) {
  const std::string_view t = Trim(body);
  if (t.empty() || t.front() == ';') return false;
  const size_t eq = t.find('=');
  if (eq == std::string_view::npos) return false;
  *key = Trim(t.substr(0, eq));
  *value = Trim(t.substr(eq + 1));
  return true;
}

// Finds the section: the index of its header line and one past its last line. False if missing.
bool FindSection(const std::vector<Line>& lines, std::string_view section, size_t* header,
                 size_t* end) {
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view name;
    if (!SectionName(lines[i].body, &name) || !SameName(name, section)) continue;
    size_t j = i + 1;
    while (j < lines.size() && !SectionName(lines[j].body, &name)) ++j;
    *header = i;
    *end = j;
    return true;
  }
  return false;
}

constexpr size_t kNone = static_cast<size_t>(-1);

// The index of the key's line in the section, or kNone.
size_t FindKey(const std::vector<Line>& lines, std::string_view section, std::string_view key,
               size_t* sectionEnd = nullptr) {
  size_t header = 0, end = 0;
  if (!FindSection(lines, Trim(section), &header, &end)) return kNone;
  if (sectionEnd) *sectionEnd = end;
  for (size_t i = header + 1; i < end; ++i) {
    std::string_view name, value;
    if (KeyLine(lines[i].body, &name, &value) && SameName(name, Trim(key))) return i;
  }
  return kNone;
}

// The range [first, last) of continuation lines after line `at`, up to `end`.
void ContinuationLines(const std::vector<Line>& lines, size_t at, size_t end, size_t* first,
                       size_t* last) {
  *first = *last = at + 1;
  for (size_t i = at + 1; i < end; ++i) {
    std::string_view name, value;
    if (IsComment(lines[i].body) || KeyLine(lines[i].body, &name, &value)) break;
    if (!Trim(lines[i].body).empty()) *last = i + 1;
  }
}

// Whether the bytes are well-made UTF-8 with at least one sequence beyond ASCII.
bool WellMadeUtf8(std::string_view s) {
  bool wide = false;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t n = 0;
    unsigned min = 0;
    unsigned cp = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1, min = 0x80, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2, min = 0x800, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3, min = 0x10000, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      const auto t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    wide = true;
    i += n + 1;
  }
  return wide;
}

}  // namespace

bool IsUtf8Content(std::string_view bytes) {
  return bytes.starts_with(kUtf8Bom) || WellMadeUtf8(bytes);
}

std::string ContentAsGbk(std::string_view bytes) {
  if (!IsUtf8Content(bytes)) return std::string(bytes);
  if (bytes.starts_with(kUtf8Bom)) bytes.remove_prefix(kUtf8Bom.size());
  return Utf8ToGbk(bytes);
}

Text ValueIn(std::string_view content, std::string_view section, std::string_view key) {
  const std::vector<Line> lines = SplitLines(content);
  const size_t at = FindKey(lines, section, key);
  if (at == kNone) return Text();
  std::string_view name, value;
  KeyLine(lines[at].body, &name, &value);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return Text(value.substr(0, kMaxValueBytes));
}

std::string WithValue(std::string_view content, std::string_view section, std::string_view key,
                      std::string_view value) {
  const std::vector<Line> lines = SplitLines(content);
  const std::string_view section_name = Trim(section);
  const std::string_view key_name = Trim(key);
  const std::string new_line = std::string(key_name) + "=" + std::string(value);

  std::string out;
  out.reserve(content.size() + new_line.size() + section_name.size() + 8);
  auto append_line = [&out](const Line& line) {
    out.append(line.body);
    out.append(line.end);
  };
  // A line the writer puts after the last line of the file needs that line to be ended.
  auto end_previous = [&out] {
    if (!out.empty() && out.back() != '\n') out.append(kCrLf);
  };

  size_t header = 0, end = 0;
  if (!FindSection(lines, section_name, &header, &end)) {
    for (const Line& line : lines) append_line(line);
    end_previous();
    out.append("[").append(section_name).append("]").append(kCrLf);
    out.append(new_line).append(kCrLf);
    return out;
  }
  size_t found = kNone;
  for (size_t i = header + 1; i < end && found == kNone; ++i) {
    std::string_view name, old_value;
    if (KeyLine(lines[i].body, &name, &old_value) && SameName(name, key_name)) found = i;
  }
  // A new key goes after the section's last non-blank line, before any blank lines that
  // separate it from the next section.
  size_t insert_after = kNone;
  if (found == kNone) {
    insert_after = end - 1;
    while (insert_after > header && Trim(lines[insert_after].body).empty()) --insert_after;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i == found) {
      out.append(new_line);
      out.append(lines[i].end.empty() ? kCrLf : lines[i].end);
      continue;
    }
    append_line(lines[i]);
    if (i == insert_after) {
      end_previous();
      out.append(new_line).append(kCrLf);
    }
  }
  return out;
}

std::vector<std::string> LinesAfterKey(std::string_view content, std::string_view section,
                                       std::string_view key) {
  const std::vector<Line> lines = SplitLines(content);
  size_t end = 0;
  const size_t at = FindKey(lines, section, key, &end);
  if (at == kNone) return {};
  size_t first = 0, last = 0;
  ContinuationLines(lines, at, end, &first, &last);
  std::vector<std::string> out;
  for (size_t i = first; i < last; ++i) out.emplace_back(lines[i].body);
  return out;
}

std::string WithoutLinesAfterKey(std::string_view content, std::string_view section,
                                 std::string_view key) {
  const std::vector<Line> lines = SplitLines(content);
  size_t end = 0;
  const size_t at = FindKey(lines, section, key, &end);
  if (at == kNone) return std::string(content);
  size_t first = 0, last = 0;
  ContinuationLines(lines, at, end, &first, &last);
  std::string out;
  out.reserve(content.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i >= first && i < last) continue;
    out.append(lines[i].body).append(lines[i].end);
  }
  return out;
}

}  // namespace xlpush::profile
