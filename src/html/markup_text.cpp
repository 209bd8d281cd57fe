// Document structure and text markup: head, body, headings and the inline
// tags. Every line goes through out(), so it ends with CR LF.
#include "html/html.h"

#include "core/text.h"

namespace tavrix {

Html& Html::head(bool open, std::string_view title) {
  // Closing ignores the title argument.
  if (!open) return out("</HEAD>");
  out("<HEAD>");
  return out("<TITLE>" + std::string(title) + "</TITLE>");
}

// Writes the opening tag, the title and the closing tag in one call.
Html& Html::head1(std::string_view title) {
  head(true, title);
  return head(false);
}

Html& Html::body(bool open, std::string_view attributes) {
  if (!open) return out("</BODY>");
  // Whitespace-only attributes give a bare BODY tag.
  if (holdsOnlyWhitespace(attributes)) return out("<BODY>");
  return out("<BODY " + std::string(attributes) + ">");
}

Html& Html::bodyBg(std::string_view address) {
  return out("<BODY BACKGROUND = \"" + std::string(address) + "\">");
}

Html& Html::heading(double level, std::string_view text) {
  // The level is converted once, so the opening and closing tags always carry the same text.
  const std::string n = asString(Value(level));
  return out("<H" + n + ">" + std::string(text) + "</H" + n + ">");
}

// Text is written between the two tags; a logical value writes only the opening tag when true or
// the closing tag when false, so callers can bracket later output; any other type writes nothing.
Html& Html::tagged(const Value& value, std::string_view open, std::string_view close) {
  if (value.isText()) return out(std::string(open) + value.text() + std::string(close));
  if (value.type() == Type::Logical) return out(value.logical() ? open : close);
  return *this;
}

Html& Html::bold(const Value& value) { return tagged(value, "<B>", "</B>"); }
Html& Html::italic(const Value& value) { return tagged(value, "<I>", "</I>"); }
Html& Html::underline(const Value& value) { return tagged(value, "<U>", "</U>"); }

Html& Html::pre(bool open) { return out(open ? "<PRE>" : "</PRE>"); }
Html& Html::address(bool open) { return out(open ? "<ADDRESS>" : "</ADDRESS>"); }

}  // namespace tavrix
