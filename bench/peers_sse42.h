// RapidJSON built with its SSE4.2 scanning of blanks (RAPIDJSON_SSE42), the peer in its fastest
// configuration. It lives in a file of its own and a namespace of its own, so its inline functions
// never mix with those of the plain build in peers.h.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace xlpush::bench {

class RapidSse42Document {
 public:
  RapidSse42Document();
  ~RapidSse42Document();
  RapidSse42Document(const RapidSse42Document&) = delete;
  RapidSse42Document& operator=(const RapidSse42Document&) = delete;

  // Parses UTF-8 text into a UTF-16 document; false when it is no JSON.
  bool Parse(const std::string& utf8);
  // The sum of every number in the document (each read once).
  double SumOfNumbers() const;
  // The string at the JSON pointer, or null; *length gets its length.
  const char16_t* StringAt(const char16_t* pointer, size_t* length) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace xlpush::bench
