/*
 * Parses and queries JSON through a separately configured copy of RapidJSON. The macros have to
 * come before the RapidJSON headers, which test them while being included. Impl keeps the
 * library's types out of the class's own header.
 */
#include "bench/peers_sse42.h"

#define RAPIDJSON_SSE42
// These three must agree: the headers open and close the namespace with the last two and refer to
// it by the first.
#define RAPIDJSON_NAMESPACE rapidjson_sse42
#define RAPIDJSON_NAMESPACE_BEGIN namespace rapidjson_sse42 {
#define RAPIDJSON_NAMESPACE_END }
#include <rapidjson/document.h>
#include <rapidjson/pointer.h>

#include <vector>

namespace xlpush::bench {

using Utf16 = rapidjson_sse42::UTF16<char16_t>;
using Document = rapidjson_sse42::GenericDocument<Utf16>;
using Value = rapidjson_sse42::GenericValue<Utf16>;

struct RapidSse42Document::Impl {
  Document doc;
};

RapidSse42Document::RapidSse42Document() : impl_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr can delete Impl only where its type is complete.
RapidSse42Document::~RapidSse42Document() = default;

bool RapidSse42Document::Parse(const std::string& utf8) {
  impl_->doc.Parse<rapidjson_sse42::kParseDefaultFlags, rapidjson_sse42::UTF8<>>(utf8.data(),
                                                                                 utf8.size());
  return !impl_->doc.HasParseError();
}

double RapidSse42Document::SumOfNumbers() const {
  double sum = 0;
  // An explicit stack replaces recursion, so deep nesting does not use up the call stack.
  std::vector<const Value*> work{&impl_->doc};
  while (!work.empty()) {
    const Value* v = work.back();
    work.pop_back();
    if (v->IsNumber()) {
      sum += v->GetDouble();
    } else if (v->IsArray()) {
      for (const Value& e : v->GetArray()) work.push_back(&e);
    } else if (v->IsObject()) {
      for (const auto& m : v->GetObject()) work.push_back(&m.value);
    }
  }
  return sum;
}

// The result points into the document, so it is valid only until the next Parse or destruction. On
// null, *length is left unset.
const char16_t* RapidSse42Document::StringAt(const char16_t* pointer, size_t* length) const {
  const rapidjson_sse42::GenericPointer<Value> p(pointer);
  const Value* v = p.Get(impl_->doc);
  if (v == nullptr || !v->IsString()) return nullptr;
  *length = v->GetStringLength();
  return v->GetString();
}

}  // namespace xlpush::bench
