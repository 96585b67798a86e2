// The escape rules of the JSON readers, in one place: what a backslash pair inside a string or a
// member name stands for. Both readers (the lenient one and the fast road) undo escapes here, so
// they give the same units for the same text.
//
//   \\ \/ \"        the character itself
//   \b \t \r \f     the control
//   \n              LF, or CR LF when a unit stands before it and that unit is not CR (a string
//                   value's opening quote counts as a unit before its first; a name's does not)
//   \uXXXX          with decoding on and four hex digits: that unit
//   anything else   kept as it is: the backslash and the letter, whatever follows is read on
#pragma once

#include <cstddef>
#include <cstdint>

namespace xlpush {

struct JsonEscape {
  uint8_t written;  // units written to the output (at most 2)
  uint8_t taken;    // units of input taken after the letter (4 for a decoded \uXXXX, else 0)
};

// The value of a hex digit, -1 for any other unit.
struct JsonHexDigits {
  int8_t value[128] = {};
  constexpr JsonHexDigits() {
    for (int c = 0; c < 128; ++c) {
      value[c] = c >= '0' && c <= '9'   ? static_cast<int8_t>(c - '0')
                 : c >= 'a' && c <= 'f' ? static_cast<int8_t>(c - 'a' + 10)
                 : c >= 'A' && c <= 'F' ? static_cast<int8_t>(c - 'A' + 10)
                                        : int8_t{-1};
    }
  }
};
inline constexpr JsonHexDigits kJsonHexDigits;

inline int JsonHexDigit(unsigned c) { return c < 128 ? kJsonHexDigits.value[c] : -1; }

// Undoes the escape of `letter` (the unit after the backslash). `rest` holds the `available`
// units after the letter (a \u looks at four of them). `cr_first` says whether a \n gets a CR
// before its LF: true when a unit other than CR stands before it in the output.
template <typename Unit>
inline JsonEscape UndoJsonEscape(char16_t letter, const Unit* rest, size_t available,
                                 bool decode_unicode, bool cr_first, char16_t* out) {
  switch (letter) {
    case '\\':
    case '/':
    case '"':
      out[0] = letter;
      return {1, 0};
    case 'b':
      out[0] = u'\b';
      return {1, 0};
    case 't':
      out[0] = u'\t';
      return {1, 0};
    case 'r':
      out[0] = u'\r';
      return {1, 0};
    case 'f':
      out[0] = u'\f';
      return {1, 0};
    case 'n':
      if (!cr_first) {
        out[0] = u'\n';
        return {1, 0};
      }
      out[0] = u'\r';
      out[1] = u'\n';
      return {2, 0};
    case 'u':
      if (decode_unicode && available >= 4) {
        // A digit is 0-15 and anything else -1, so one OR tells whether all four were digits.
        const int d0 = JsonHexDigit(static_cast<unsigned>(rest[0]));
        const int d1 = JsonHexDigit(static_cast<unsigned>(rest[1]));
        const int d2 = JsonHexDigit(static_cast<unsigned>(rest[2]));
        const int d3 = JsonHexDigit(static_cast<unsigned>(rest[3]));
        if ((d0 | d1 | d2 | d3) >= 0) {
          out[0] = static_cast<char16_t>(d0 << 12 | d1 << 8 | d2 << 4 | d3);
          return {1, 4};
        }
      }
      [[fallthrough]];
    default:
      out[0] = u'\\';
      out[1] = letter;
      return {2, 0};
  }
}

}  // namespace xlpush
