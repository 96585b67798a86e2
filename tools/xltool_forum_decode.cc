// xltool forum-decode < FILE: a forum service answer (base64 of a percent-encoded JSON text) as
// the JSON text the push cycle reads.
#include "tools/xltool_commands.h"
#include "web/encodings.h"

namespace xlpush::tools {

int Xltool_forum_decode(int argc, char** /*argv*/) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: xltool forum-decode < FILE\n");
    return 2;
  }
  std::string input = ReadStdin();
  while (!input.empty() && (input.back() == '\n' || input.back() == '\r')) input.pop_back();
  const Bytes decoded = Base64Decode(input);
  if (decoded.empty() && !input.empty()) {
    std::fprintf(stderr, "xltool forum-decode: the input is no base64\n");
    return 1;
  }
  WriteStdout(PercentDecode(TextOf(decoded)));
  WriteStdout("\n");
  return 0;
}

}  // namespace xlpush::tools
