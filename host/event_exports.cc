// The host's chat and account events. Each export copies its two texts (a null pointer gives the
// empty text), decodes the payload into its record, drops the record and answers 1, at once. An
// account event tells the listener (a login of the robot ends its wait); a received message
// that is the administrator's command is queued for the commands' thread (host/plugin_commands.h),
// never waited for. Nothing else happens on any event; the first argument is never read.
#include <cstdint>

#include "base/text.h"
#include "host/fault_containment.h"
#include "host/host_events.h"
#include "host/plugin_listener.h"
#include "host/qx_export.h"

namespace {

constexpr int32_t kEventAnswer = 1;

template <typename Decode>
int32_t HandleEvent(const char* first, const char* payload, Decode decode) {
  return xlpush::ContainFaults(kEventAnswer, [&] {
    const xlpush::Text first_copy = xlpush::TextOf(first);
    const xlpush::Text payload_copy = xlpush::TextOf(payload);
    (void)first_copy;
    decode(payload_copy);  // the record is released when the decoder's result is discarded
    return kEventAnswer;
  });
}

}  // namespace

QX_EXPORT int32_t QX_STDCALL Qx_EventGroupMsg(const char* first, const char* payload) {
  return HandleEvent(first, payload, [](const xlpush::Text& text) {
    xlpush::OnMessageEvent(xlpush::DecodeMsgEvent(text));
  });
}

QX_EXPORT int32_t QX_STDCALL Qx_EventSendMsg(const char* first, const char* payload) {
  return HandleEvent(first, payload, xlpush::DecodeMsgEvent);
}

QX_EXPORT int32_t QX_STDCALL Qx_EventQrcPay(const char* first, const char* payload) {
  return HandleEvent(first, payload, xlpush::DecodeMsgEvent);
}

QX_EXPORT int32_t QX_STDCALL Qx_EventFriendReq(const char* first, const char* payload) {
  return HandleEvent(first, payload, xlpush::DecodeFriendReqEvent);
}

QX_EXPORT int32_t QX_STDCALL Qx_EventWeChat(const char* first, const char* payload) {
  return HandleEvent(first, payload, [](const xlpush::Text& text) {
    xlpush::OnAccountEvent(xlpush::DecodeWeChatEvent(text));
  });
}

QX_EXPORT int32_t QX_STDCALL Qx_EventTransfer(const char* first, const char* payload) {
  return HandleEvent(first, payload, xlpush::DecodeTransferEvent);
}

QX_EXPORT int32_t QX_STDCALL Qx_EventRecall(const char* first, const char* payload) {
  return HandleEvent(first, payload, xlpush::DecodeRecallEvent);
}

// The payload of a group request is not read.
QX_EXPORT int32_t QX_STDCALL Qx_EventGroupReq(const char* /*first*/, const char* /*payload*/) {
  return kEventAnswer;
}
