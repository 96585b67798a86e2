// xltool json: parses GBK JSON from standard input with JsonDocument::Parse and prints ToText of
// the root, or one getter's result with --get. Bytes in and out are GBK, unchanged.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "formats/json_document.h"
#include "tools/xltool_commands.h"

namespace xlpush::tools {
namespace {

// Parses JSON from standard input and prints either the whole document or the value at one path.
// Arguments are checked completely before any input is read, and a mistake there prints the usage
// text and gives exit code 2. A parse failure prints its code and position to standard output and
// gives 1. Otherwise a chain of cases picks the getter, whose result is turned into text, ended
// with a newline and written in one go.
int JsonUsage() {
  std::fprintf(stderr,
               "usage: xltool json [--pretty] [--no-escape] [--decode-unicode] "
               "[--containers-only] < FILE\n"
               "       xltool json --get PATH [--as text|literal|int|int64|real|bool|type|count] "
               "[--decode-unicode] [--containers-only] < FILE\n");
  return 2;
}

std::string RealText(double v) {
  char buf[64];
  // Seventeen significant digits are enough to read the same double back; 0.1 prints as
  // 0.10000000000000001.
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

}  // namespace

int Xltool_json(int argc, char** argv) {
  bool pretty = false, escape = true, get = false;
  JsonParseOptions options;
  std::string path, as = "text";
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--pretty") {
      pretty = true;
    } else if (a == "--no-escape") {
      escape = false;
    } else if (a == "--decode-unicode") {
      options.decodeUnicode = true;
    } else if (a == "--containers-only") {
      options.containersOnly = true;
    } else if (a == "--get" && i + 1 < argc) {
      // Reached only when a value follows, so a trailing --get falls through to the usage text.
      get = true;
      path = argv[++i];
    } else if (a == "--as" && i + 1 < argc) {
      as = argv[++i];
    } else {
      return JsonUsage();
    }
  }
  static constexpr std::string_view kKinds[] = {"text", "literal", "int",  "int64",
                                                "real", "bool",    "type", "count"};
  bool known = false;
  for (std::string_view k : kKinds) known = known || k == as;
  if (!known) return JsonUsage();

  const std::string input = ReadStdin();
  int code = 0, position = 0;
  // The options carry the addresses of these locals, which are printed when Parse returns false.
  options.errorCode = &code;
  options.position = &position;
  JsonDocument doc;
  if (!doc.Parse(input, options)) {
    std::printf("error %d at %d\n", code, position);
    return 1;
  }
  std::string out;
  if (!get) {
    out = doc.ToText({}, pretty, escape);
  } else if (as == "text") {
    out = doc.GetText(path);
  } else if (as == "literal") {
    out = doc.GetLiteral(path);
  } else if (as == "int") {
    out = std::to_string(doc.GetInt(path));
  } else if (as == "int64") {
    out = std::to_string(doc.GetInt64(path));
  } else if (as == "real") {
    out = RealText(doc.GetReal(path));
  } else if (as == "bool") {
    out = doc.GetBool(path) ? "true" : "false";
  } else if (as == "type") {
    out = std::to_string(doc.TypeOf(path));
  } else {
    // The check against kKinds leaves only "count" for this last branch, so a kind added there
    // needs its own case above.
    out = std::to_string(doc.Count(path));
  }
  out.push_back('\n');
  WriteStdout(out);
  return 0;
}

}  // namespace xlpush::tools
