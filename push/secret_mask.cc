#include "push/secret_mask.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "web/encodings.h"

namespace xlpush {
namespace {

constexpr size_t kPiece = 6;
constexpr std::string_view kMask = "******";

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text as its ASCII characters: \uXXXX (below 0x80) and %XX escapes decoded, letters lower
// case, double-byte characters as a byte that matches nothing. `from[k]`/`to[k]` give the bytes
// of the text that character k of the view came from.
struct View {
  std::string chars;
  std::vector<size_t> from, to;
};

View MakeView(std::string_view text, bool decodeEscapes) {
  View v;
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    size_t width = 1;
    char ch = Lower(text[i]);
    if (byte >= 0x80) {
      width = i + 1 < text.size() ? 2 : 1;
      ch = '\0';
    } else if (decodeEscapes && text[i] == '\\' && i + 6 <= text.size() &&
               (text[i + 1] == 'u' || text[i + 1] == 'U')) {
      int value = 0;
      bool hex = true;
      for (size_t k = 2; k < 6 && hex; ++k) {
        const int h = HexValue(text[i + k]);
        hex = h >= 0;
        value = value * 16 + h;
      }
      if (hex && value < 0x80) {
        width = 6;
        ch = Lower(static_cast<char>(value));
      }
    } else if (decodeEscapes && text[i] == '%' && i + 3 <= text.size()) {
      const int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0 && hi < 8) {
        width = 3;
        ch = Lower(static_cast<char>(hi * 16 + lo));
      }
    }
    v.chars += ch;
    v.from.push_back(i);
    v.to.push_back(i + width);
    i += width;
  }
  return v;
}

// Every form of the secret that may stand in a text, as lower-case 6-character pieces.
std::unordered_set<std::string> PiecesOf(std::string_view secret) {
  std::vector<std::string> forms = {std::string(secret)};
  for (size_t shift = 0; shift < 3 && shift < secret.size(); ++shift) {
    // Inside a longer encoded text the secret starts at any of three byte alignments: from the
    // first byte that begins a group of three, its encoding is that of the rest on its own.
    // Whole groups of three bytes only: the last one or two bytes give characters that depend on
    // what follows them in a longer encoded text.
    const std::string_view rest = secret.substr(shift);
    std::string encoded = Base64Encode(rest.substr(0, rest.size() / 3 * 3));
    forms.push_back(encoded);
    for (char& c : encoded) {
      if (c == '+') c = '-';
      if (c == '/') c = '_';
    }
    forms.push_back(std::move(encoded));
  }
  std::unordered_set<std::string> pieces;
  for (std::string form : forms) {
    for (char& c : form) c = Lower(c);
    for (size_t i = 0; i + kPiece <= form.size(); ++i) pieces.insert(form.substr(i, kPiece));
  }
  return pieces;
}

// Marks in `masked` the bytes of every occurrence of a piece (or of a whole short secret).
void MarkIn(const View& v, const std::unordered_set<std::string>& pieces,
            std::string_view shortSecret, std::vector<bool>* masked) {
  const auto mark = [&](size_t first, size_t last) {  // view characters [first, last)
    for (size_t b = v.from[first]; b < v.to[last - 1]; ++b) (*masked)[b] = true;
  };
  const std::string_view chars = v.chars;
  if (!shortSecret.empty()) {
    std::string lower(shortSecret);
    for (char& c : lower) c = Lower(c);
    for (size_t at = chars.find(lower); at != std::string_view::npos;
         at = chars.find(lower, at + 1)) {
      mark(at, at + lower.size());
    }
    return;
  }
  for (size_t i = 0; i + kPiece <= chars.size(); ++i) {
    if (pieces.count(std::string(chars.substr(i, kPiece))) != 0) mark(i, i + kPiece);
  }
}

std::vector<bool> Marks(std::string_view text, std::initializer_list<std::string_view> secrets) {
  std::vector<bool> masked(text.size(), false);
  const View plain = MakeView(text, false), decoded = MakeView(text, true);
  for (const std::string_view secret : secrets) {
    if (secret.empty()) continue;
    const bool isShort = secret.size() < kPiece;
    const auto pieces = isShort ? std::unordered_set<std::string>() : PiecesOf(secret);
    for (const View* v : {&plain, &decoded}) {
      MarkIn(*v, pieces, isShort ? secret : std::string_view(), &masked);
    }
  }
  return masked;
}

// The plug-in's own words that its texts use beside the quoted answers ("AppSecret 无效（40125）"):
// a secret that happens to share six letters with them ("wrong-secret") must not garble them.
constexpr std::string_view kOwnWords[] = {"AppSecret", "access_token", "APPID"};

void SpareOwnWords(std::string_view text, std::vector<bool>* masked) {
  for (const std::string_view word : kOwnWords) {
    for (size_t at = text.find(word); at != std::string_view::npos;
         at = text.find(word, at + word.size())) {
      for (size_t k = at; k < at + word.size(); ++k) (*masked)[k] = false;
    }
  }
}

}  // namespace

Text RedactSecrets(std::string_view text, std::initializer_list<std::string_view> secrets) {
  std::vector<bool> masked = Marks(text, secrets);
  SpareOwnWords(text, &masked);
  Text out;
  for (size_t i = 0; i < text.size();) {
    if (!masked[i]) {
      out += text[i++];
      continue;
    }
    out += kMask;
    while (i < text.size() && masked[i]) ++i;
  }
  return out;
}

bool HoldsSecretPiece(std::string_view text, std::string_view secret) {
  for (const bool m : Marks(text, {secret})) {
    if (m) return true;
  }
  return false;
}

}  // namespace xlpush
