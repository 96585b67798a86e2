// xltool regex PATTERN [--group N] < FILE: the matches of a pattern (default options: case
// ignored, multiline, global) in GBK input, one line per match: its byte offset and its text (or
// the text of group N).
#include <cstdlib>
#include <cstring>
#include <string>

#include "formats/regex_object.h"
#include "tools/xltool_commands.h"

namespace xlpush::tools {

int Xltool_regex(int argc, char** argv) {
  int group = 0;
  if (argc == 4 && std::strcmp(argv[2], "--group") == 0) {
    group = std::atoi(argv[3]);
  } else if (argc != 2) {
    std::fprintf(stderr, "usage: xltool regex PATTERN [--group N] < FILE\n");
    return 2;
  }
  RegexObject re;
  if (!re.Match(argv[1], ReadStdin())) {
    std::fprintf(stderr, "xltool regex: the pattern is refused\n");
    return 1;
  }
  for (int i = 1; i <= re.MatchCount(); ++i) {
    int position = 0;
    const Text text = group > 0 ? re.SubmatchText(i, group, &position) : re.MatchText(i, &position);
    WriteStdout(std::to_string(position) + "\t" + text + "\n");
  }
  return re.MatchCount() > 0 ? 0 : 1;
}

}  // namespace xlpush::tools
