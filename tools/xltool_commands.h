// Each xltool command is a function `int Xltool_<name>(int argc, char** argv)`, where argv[0] is
// the command's own name. Helpers for reading standard input live here too.
#pragma once

#include <cstdio>
#include <string>

#define XLTOOL_COMMAND(name) int Xltool_##name(int argc, char** argv);
namespace xlpush::tools {
#include "xltool_command_list.inc"
}  // namespace xlpush::tools
#undef XLTOOL_COMMAND

namespace xlpush::tools {

// The whole of standard input as bytes.
inline std::string ReadStdin() {
  std::string data;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) data.append(buf, n);
  return data;
}

inline void WriteStdout(const std::string& bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

}  // namespace xlpush::tools
