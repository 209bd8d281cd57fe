// Small text forms shared by the store, the pages and the tools.
//
// Two words for emptiness, kept apart on purpose:
//   - a *blank* is the byte 0x20; stored texts are padded with blanks, and
//     the trim functions take blanks only;
//   - *whitespace* is blank, tab, CR and LF; a text "holds only whitespace"
//     when it is empty or has nothing else (a request's page number or
//     title, a markup argument).
// Case folding is ASCII only: EUC-KR bytes (0x80 and above) never change.
#pragma once

#include <string>
#include <string_view>

namespace tavrix {

// A number's decimal digits, right-aligned in `width` characters (wider
// numbers keep all their digits), held in place: a piece of a page line
// that costs no allocation.
class Digits {
 public:
  explicit Digits(long long n, std::size_t width = 0);
  operator std::string_view() const { return {buffer_ + kSize - length_, length_}; }

 private:
  static constexpr std::size_t kSize = 24;
  char buffer_[kSize];
  std::size_t length_ = 0;
};

// Numbers right-aligned in four characters (wider numbers keep all their
// digits).
std::string fourWide(long long n);
// Without its trailing blanks.
std::string trimTrailingBlanks(std::string_view text);
// The same, as a view of `text`.
std::string_view withoutTrailingBlanks(std::string_view text);
// Without its leading and trailing blanks.
std::string trimBlanks(std::string_view text);
// Empty, or only blanks, tabs, CR and LF.
bool holdsOnlyWhitespace(std::string_view text);
// Each CR LF as "<br>".
std::string crlfToBr(std::string_view text);

char asciiUpper(char c);
std::string asciiUpper(std::string_view text);
std::string asciiLower(std::string_view text);
bool equalsIgnoringCase(std::string_view a, std::string_view b);
bool endsWithIgnoringCase(std::string_view text, std::string_view tail);

}  // namespace tavrix
