/*
 * Test helpers for text: encoding conversions through a single iconv call each, browser-style
 * percent encoding, and splitting a page into its CRLF-ended lines.
 */
#include "support/text.h"

#include <iconv.h>

#include <cctype>
#include <stdexcept>

namespace tavrix::test {

namespace {

std::string convert(const std::string& in, const char* from, const char* to) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("iconv_open ") + from + " " + to);
  // Only one iconv call is made, so the output is sized up front at twice the input plus 8; a
  // 2-byte Korean character becomes 3 bytes in UTF-8, inside that bound.
  std::string out(in.size() * 2 + 8, '\0');
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  char* dst = out.data();
  std::size_t dstLeft = out.size();
  const std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  if (r == static_cast<std::size_t>(-1)) throw std::runtime_error("text not convertible");
  out.resize(out.size() - dstLeft);
  return out;
}

}  // namespace

std::string utf8(const char8_t* s) { return reinterpret_cast<const char*>(s); }
std::string toEucKr(const std::string& utf8Text) { return convert(utf8Text, "UTF-8", "EUC-KR"); }
std::string toUtf8(const std::string& eucKrText) { return convert(eucKrText, "EUC-KR", "UTF-8"); }
std::string toCp949(const std::string& utf8Text) { return convert(utf8Text, "UTF-8", "CP949"); }

std::string percentEncode(const std::string& bytes) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (std::isalnum(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High nibble, then low nibble, in upper case: a space becomes %20.
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::vector<std::string> splitCrLf(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    out.push_back(text.substr(start, end - start));
  // A text "a", CRLF, "b" gives "a" and "<unterminated>b"; an empty text gives no lines.
  if (start != text.size()) out.push_back("<unterminated>" + text.substr(start));
  return out;
}

}  // namespace tavrix::test
