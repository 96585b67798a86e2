// Why a step of the push cycle failed, in the operator's language: the texts the status line, the
// log and the administrator's alert give. Every text is short Chinese (GBK), names the failing
// thing and says what to do about it. All texts live in failure_texts.cc, in one table.
//
// Texts quote what the services said (an errmsg, the host's msg, the system's reason) cut to a
// readable length; none of them ever holds a credential, since none is passed in.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/text.h"

namespace xlpush {

// WeChat's server API answered with errcode `code` and `errmsg` (as sent, ASCII in practice).
// Known codes get their own text (40164 quotes the IP that errmsg names); an unknown code is
// shown with its number and errmsg.
Text WeChatCodeText(int64_t code, std::string_view errmsg);

// The text for an answer of WeChat's server API that carried no token or no link: nothing came
// back, the answer is not JSON, or it names an errcode (then WeChatCodeText).
Text WeChatAnswerText(std::string_view answer);

// The forum request failed on the wire; `status` is the request's numbered message ("711 ...").
Text ForumUnreachableText(std::string_view status);
Text ForumNotBase64Text();
Text ForumNotJsonText();
Text ForumEmptyListText();
// The text for a newest-posts answer that gave no posts: nothing came back (then `status`, the
// request's numbered message, says why), not base64, not JSON after decoding, or no posts in it.
Text ForumAnswerText(std::string_view answer, std::string_view status);

// The answer for one post holds no text.
Text PostWithoutTextText(std::string_view id);

// The host answered a send with a code other than "200"; `msg` is its "msg" (may be empty).
Text SendRefusedText(std::string_view msg);
// The host's API library could not be found, so nothing can be sent.
Text HostLibraryMissingText();
// The host lists the accounts it has logged in, and the robot of the settings is not among them:
// nothing is sent until it is back.
Text RobotLoggedOutText();

// id.txt or the outbox could not be written; `reason` is the system's.
Text LedgerNotWritableText(std::string_view reason);
Text OutboxNotWritableText(std::string_view reason);

}  // namespace xlpush
