// xltool transcode FROM TO [--skip N] < FILE: bytes recoded from one charset to another (an empty
// name takes the default: UTF-8 from, GBK to).
#include <cstdlib>
#include <cstring>

#include "platform/charset.h"
#include "tools/xltool_commands.h"
#include "web/encodings.h"

namespace xlpush::tools {

int Xltool_transcode(int argc, char** argv) {
  int skip = 0;
  if (argc == 5 && std::strcmp(argv[3], "--skip") == 0) {
    skip = std::atoi(argv[4]);
  } else if (argc != 3) {
    std::fprintf(stderr, "usage: xltool transcode FROM TO [--skip N] < FILE\n");
    return 2;
  }
  for (const char* name : {argv[1], argv[2]}) {
    if (*name && !charset::IsKnownCharset(name)) {
      std::fprintf(stderr, "xltool transcode: unknown charset %s\n", name);
      return 1;
    }
  }
  WriteStdout(TranscodeBytes(ReadStdin(), argv[1], argv[2], skip));
  return 0;
}

}  // namespace xlpush::tools
