/*
 * Runs a search over a GBK subject by converting pattern and subject to UTF-16 for the engine,
 * then maps the engine's unit positions back to byte offsets, so that results are cut from the
 * original bytes and not converted back. Match builds one Search record, fills it completely and
 * then publishes it as shared const data; the reading methods work from that record alone. A
 * refused pattern leaves a record that still holds pattern and subject, and its accepted flag
 * keeps the readers away from the result.
 */
#include "formats/regex_object.h"

#include <string>
#include <vector>

#include "base/text_utils.h"
#include "platform/charset.h"
#include "platform/regex_engine.h"

namespace xlpush {

// Spans in result count UTF-16 units, so they index offsets, not subject.
struct RegexObject::Search {
  Text pattern;
  regex::Options options;
  bool accepted = false;
  Text subject;
  // offsets[k]: byte offset in `subject` of UTF-16 unit k; offsets[units] = subject size.
  std::vector<size_t> offsets;
  regex::SearchResult result;

  // A span's end may equal the unit count, which the closing entry of offsets covers. For the GBK
  // bytes of 中ab offsets is 0, 2, 3, 4, so the span 1 to 3 gives the two bytes from 2 on.
  Text Bytes(const regex::Span& span) const {
    return subject.substr(offsets[span.begin], offsets[span.end] - offsets[span.begin]);
  }
  // Null stands for a refused search as well as for an index outside the matches, so callers need
  // not look at accepted themselves.
  const regex::Match* MatchAt(int matchIndex) const {
    if (!accepted || matchIndex < 1 || static_cast<size_t>(matchIndex) > result.matches.size()) {
      return nullptr;
    }
    return &result.matches[static_cast<size_t>(matchIndex) - 1];
  }
};

namespace {

// The byte offset of every UTF-16 unit of GbkToUtf16(gbk): one unit per character, a character
// being a lead byte 0x81-0xFE with a trail byte 0x40-0xFE (not 0x7F), or any other single byte.
std::vector<size_t> UnitOffsets(std::string_view gbk, const std::u16string& units) {
  std::vector<size_t> offsets;
  offsets.reserve(units.size() + 1);
  size_t i = 0;
  while (i < gbk.size()) {
    offsets.push_back(i);
    const auto b = static_cast<unsigned char>(gbk[i]);
    // A lead byte at the very end gets trail 0, which fails the range test below, and so counts as
    // a single byte.
    const auto t = i + 1 < gbk.size() ? static_cast<unsigned char>(gbk[i + 1]) : 0;
    i += b >= 0x81 && b <= 0xFE && t >= 0x40 && t <= 0xFE && t != 0x7F ? 2 : 1;
  }
  offsets.push_back(gbk.size());
  // Bytes relies on one entry per unit plus the end; with fewer, a span could index past the
  // vector.
  if (offsets.size() != units.size() + 1) {
    // A converter with other character boundaries: measure each unit's GBK form instead.
    offsets.assign(1, 0);
    for (char16_t u : units) {
      offsets.push_back(offsets.back() + charset::Utf16ToGbk(std::u16string_view(&u, 1)).size());
    }
    // Pins the end to the real size, so that a match reaching the end of the subject also gets its
    // last bytes if the measured widths add up differently.
    offsets.back() = gbk.size();
  }
  return offsets;
}

}  // namespace

bool RegexObject::Match(std::string_view pattern, std::string_view subject, bool caseSensitive,
                        bool multiline, bool global, bool quoteMarker) {
  // Lets go of the former record without changing it; copies of this object that hold it keep
  // their results.
  search_.reset();
  auto search = std::make_shared<Search>();
  search->options = {.ignoreCase = !caseSensitive, .multiline = multiline, .global = global};
  search->pattern = Text(text_internal::UpToZero(pattern));
  if (quoteMarker) {
    // The marker is spelled in GBK bytes because the pattern is not converted yet. Replacing it
    // here also makes GetPattern return the replaced form.
    search->pattern = ReplaceText(search->pattern, "#\xd2\xfd\xba\xc5", "\"", 1, -1, true);
  }
  search->subject = Text(text_internal::UpToZero(subject));
  const std::u16string units = charset::GbkToUtf16(search->subject);
  search->offsets = UnitOffsets(search->subject, units);
  search->accepted =
      regex::Search(charset::GbkToUtf16(search->pattern), units, search->options, &search->result);
  // Stored even when the engine refused the pattern, since GetPattern reports it in that case too.
  search_ = std::move(search);
  return search_->accepted;
}

void RegexObject::Reserved(int /*value*/) {}

Text RegexObject::GetPattern() const { return search_ ? search_->pattern : Text(); }

Text RegexObject::ReplaceMatches(std::string_view replacement) const {
  if (!search_ || !search_->accepted) return Text();
  const Search& s = *search_;
  replacement = text_internal::UpToZero(replacement);
  const size_t groups = s.result.groupCount;
  Text out;
  size_t copied = 0;  // bytes of the subject already written
  for (const regex::Match& m : s.result.matches) {
    const size_t begin = s.offsets[m.whole.begin];
    const size_t end = s.offsets[m.whole.end];
    // Relies on matches in ascending order without overlap; otherwise begin - copied would wrap.
    // For an empty match begin equals end, so the replacement is inserted and no subject byte is
    // dropped.
    out.append(s.subject, copied, begin - copied);
    // "$" is never part of a double-byte character, so the byte after it starts a character.
    for (size_t i = 0; i < replacement.size(); ++i) {
      const char c = replacement[i];
      const char n = i + 1 < replacement.size() ? replacement[i + 1] : '\0';
      if (c != '$' || n == '\0') {
        out += c;
      } else if (n == '$') {
        out += '$';
        ++i;
      } else if (n == '&') {
        out += s.Bytes(m.whole);
        ++i;
      } else if (n == '`') {
        out.append(s.subject, 0, begin);
        ++i;
      } else if (n == '\'') {
        out.append(s.subject, end);
        ++i;
      } else if (n >= '0' && n <= '9') {
        const char n2 = i + 2 < replacement.size() ? replacement[i + 2] : '\0';
        size_t g = static_cast<size_t>(n - '0');
        size_t used = 1;
        // Two digits count as one number only if that group exists: with 2 groups $10 is group 1
        // followed by a plain 0, with 10 groups it is group 10. $01 names group 1.
        if (n2 >= '0' && n2 <= '9' && g * 10 + static_cast<size_t>(n2 - '0') >= 1 &&
            g * 10 + static_cast<size_t>(n2 - '0') <= groups) {
          g = g * 10 + static_cast<size_t>(n2 - '0');
          used = 2;
        }
        if (g >= 1 && g <= groups) {
          // A group that took no part adds nothing, but its reference is still consumed.
          if (m.groups[g - 1].matched) out += s.Bytes(m.groups[g - 1]);
          i += used;
        } else {
          // Only the "$" is written; i stays on it, so the digits follow as ordinary characters
          // and $3 remains $3 when there are two groups.
          out += c;
        }
      } else {
        out += c;
      }
    }
    copied = end;
  }
  // The tail after the last match, or the whole subject when nothing matched and copied is still
  // 0.
  out.append(s.subject, copied);
  return out;
}

int RegexObject::MatchCount() const {
  return search_ && search_->accepted ? static_cast<int>(search_->result.matches.size()) : 0;
}

Text RegexObject::MatchText(int matchIndex, int* position) const {
  // Set before the checks, so that the early return leaves 0 and not the caller's old value.
  if (position) *position = 0;
  const regex::Match* m = search_ ? search_->MatchAt(matchIndex) : nullptr;
  if (!m) return Text();
  if (position) *position = static_cast<int>(search_->offsets[m->whole.begin]);
  return search_->Bytes(m->whole);
}

Text RegexObject::SubmatchText(int matchIndex, int groupIndex, int* position) const {
  if (position) *position = 0;
  const regex::Match* m = search_ ? search_->MatchAt(matchIndex) : nullptr;
  if (!m || groupIndex < 1 || static_cast<size_t>(groupIndex) > m->groups.size()) return Text();
  const regex::Span& g = m->groups[static_cast<size_t>(groupIndex) - 1];
  if (!g.matched) return Text();
  if (position) *position = static_cast<int>(search_->offsets[g.begin]);
  return search_->Bytes(g);
}

int RegexObject::SubmatchCount() const {
  if (!search_ || !search_->accepted || search_->result.matches.empty()) return 0;
  return static_cast<int>(search_->result.groupCount);
}

}  // namespace xlpush
