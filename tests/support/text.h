// Texts as the tests meet them: UTF-8 from u8 literals (the tests' plain
// literals are EUC-KR, like the pages'), conversion between UTF-8 and EUC-KR,
// form values percent-encoded the way a browser sends them, and a page cut
// into its CRLF-ended lines.
#pragma once

#include <string>
#include <vector>

namespace tavrix::test {

// A UTF-8 text from a u8 literal.
std::string utf8(const char8_t* s);
// Throw when the text has a character the other encoding lacks.
std::string toEucKr(const std::string& utf8Text);
std::string toUtf8(const std::string& eucKrText);
// CP949, the superset of EUC-KR browsers send (똠 = 8C 63).
std::string toCp949(const std::string& utf8Text);

// Every byte but ASCII letters and digits as %XX.
std::string percentEncode(const std::string& bytes);

// The lines of a text, each ended by CRLF; a last line without its CRLF comes
// back as "<unterminated>" and the line, so that a missing line end shows.
std::vector<std::string> splitCrLf(const std::string& text);

}  // namespace tavrix::test
