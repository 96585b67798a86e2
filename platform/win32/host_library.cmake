# Finding the host's API library: QxWeChatApi.DLL beside the host's executable.
xl_add_library(xl_host_library SOURCES platform/win32/host_library_win32.cc)
