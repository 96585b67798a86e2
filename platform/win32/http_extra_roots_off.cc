// The shipped DLL's side of the extra roots (see http_win32.h): it reads no development switch,
// so there are none, the stacks trust the system's roots alone, and neither the chain check nor
// the adapter's own handshake is linked in (a test of the built DLL looks for them).
#include "platform/win32/http_win32.h"

namespace xlpush::http::win32 {

bool ExtraRootsConfigured() { return false; }

bool ChainsToExtraRoot(const void*, std::string_view) { return false; }

const void* ProbeServerCertificate(const std::string&, unsigned, long) { return nullptr; }

}  // namespace xlpush::http::win32
