/*
 * Implements the shared text helpers. Digits fills a fixed buffer from its end backwards, so it
 * needs no allocation. The trim functions scan from the ends for blanks only. Case folding changes
 * ASCII letters and leaves every other byte as it is.
 */
#include "core/text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace tavrix {

// Example: n = -42, width 5 writes "42", then '-', then two blanks, giving "  -42" with a length
// of 5. The longest number, the lowest long long, takes 20 characters, which fits in the 24.
Digits::Digits(long long n, std::size_t width) {
  char* const end = buffer_ + kSize;
  char* p = end;
  // Through the magnitude as unsigned, so that the lowest value has one too.
  unsigned long long m = n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
  do {
    *--p = static_cast<char>('0' + m % 10);
    m /= 10;
  } while (m);
  if (n < 0) *--p = '-';
  // Capping the width at the buffer size keeps the padding loop from writing before the start of
  // the buffer.
  const std::size_t most = std::min(width, kSize);
  while (static_cast<std::size_t>(end - p) < most) *--p = ' ';
  length_ = static_cast<std::size_t>(end - p);
}

// 7 gives "   7", while 12345 stays "12345".
std::string fourWide(long long n) { return std::string(std::string_view(Digits(n, 4))); }

std::string_view withoutTrailingBlanks(std::string_view text) {
  std::size_t end = text.size();
  // Stored texts end in long runs of blanks: eight at a time first.
  constexpr std::uint64_t kEightBlanks = 0x2020202020202020ULL;
  // The memcpy reads eight bytes without needing alignment. Every byte must be a blank, so byte
  // order does not matter. Example: "ab" followed by 10 blanks drops 8 blanks here, then 2 in the
  // loop below, leaving "ab".
  while (end >= 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + end - 8, 8);
    if (word != kEightBlanks) break;
    end -= 8;
  }
  while (end > 0 && text[end - 1] == ' ') --end;
  return text.substr(0, end);
}

std::string trimTrailingBlanks(std::string_view text) { return std::string(withoutTrailingBlanks(text)); }

std::string trimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  // An empty or all-blank text gives an empty string, before find_last_not_of could return npos.
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// An empty text holds only whitespace, since no position is found.
bool holdsOnlyWhitespace(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

std::string crlfToBr(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only the pair CR LF is replaced; a lone CR or LF is copied as it is. For example "a\r\r\nb"
    // becomes "a\r<br>b".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += "<br>";
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Bytes outside 'a' to 'z', including EUC-KR bytes of 0x80 and above, pass unchanged.
char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

namespace {
char asciiLowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

std::string asciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = asciiUpper(c);
  return out;
}

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = asciiLowerChar(c);
  return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // A length mismatch fails at once, so the loop compares only texts of the same length.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (asciiUpper(a[i]) != asciiUpper(b[i])) return false;
  return true;
}

bool endsWithIgnoringCase(std::string_view text, std::string_view tail) {
  // The size test runs first, so the substr never starts past the end of the text.
  return text.size() >= tail.size() && equalsIgnoringCase(text.substr(text.size() - tail.size()), tail);
}

}  // namespace tavrix
