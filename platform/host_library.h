// Finding the functions of the host's API library (QxWeChatApi). The host program has it loaded
// already on Windows; elsewhere a stand-in of the same name plays its part.
#pragma once

namespace xlpush {

class HostLibrary {
 public:
  virtual ~HostLibrary() = default;

  // The address of the library's function with that exported name (e.g. "Api_SendTextMsg"), to
  // be cast to the function's pointer type. nullptr when the library or the function is missing;
  // never fails otherwise.
  virtual void* Find(const char* exported_name) = 0;
};

// The host's API library of this process. It is loaded on the first Find: on Windows
// QxWeChatApi.DLL, on POSIX libQxWeChatApi.so, looked up in the directory of the process's
// executable first and then along the dynamic loader's normal search path. When it cannot be
// loaded, every Find answers nullptr (the load is not retried).
HostLibrary& SystemHostLibrary();

// Lets the system library go (at plug-in unload). A later Find loads it again.
void ReleaseSystemHostLibrary();

}  // namespace xlpush
