// The hash both value trees use for member names, and a count of the work spent telling names
// apart.
//
// The hash reads the whole name, eight bytes at a time, so names that differ anywhere (fixed-width
// ids between a fixed prefix and suffix, timestamps) spread over the table like random ones. It is
// no keyed hash: text built to collide on purpose still costs a probe chain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace xlpush {

inline uint32_t MemberNameHash(std::u16string_view name) {
  constexpr uint64_t kMul = 0x9E3779B97F4A7C15ULL;
  const char* p = reinterpret_cast<const char*>(name.data());
  size_t bytes = name.size() * sizeof(char16_t);
  uint64_t h = 0xC2B2AE3D27D4EB4FULL ^ (bytes * kMul);
  for (; bytes >= 8; p += 8, bytes -= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * kMul;
    h ^= h >> 32;
  }
  if (bytes != 0) {
    uint64_t w = 0;
    std::memcpy(&w, p, bytes);
    h = (h ^ w) * kMul;
  }
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ULL;
  h ^= h >> 32;
  return static_cast<uint32_t>(h);
}

// Work beyond the first look, summed over the process: table slots passed over on the way to a
// name (or to an empty slot) and names compared in full whose hashes matched but whose units did
// not. Every lookup and duplicate check adds its share, so a caller can bound the total for a set
// of names. Small objects searched by a plain scan add nothing: their work is bounded by their
// size. (No thread-local storage: the plug-in is a library loaded and unloaded by its host.)
struct MemberNameWork {
  uint64_t passed_over = 0;
  uint64_t false_matches = 0;
  uint64_t total() const { return passed_over + false_matches; }
};
MemberNameWork MemberNameWorkSoFar();

namespace member_names_internal {
void Count(uint64_t passed_over, uint64_t false_matches);
}

// Adds the work of one lookup; nothing to do when there was none (the usual case).
inline void CountMemberNameWork(uint64_t passed_over, uint64_t false_matches) {
  if ((passed_over | false_matches) != 0) member_names_internal::Count(passed_over, false_matches);
}

}  // namespace xlpush
