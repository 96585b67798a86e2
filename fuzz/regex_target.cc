// Fuzz targets of the regular expressions: the charset sniffing of HTML answers (the charset
// pattern over arbitrary subjects, and the recoding the declared name then leads to), and the
// engine itself with arbitrary patterns.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "formats/regex_object.h"
#include "fuzz/fuzz_targets.h"
#include "platform/regex_engine.h"
#include "web/encodings.h"

namespace xlpush::fuzz {

// Flags byte: 1 case sensitive, 2 multiline, 4 global.
void CharsetRegexTarget(std::string_view data) {
  FuzzInput in(data);
  const unsigned flags = in.Byte();
  const std::string_view subject = in.Rest();
  RegexObject regex;
  if (!regex.Match("<meta.+?charset=[^\\w]?([-\\w]+)", subject, (flags & 1) != 0, (flags & 2) != 0,
                   (flags & 4) != 0)) {
    return;
  }
  for (int k = 1; k <= regex.MatchCount() + 1; ++k) {
    int position = -1;
    (void)regex.MatchText(k, &position);
    (void)regex.SubmatchText(k, 1, &position);
    (void)regex.SubmatchText(k, 2, &position);
  }
  (void)regex.ReplaceMatches("[$1|$&|$`|$'|$$|$2|$10]");
  const Text name = regex.SubmatchText(1, 1);
  if (!name.empty()) (void)TranscodeBytes(subject, name, "GBK");
}

// Flags byte as above; then the pattern and the subject as parts, read as UTF-16 units (pairs
// of bytes, low byte first) so that every unit, surrogates included, can occur. Every match must
// lie in the subject, after the one before, with its groups inside the subject.
void RegexPatternTarget(std::string_view data) {
  FuzzInput in(data);
  const unsigned flags = in.Byte();
  auto units = [](std::string_view bytes) {
    std::u16string out;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    return out;
  };
  const std::u16string pattern = units(in.Next());
  const std::u16string subject = units(in.Next());
  const regex::Options options{
      .ignoreCase = (flags & 1) != 0, .multiline = (flags & 2) != 0, .global = (flags & 4) != 0};
  regex::SearchResult result;
  if (!regex::Search(pattern, subject, options, &result)) return;
  size_t last_end = 0;
  bool first = true;
  for (const regex::Match& m : result.matches) {
    const bool ordered = m.whole.begin <= m.whole.end && m.whole.end <= subject.size() &&
                         (first || m.whole.begin >= last_end);
    bool groups_ok = m.groups.size() == result.groupCount;
    for (const regex::Span& g : m.groups) {
      groups_ok = groups_ok && (!g.matched || (g.begin <= g.end && g.end <= subject.size()));
    }
    if (!ordered || !groups_ok) {
      std::fprintf(stderr, "match [%zu, %zu) out of place or with a group outside the subject\n",
                   m.whole.begin, m.whole.end);
      std::abort();
    }
    last_end = m.whole.end;
    first = false;
  }
}

}  // namespace xlpush::fuzz
