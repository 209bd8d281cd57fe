/*
 * Escapes text byte by byte for three contexts: echoed request text, an unquoted attribute value,
 * and TEXTAREA content.
 */
#include "html/escape.h"

namespace tavrix {

namespace {

// "&#N;" for the byte b.
void appendReference(std::string& out, unsigned char b) {
  // The byte is written in decimal, so "<" (60) becomes "&#60;".
  out += "&#";
  out += std::to_string(b);
  out += ';';
}

}  // namespace

std::string escapeRequestText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const unsigned char b = static_cast<unsigned char>(c);
    // Blank and every byte below it are also escaped, so "a b" becomes "a&#32;b".
    if (b < 0x21 || c == '&' || c == '<' || c == '>' || c == '"' || c == '\'') {
      appendReference(out, b);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string escapeUnquotedValue(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const unsigned char b = static_cast<unsigned char>(c);
    switch (c) {
      case ' ': out += "&nbsp;"; break;
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        // Tab becomes "&#9;"; a blank never reaches this branch.
        if (b < 0x20) {
          appendReference(out, b);
        } else {
          out.push_back(c);
        }
    }
  }
  return out;
}

std::string escapeTextareaText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Only one extra CR LF is added, so "\nx" becomes "\r\n\nx".
  if (!text.empty() && (text.front() == '\r' || text.front() == '\n')) out += "\r\n";
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace tavrix
