// Forms, hidden fields, cookies and the status-bar scroller.
#include "html/html.h"

#include "core/text.h"

namespace tavrix {

// Only the opening tag is written and the method is always POST, so the caller must write the
// closing form tag itself.
Html& Html::form(std::string_view action) {
  return out("<form action=\"" + std::string(action) + "\" METHOD=\"POST\"> ");
}

Html& Html::passHidden(const ParamList& params) {
  // Writes one hidden input per pair, in list order, with name and value placed exactly as the
  // list holds them.
  for (const auto& [name, value] : params)
    out("<INPUT TYPE=HIDDEN NAME=\"" + name + "\" VALUE=\"" + value + "\">");
  return *this;
}

Html& Html::buttonForm(std::string_view action) {
  // The form opened by form() is left open after the centred submit button, so the caller closes
  // it.
  form(action);
  return out(
      "<p ALIGN=\"center\"><input type=\"submit\" name=\"submit\" value=\"신규등록\"> "
      "&nbsp;&nbsp;</p> ");
}

// The page text always starts with the "Content-type" line, so the cookie
// lands inside the header, ahead of the empty line that ends it.
Html& Html::addCookie(std::string_view name, std::string_view value, std::string_view path,
                      std::string_view expiry) {
  std::string line = "Set-Cookie: ";
  // Name and value lose their surrounding blanks, while expiry and path are copied exactly as
  // passed.
  line += trimBlanks(name);
  line += '=';
  line += trimBlanks(value);
  line += "; expires=";
  line += expiry;
  line += "; path=";
  line += path;
  line += "\r\n";
  // Inserts the cookie line just after the first CR LF; with "Content-type: text/html\r\n\r\n" the
  // find returns 23, so the cookie is inserted at offset 25, ahead of the blank line.
  pageText_.insert(pageText_.find("\r\n") + 2, line);
  return *this;
}

Html& Html::javaScroller(std::string_view message) {
  out("<script language=\"JavaScript\">");
  out(" ");
  out("<!-- Hide script from non-Java browsers");
  out(" ");
  // The message is placed inside a double-quoted script string exactly as given.
  out("var strMsg = \"" + std::string(message) + "\";");
  out("var nLen = strMsg.length;");
  out("var nWidth = 100;");
  out("var nTime = 80;");
  out("var nPos = nWidth;");
  out("var nLoop = 0;");
  out(" ");
  out("function Scroll() ");
  out("{");
  // At most one trailing newline is dropped, and nLen shrinks with it, on each call of Scroll.
  out("\tif (strMsg.substring(strMsg.length - 1, strMsg.length) == \"\\n\")");
  out("\t{");
  out("\t\tstrMsg = strMsg.substring(0, strMsg.length - 1);");
  out("\t\tnLen--;");
  out("\t}");
  out(" ");
  out("\tvar strScrollText=\"\";");
  out(" ");
  out(" \tif (nPos == 0 - nLen) ");
  out(" \t{");
  out(" \t\tnPos = nWidth;");
  out("\t}");
  // While nPos is zero or more, the message is preceded by nPos spaces; once nPos is negative, its
  // first -nPos characters are cut off instead.
  out("\tif (nPos >= 0) ");
  out("\t{");
  out("    \t   for (var i = 0; i < nPos; i++) ");
  out("    \t   {");
  out("    \t\tstrScrollText = strScrollText + \" \";");
  out("    \t    }");
  out("\t\tstrScrollText = strScrollText + strMsg;");
  out("\t}");
  out("\telse ");
  out("                {");
  out("\t\tstrScrollText = strMsg.substring(-nPos, nLen); ");
  out("\t}");
  out("\twindow.status = strScrollText;");
  out("\tnPos--;");
  out(" ");
  out("                // Did we scroll once across the screen?");
  // The scroll runs once and then stops: for a 5-character message, nPos falls from 100 to -4,
  // where substring(4, 5) is one character long, so nLoop is 0, the status is cleared and no new
  // timer is set.
  out("                nLoop = strScrollText.length - 1;");
  out("                if (nLoop <= 0)");
  out("               {");
  out("                     window.status = \"\";");
  out("                }");
  out("               else");
  out("               {");
  // Schedules the next step nTime (80) milliseconds later.
  out("                   setTimeout(\"Scroll()\", nTime);");
  out("                }");
  out("}");
  out(" ");
  return out("// --></script> ");
}

}  // namespace tavrix
