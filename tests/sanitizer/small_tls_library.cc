// A library with a thread-local block of 8 bytes, loaded at run time by
// leak_check_with_dynamic_tls.cc: each thread that touches it gets a dynamic TLS block from malloc.
#include <cstdint>

namespace {
thread_local char block[8];
}  // namespace

extern "C" __attribute__((visibility("default"))) std::uintptr_t TouchBlock() {
  block[0] = 1;
  return reinterpret_cast<std::uintptr_t>(block);
}
