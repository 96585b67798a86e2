// xltool unescape < FILE: the text after the script-style unescaping of responses.
#include "tools/xltool_commands.h"
#include "web/encodings.h"

namespace xlpush::tools {

int Xltool_unescape(int argc, char** /*argv*/) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: xltool unescape < FILE\n");
    return 2;
  }
  WriteStdout(UnescapeText(ReadStdin()));
  return 0;
}

}  // namespace xlpush::tools
