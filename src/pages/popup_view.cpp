// The popup view the front-page box opens: date, title and body of one
// notice and a close button. A look-up counts the view.
#include <memory>

#include "core/value.h"
#include "pages/frame.h"
#include "pages/pages.h"
#include "pages/view_notice.h"
#include "store/gong_table.h"

namespace tavrix {

// Reads one notice by number under an address built from the page name and the number, then writes
// the popup. Confirm mode reads without counting and without using or filling the kept views; any
// other mode counts one view. The table is handed back in the inner block, before any HTML is
// written.
void gongView1(Request& req, ViewMode mode) {
  const long long number = leadingNumber(req.param("nyno"));
  std::shared_ptr<const ViewRead> read;
  {
    DbServer db = takeBoardTable();
    db.setOrder(1);
    // The address keys the kept views, so it must name only the page and the number. Adding
    // anything else would stop repeated views from being answered from what is kept.
    read = readView(db, "GongView1 " + std::to_string(number), mode != ViewMode::Confirm,
                    [&](DbServer& table, ViewRead& r) {
                      // When the seek fails, r.notice stays empty and the shown texts stay blank.
                      // The page is still written, with empty date, title and body.
                      if (table.seek(Value(number))) r.notice = readStored(table);
                    });
    keepBoardTable(std::move(db));
  }
  // readView returns either a kept read or a freshly made one, so read is set here and may be
  // dereferenced.
  const ShownNotice& shown = read->shown;

  Html page(req.out);
  frame::opening(page);
  frame::head(page, frame::Title::Plain, frame::Style::WithInput);
  frame::body(page, frame::Body::Board);
  page.out("<table width=430 border=0 cellspacing=\"0\" cellpadding=\"0\" >");
  page.out("   <tr><td>");
  page.out("      <table width=430 border=0 cellspacing=\"0\" cellpadding=\"0\" ALIGN=center >");
  page.out("         <tr><td colspan=2><LI TYPE=\"disc\"><font size=4>"
           "<b>공&nbsp;&nbsp;지&nbsp;&nbsp;사&nbsp;&nbsp;항</b></font></LI>");
  page.out("             <td ALIGN=right>");
  page.out("                <img src=\"image/computting.gif\" width=50 height=43 border=0></td></tr>&nbsp;");
  page.out("         <tr><td colspan=2 height=2 BGCOLOR=\"#FFB200\"><spacer type=block height=2></td></tr>");
  page.out("         <tr><td colspan=2 height=10><spacer type=block height=10></td></tr>");
  page.out("      </table></td></tr>");
  page.out("   <tr><td BGCOLOR=\"#FFB200\">");
  page.out("      <table ALIGN=center width=430 border=0  cellspacing=1 cellpadding=0 BGCOLOR=\"#FFB200\">");
  page.out("         <tr><td BGCOLOR=white>");
  page.out("            <table width=100% border=0 cellspacing=1 cellpadding=2 ALIGN=\"center\">");
  page.out("              <tr>");
  page.out("                 <td  width=20% bgcolor=FEDE91 height=\"20\" align=center >게 재 일</td>");
  page.out("                 <td  width=80% bgcolor=\"#efefef\" >&nbsp;" + shown.date + "</td></tr>");
  page.out("              <tr>");
  page.out("                 <td  width=20% bgcolor=FEE199 height=\"20\" align=center >"
           "제&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;목</td>");
  page.out("                 <td  width=80% bgcolor=\"#efefef\">&nbsp;" + shown.title + "</td></tr>");
  page.out("            </table>");
  page.out("         </td></tr>");
  page.out("      </table></td></tr>");
  page.out("   <tr><td>");
  page.out("      <table width=430 cellspacing=\"0\" cellpadding=\"0\" ALIGN=\"center\">");
  page.out("         <tr><td height=20><spacer type=block height=20></td></tr>");
  // The body is written as shownNotice made it, with each CR LF turned into "<br>", so its lines
  // break in the popup.
  page.out("         <tr><td>" + shown.body + " <br></td></tr> ");
  page.out("         <tr><td height=20><spacer type=block height=20></td></tr>");
  page.out("         <tr><td background=\"image/p_blackdot.gif\" height=1 ><spacer type=block height=1></td></tr>");
  page.out("         <tr><td height=10></td></tr>");
  page.out("         <tr><td background=\"image/p_blackdot.gif\" height=1 ><spacer type=block height=1></td></tr>");
  page.out("      </table>");
  page.out("      <table width=430 cellspacing=0 cellpadding=0 ALIGN=center>");
  page.out("         <tr><td height=10><spacer type=blcok height=10></td></tr>");
  page.out("         <tr><td ALIGN=center><p>");
  // The close image calls self.close, which shuts the popup window the front-page box opened.
  page.out("                <a href=\"javascript:self.close()\"><img src=\"image/close.gif\" "
           "width=\"89\" height=\"25\" border=\"0\"></a>");
  page.out("                </p></td></tr>");
  page.out("         <tr><td height=10><spacer type=blcok height=10></td></tr>");
  page.out("      </table>");
  page.out("   </td></tr>");
  page.out("</table>");
  // The narrow footer is used in this popup, while the request pages use the full-width footer.
  frame::footer(page, frame::Footer::Narrow);
  frame::ending(page, frame::Ending::CenterParaBody);
  page.destroy();
}

}  // namespace tavrix
