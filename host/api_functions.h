// The 27 functions of the host's API library, with the types through which the plug-in calls
// them. Texts are NUL-terminated GBK strings, numbers 32-bit ints, everything stdcall. The
// envelope functions return a JSON text that stays the host's: callers copy it at once.
//
// XL_HOST_API_FUNCTIONS(X) expands X(Name, Result, ParameterTypes...) once per function, in the
// order of HostApi's operation table. The exported name is "Api_" followed by Name.
#pragma once

#include "host/qx_export.h"

#define XL_HOST_API_FUNCTIONS(X)                                                                  \
  X(OutPutLog, void, const char*, int, int)                                                       \
  X(GetVer, const char*)                                                                          \
  X(Reload, void, const char*)                                                                    \
  X(SendTextMsg, const char*, const char*, const char*, const char*)                              \
  X(GetSelfInfo, const char*, const char*)                                                        \
  X(GetObjInfo, const char*, const char*, const char*)                                            \
  X(GetFriendList, const char*, const char*, const char*)                                         \
  X(GetGroupList, const char*, const char*, const char*)                                          \
  X(GetAppList, const char*, const char*, const char*)                                            \
  X(SendChatRecord, const char*, const char*, const char*, const char*, const char*)              \
  X(GetWeChatList, const char*)                                                                   \
  X(SendImage, const char*, const char*, const char*, const char*)                                \
  X(SendFile, const char*, const char*, const char*, const char*)                                 \
  X(SendShareUrl, const char*, const char*, const char*, const char*, const char*, const char*,   \
    const char*, const char*)                                                                     \
  X(SendSmallApp, const char*, const char*, const char*, const char*, const char*, const char*,   \
    const char*, const char*)                                                                     \
  X(SendMusicShare, const char*, const char*, const char*, const char*, const char*, const char*, \
    const char*, const char*, const char*)                                                        \
  X(SendXml, const char*, const char*, const char*, const char*)                                  \
  X(ConfirmReceipt, const char*, const char*, const char*, const char*)                           \
  X(AgreeFriend, const char*, const char*, const char*, const char*, const char*)                 \
  X(AddFriendByV3, const char*, const char*, const char*, const char*, const char*, int)          \
  X(AddFriendByWxid, const char*, const char*, const char*, const char*, const char*)             \
  X(GetStrangerInfo, const char*, const char*, const char*)                                       \
  X(InviteGroup, const char*, const char*, const char*, const char*, int)                         \
  X(DelFriend, const char*, const char*, const char*)                                             \
  X(SetObjRemark, const char*, const char*, const char*, const char*)                             \
  X(SetGroupNick, const char*, const char*, const char*, const char*)                             \
  X(SendCard, const char*, const char*, const char*, const char*)

namespace xlpush::host_api {

// Pointer types Api_<Name>Fn, e.g. Api_SendTextMsgFn = const char* (*)(const char*, ...).
#define XL_HOST_API_POINTER_TYPE(name, result, ...) \
  using Api_##name##Fn = result(QX_STDCALL*)(__VA_ARGS__);
XL_HOST_API_FUNCTIONS(XL_HOST_API_POINTER_TYPE)
#undef XL_HOST_API_POINTER_TYPE

}  // namespace xlpush::host_api
