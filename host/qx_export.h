// Calling convention and export marking of the functions that cross the host boundary: the
// plug-in's Qx_ exports and the host's Api_ functions. The host is a 32-bit Windows program that
// uses stdcall (the callee removes the arguments); elsewhere the platform's only convention is
// used.
#pragma once

#if defined(_WIN32) && defined(__i386__)
#define QX_STDCALL __stdcall
#else
#define QX_STDCALL
#endif

#if defined(_WIN32)
#define QX_EXPORT extern "C" __declspec(dllexport)
#else
#define QX_EXPORT extern "C" __attribute__((visibility("default")))
#endif
