// No piece of the AppSecret or the token survives, in whatever form an answer echoes it.
#include "push/secret_mask.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/gbk.h"

namespace xlpush {
namespace {

// 32 characters of lower-case hex digits, while the 47 of kToken mix both letter cases, digits,
// "-" and "_". The two cover different ground: the token also brings in the signs that base64url
// uses.
constexpr std::string_view kSecret = "3fb776406ef9167da74b25152e72dd30";  // 32 hex digits
constexpr std::string_view kToken = "86_AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-_abcdef";

// toupper is undefined for negative values other than EOF, so each char goes through unsigned char
// first.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string UnicodeEscaped(std::string_view s) {
  std::string out;
  char buf[8];
  for (const char c : s) {
    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(c));
    out += buf;
  }
  return out;
}

// "%%" prints one percent sign, so "3" becomes %33. Three characters and the NUL fill buf exactly.
std::string PercentEncoded(std::string_view s) {
  std::string out;
  char buf[4];
  for (const char c : s) {
    std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
    out += buf;
  }
  return out;
}

std::string Base64(std::string_view s) {
  static constexpr char k[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 3 <= s.size(); i += 3) {
    // Three bytes form one 24-bit number, read off in four 6-bit steps from the top: "3f9" is
    // 0x336639, split into 12, 54, 24, 57, which gives "M2Y5".
    const unsigned v = static_cast<unsigned char>(s[i]) << 16 |
                       static_cast<unsigned char>(s[i + 1]) << 8 |
                       static_cast<unsigned char>(s[i + 2]);
    for (int b = 18; b >= 0; b -= 6) out += k[(v >> b) & 63];
  }
  // One byte left over gives two characters and "==", two give three and "=". The 32-byte secret
  // leaves two, so its base64 ends in a single "=".
  if (i < s.size()) {
    unsigned v = static_cast<unsigned char>(s[i]) << 16;
    if (i + 1 < s.size()) v |= static_cast<unsigned char>(s[i + 1]) << 8;
    out += k[(v >> 18) & 63];
    out += k[(v >> 12) & 63];
    out += i + 1 < s.size() ? k[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

TEST(SecretMaskTest, NoPieceSurvivesAnyEchoForm) {
  const std::string secret(kSecret), token(kToken);
  struct Form {
    const char* name;
    std::string text;
  };
  // The pieces are 10 characters or longer in the secret and 9 or longer in the token, above the
  // limit of 6, so each must go although the whole never appears. The base64 forms put the secret
  // at all three offsets within a 3-byte group: "x" shifts it by one byte, "xy" by two.
  const Form forms[] = {
      {"verbatim", "errmsg: invalid appsecret " + secret + " rid: 1"},
      {"upper case", "errmsg: " + Upper(secret)},
      {"pieces 10/10/12",
       secret.substr(0, 10) + " " + secret.substr(10, 10) + "," + secret.substr(20)},
      {"unicode escapes", "{\"errmsg\":\"" + UnicodeEscaped(secret) + "\"}"},
      {"mixed escapes", UnicodeEscaped(secret.substr(0, 8)) + secret.substr(8, 8) +
                            PercentEncoded(secret.substr(16))},
      {"percent-encoded", "secret=" + PercentEncoded(secret)},
      {"base64", "echo " + Base64(secret)},
      {"base64 of a body", Base64("{\"appid\":\"wx1\",\"secret\":\"" + secret + "\"}")},
      {"base64 shifted", Base64("x" + secret) + " " + Base64("xy" + secret)},
      {"token", "access_token=" + token},
      {"token without its head", "token " + token.substr(4)},
      {"token in pieces", token.substr(0, 9) + "|" + token.substr(9, 9) + "|" + token.substr(18)},
      {"token upper case", Upper(token)},
  };
  for (const Form& f : forms) {
    const Text masked = RedactSecrets(f.text, {secret, token});
    EXPECT_FALSE(HoldsSecretPiece(masked, secret)) << f.name << ": " << masked;
    EXPECT_FALSE(HoldsSecretPiece(masked, token)) << f.name << ": " << masked;
    // Guards the checks above, which an empty result would pass too.
    EXPECT_NE(masked.find("******"), Text::npos) << f.name;
    // Every 6-character piece of the raw secret and token is gone from the output, plainly.
    for (const std::string& s : {secret, token}) {
      // A plain search that does not lean on HoldsSecretPiece, so a form missed by both functions
      // alike still shows here. The secret has 27 such windows, the token 42.
      for (size_t i = 0; i + 6 <= s.size(); ++i) {
        EXPECT_EQ(masked.find(s.substr(i, 6)), Text::npos) << f.name << " @" << i;
      }
    }
  }
}

TEST(SecretMaskTest, LeavesOtherTextAndChineseWhole) {
  const Text chinese = Gbk(u"AppSecret 不正确（40001）：请从小程序管理后台重新复制");
  EXPECT_EQ(RedactSecrets(chinese, {kSecret, kToken}), chinese);
  // The rid is made of hex digits like the secret, but shares no run of 6 with it.
  EXPECT_EQ(RedactSecrets("errcode 40001, rid: 6458a1b2-0c9f", {kSecret}),
            "errcode 40001, rid: 6458a1b2-0c9f");
  EXPECT_EQ(RedactSecrets("anything", {}), "anything");
  // An empty secret would match at every position if it were not ignored.
  EXPECT_EQ(RedactSecrets("anything", {""}), "anything");
  // A secret beside Chinese text goes, the characters around it stay whole.
  EXPECT_EQ(RedactSecrets(Gbk(u"密钥") + std::string(kSecret) + Gbk(u"错误"), {kSecret}),
            Gbk(u"密钥") + "******" + Gbk(u"错误"));
}

TEST(SecretMaskTest, ThePluginsOwnWordsStayWhole) {
  // "wrong-secret" ends in the six letters "secret", which match the end of AppSecret once case is
  // ignored. Without the exception for the plug-in's own words the label would lose them.
  EXPECT_EQ(RedactSecrets(Gbk(u"AppSecret 无效：wrong-secret"), {"wrong-secret"}),
            Gbk(u"AppSecret 无效：******"));
  // Even inside a secret the word stays; what surrounds it goes.
  EXPECT_EQ(RedactSecrets("access_token=x1234_access_token_5678y", {"x1234_access_token_5678y"}),
            "access_token=******access_token******");
}

TEST(SecretMaskTest, ShortSecretsAreMaskedWhole) {
  EXPECT_EQ(RedactSecrets("the key abc1 and ABC1", {"abc1"}), "the key ****** and ******");
  // Three of four characters are no match, since a secret this short is masked only whole.
  EXPECT_EQ(RedactSecrets("abc", {"abc1"}), "abc");
}

}  // namespace
}  // namespace xlpush
