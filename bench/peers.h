// The peer libraries as the benchmarks use them: RapidJSON documents holding UTF-16, as our
// documents do, read from and written to UTF-8.
#pragma once

#include <rapidjson/document.h>
#include <rapidjson/pointer.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>
#include <vector>

namespace xlpush::bench {

using RapidUtf16 = rapidjson::UTF16<char16_t>;
using RapidDocument = rapidjson::GenericDocument<RapidUtf16>;
using RapidPointer = rapidjson::GenericPointer<rapidjson::GenericValue<RapidUtf16>>;

// Parses UTF-8 text into a UTF-16 document; false when it is no JSON.
inline bool RapidParse(const std::string& utf8, RapidDocument* doc) {
  doc->Parse<rapidjson::kParseDefaultFlags, rapidjson::UTF8<>>(utf8.data(), utf8.size());
  return !doc->HasParseError();
}

// The sum of every number in the document (each read once).
inline double RapidSumOfNumbers(const RapidDocument& doc) {
  double sum = 0;
  std::vector<const RapidDocument::ValueType*> work{&doc};
  while (!work.empty()) {
    const auto* v = work.back();
    work.pop_back();
    if (v->IsNumber()) {
      sum += v->GetDouble();
    } else if (v->IsArray()) {
      for (const auto& e : v->GetArray()) work.push_back(&e);
    } else if (v->IsObject()) {
      for (const auto& m : v->GetObject()) work.push_back(&m.value);
    }
  }
  return sum;
}

// Writes a UTF-16 document as compact UTF-8 text.
inline std::string RapidWrite(const RapidDocument& doc) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer, RapidUtf16, rapidjson::UTF8<>> writer(buffer);
  doc.Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace xlpush::bench
