// leak_check_with_dynamic_tls LIBRARY: threads that touched a small thread-local block of a library
// loaded at run time are still running when the process exits, the situation in which the leak
// check's tracer of GCC 12's runtime died (see XL_SANITIZER_TEST_ENV in CMakeLists.txt). Under the
// tests' sanitizer options the process exits 0 after a leak check; prints how many of the blocks
// sit where the runtime misread them (16 bytes into a page), which is most of them.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  void* library = dlopen(argv[1], RTLD_NOW);
  if (!library) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  auto touch = reinterpret_cast<std::uintptr_t (*)()>(dlsym(library, "TouchBlock"));
  if (!touch) return 2;
  constexpr int kThreads = 32;
  std::atomic<int> touched{0}, misread{0};
  for (int i = 0; i < kThreads; ++i) {
    std::thread([&] {
      if (touch() % 4096 == 16) ++misread;
      ++touched;
      for (;;) pause();  // still running at exit
    }).detach();
  }
  while (touched < kThreads) std::this_thread::yield();
  std::printf("%d of %d blocks 16 bytes into a page\n", misread.load(), kThreads);
  return 0;
}
