// Fuzz target of the charset sniffing of HTML answers: the charset pattern over arbitrary
// subjects, and the recoding the declared name then leads to.
#include "formats/regex_object.h"
#include "fuzz/fuzz_targets.h"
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

}  // namespace xlpush::fuzz
