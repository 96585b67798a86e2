/*
 * Every entry of the API table gets its own recording function with the same signature and calling
 * convention as the host's. Find hands out its address by exported name, and a call through that
 * address turns the arguments into texts and passes them to Record on the live fake. Record stores
 * the call first and then answers with the scripted reply, so calls without a reply are logged
 * too.
 */
#include "host/fake_host_library.h"

#include <cstring>
#include <string>
#include <type_traits>

#include "host/api_functions.h"

namespace xlpush {
namespace {

FakeHostLibrary* g_live = nullptr;

std::string ArgText(const char* text) { return text ? std::string(text) : std::string("<null>"); }
std::string ArgText(int number) { return std::to_string(number); }

template <const char* kName, typename Result, typename... Params>
Result QX_STDCALL Recorder(Params... params) {
  // The ArgText overload is chosen per parameter; a function without parameters records an empty
  // list.
  FakeHostLibrary::Call call{kName, {ArgText(params)...}};
  const char* reply = g_live ? g_live->Record(std::move(call)) : nullptr;
  if constexpr (!std::is_void_v<Result>) return reply;
}

#define XL_FAKE_NAME(name, result, ...) constexpr char kName##name[] = "Api_" #name;
XL_HOST_API_FUNCTIONS(XL_FAKE_NAME)
#undef XL_FAKE_NAME

struct Entry {
  const char* name;
  void* address;
};

// GetVer has no parameters, so __VA_OPT__ drops the comma that would otherwise end its template
// argument list.
#define XL_FAKE_ENTRY(name, result, ...) \
  {kName##name, reinterpret_cast<void*>(&Recorder<kName##name, result __VA_OPT__(, ) __VA_ARGS__>)},
const Entry kEntries[] = {XL_HOST_API_FUNCTIONS(XL_FAKE_ENTRY)};
#undef XL_FAKE_ENTRY

}  // namespace

FakeHostLibrary::FakeHostLibrary() { g_live = this; }

FakeHostLibrary::~FakeHostLibrary() {
  // Clears the pointer only if it is still this fake's, so a newer one stays live.
  if (g_live == this) g_live = nullptr;
}

void* FakeHostLibrary::Find(const char* exported_name) {
  if (exported_name == nullptr || removed_[exported_name]) return nullptr;
  for (const Entry& e : kEntries) {
    if (std::strcmp(e.name, exported_name) == 0) return e.address;
  }
  return nullptr;
}

const char* FakeHostLibrary::Record(Call call) {
  const std::string fn = call.fn;
  calls_.push_back(std::move(call));
  // Map nodes do not move, so buffers of other functions stay valid when this one is added.
  std::string& buffer = handed_out_[fn];
  const auto it = replies_.find(fn);
  if (it == replies_.end() || !it->second) return nullptr;
  buffer = *it->second;
  return buffer.c_str();
}

}  // namespace xlpush
