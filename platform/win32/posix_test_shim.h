// Forced into the test programs of the Windows build only: the few POSIX calls the portable tests
// use for their scratch directories and environment (mkdtemp, setenv, unsetenv, getuid, geteuid),
// which mingw's runtime lacks. It stays clear of windows.h, whose A/W macros (CreateDirectory,
// WriteProfileString, ...) would rename the plug-in's own functions in the tests.
// getuid()/geteuid() answer 0 because POSIX permission bits do not restrict anyone on Windows:
// tests that rely on them skip themselves, as they do for root.
#pragma once

#ifdef __cplusplus
#include <cstdlib>
#include <cstring>
#include <string>
#else
#include <stdlib.h>
#include <string.h>
#endif
#include <direct.h>
#include <errno.h>
#include <io.h>
#include <process.h>
#include <time.h>

// Templates such as "/tmp/xlXXXXXX" name a directory on the current drive (under Wine the Unix
// /tmp itself).
static inline char* mkdtemp(char* tmpl) {
  size_t len = strlen(tmpl);
  if (len < 6 || strcmp(tmpl + len - 6, "XXXXXX") != 0) return nullptr;
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned v = static_cast<unsigned>(time(nullptr)) * 7919u +
                 static_cast<unsigned>(_getpid()) * 31u + counter++;
    for (size_t i = len - 6; i < len; ++i) {
      tmpl[i] = kChars[v % 36];
      v = v / 36 + 2654435761u * static_cast<unsigned>(i);
    }
    if (_mkdir(tmpl) == 0) return tmpl;
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

static inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && getenv(name) != nullptr) return 0;
  return _putenv_s(name, value) == 0 ? 0 : -1;
}

static inline int unsetenv(const char* name) { return _putenv_s(name, "") == 0 ? 0 : -1; }

static inline int getuid() { return 0; }
static inline int geteuid() { return 0; }
