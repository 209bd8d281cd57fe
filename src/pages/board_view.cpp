// The board view: one notice with links to edit or delete it, back to the
// list page, and to its newer ("P") and older ("N") neighbours. A neighbour
// link carries the shown notice's number with its direction; the next request
// steps one record from it in number order, passing over deleted notices.
#include <memory>
#include <string>

#include "core/text.h"
#include "core/value.h"
#include "html/escape.h"
#include "pages/frame.h"
#include "pages/pages.h"
#include "pages/view_notice.h"
#include "store/gong_table.h"

namespace tavrix {

void gongView2(Request& req, ViewMode mode, long long confirmNumber,
               const std::string& confirmPage) {
  std::string pageText;
  long long number = 0;
  char direction = 0;
  // Confirm mode takes the page and number from its arguments and ignores the request parameters.
  if (mode == ViewMode::Confirm) {
    pageText = confirmPage;
    number = confirmNumber;
  } else {
    pageText = req.param("page");
    std::string nyno = req.param("nyno");
    // A leading P or N is the step direction and is removed before parsing, so "P0012" gives
    // direction 'P' and number 12.
    if (!nyno.empty() && (nyno[0] == 'P' || nyno[0] == 'N')) {
      direction = nyno[0];
      nyno.erase(0, 1);
    }
    number = leadingNumber(nyno);
  }

  // The shared pointer keeps the read alive after the table is handed back, so the references
  // taken below stay valid while the page is written.
  std::shared_ptr<const ViewRead> read;
  {
    DbServer db = takeBoardTable();
    // Order 1 is the number order that the seek and the one-record steps rely on.
    db.setOrder(1);
    // The address joins the direction, or a space when there is none, with the number, for example
    // "GongView2 P12".
    const std::string address = std::string("GongView2 ") + (direction ? direction : ' ') + std::to_string(number);
    // The flag passed is true in every mode except Confirm.
    read = readView(db, address, mode != ViewMode::Confirm, [&](DbServer& table, ViewRead& r) {
      // The last record in number order supplies newest and the first supplies oldest, both in
      // fourWide form.
      table.goBottom();
      r.newest = fourWide(static_cast<long long>(table.fieldGet(kNyno).number()));
      table.goTop();
      r.oldest = fourWide(static_cast<long long>(table.fieldGet(kNyno).number()));
      if (table.seek(Value(number))) {
        // P steps one record toward higher numbers (newer) and N one toward lower numbers (older).
        if (direction == 'P') table.skip(1);
        if (direction == 'N') table.skip(-1);
        // A step past either end (only a hand-made address asks for one)
        // leaves no notice to show.
        if (!table.eof() && !table.bof()) r.notice = readStored(table);
      }
    });
    // The table is handed back only after readView has returned.
    keepBoardTable(std::move(db));
  }
  const std::string& lastText = read->newest;
  const std::string& firstText = read->oldest;
  const ShownNotice& shown = read->shown;
  const std::string shownPage = escapeRequestText(pageText);

  Html page(req.out);
  frame::opening(page);
  frame::head(page, frame::Title::Plain, frame::Style::WithInput);
  frame::body(page, frame::Body::Board);
  page.out("<table width=460 border=0 cellspacing=\"0\" cellpadding=\"0\" ALIGN=center >");
  page.out("   <tr><td>");
  page.out("      <table width=100% border=0 cellspacing=\"0\" cellpadding=\"0\" ALIGN=center >");
  page.out("         <tr><td colspan=2><LI TYPE=\"disc\"><font size=2>"
           "<b>공지사항 &nbsp;&nbsp; 글 읽기</b></font></LI>");
  page.out("             <td ALIGN=right>");
  page.out("                <img src=\"image/computting.gif\" width=50 height=43 border=0></td></tr>&nbsp;");
  page.out("         <tr><td colspan=2 height=2 BGCOLOR=\"#FFB200\"><spacer type=block height=2></td></tr>");
  page.out("         <tr><td colspan=2 height=10><spacer type=block height=10></td></tr>");
  page.out("      </table></td></tr>");
  page.out("   <tr><td BGCOLOR=\"#FFB200\">");
  page.out("      <table ALIGN=center width=100% border=0  cellspacing=1 cellpadding=0 BGCOLOR=\"#FFB200\">");
  page.out("         <tr><td BGCOLOR=white>");
  page.out("            <table width=100% border=0 cellspacing=1 cellpadding=2 ALIGN=\"center\">");
  page.out("              <tr>");
  page.out("                 <td  height=\"20\" align=center bgcolor=FEDE91 width=15%>번호</td>");
  // The number, date, title and body shown come from read->shown.
  page.line("                 <td  bgcolor=\"#efefef\">&nbsp;", shown.number, " </td>");
  page.out("              <tr>");
  page.out("                 <td  height=\"20\" ALIGN=center bgcolor=FEE199>날짜</td>");
  page.line("                 <td  bgcolor=\"#efefef\">&nbsp;", shown.date, "</td></tr>");
  page.out("              <tr>");
  page.out("                 <td  height=\"20\"align=center bgcolor=FEE199>제목</td>");
  page.line("                 <td  bgcolor=\"#efefef\">&nbsp;", shown.title, "</td></tr>");
  page.out("            </table>");
  page.out("         </td></tr>");
  page.out("      </table></td></tr>");
  page.out("   <tr><td>");
  page.out("      <table width=460 cellspacing=\"0\" cellpadding=\"0\" ALIGN=\"center\">");
  page.out("         <tr><td height=20><spacer type=block height=20></td></tr>");
  page.line("         <tr><td>", shown.body, " <br></td></tr> ");
  page.out("         <tr><td height=20><spacer type=block height=20></td></tr>");
  page.out("         <tr><td background=\"image/p_blackdot.gif\" height=1 ><spacer type=block height=1></td></tr>");
  page.out("         <tr><td height=10></td></tr>");
  page.out("         <tr><td background=\"image/p_blackdot.gif\" height=1 ><spacer type=block height=1></td></tr>");
  page.out("      </table>");
  page.out("      <table width=100% cellspacing=0 cellpadding=0 ALIGN=center>");
  page.out("         <tr><td height=10><spacer type=blcok height=10></td></tr>");
  page.out("         <tr><td>");
  // The edit and delete links carry the escaped list page and the shown number, so those pages can
  // return to the same list page.
  page.line("                <A HREF=\"Tavrix.exe?action=GongEdit2&job=Edit&page=", shownPage, "&nyno=", shown.number,
            "\" target=_self>");
  page.out("                <img src=\"image/board_modify.gif\"  alt=\"수정\" border=0></A>&nbsp;");
  page.line("                <A HREF=\"Tavrix.exe?action=GongDel2&page=", shownPage, "&nyno=", shown.number,
            "\" target=_self>");
  page.out("                <img src=\"image/board_delete.gif\" alt=\"삭제\" border=0></A></td>");
  page.out("             <td ALIGN=right>");
  // The list link returns to the page that the view was opened from.
  page.line("                <A HREF=\"Tavrix.exe?action=GongList2&page=", shownPage, "\">");
  page.out("                <img src=\"image/list2.gif\" alt=\"목록\" border=0></A>&nbsp;");
  // This is a text comparison against the fourWide form, so the link is hidden only when
  // shown.number has that same form; a hidden link means the notice is the newest.
  if (lastText != shown.number) {
    page.line("                <A HREF=\"Tavrix.exe?action=GongView2&page=", shownPage, "&nyno=P", shown.number, "\">");
    page.out("                <img src=\"image/back1.gif\"  alt=\"이전\" border=0></A>&nbsp;");
  } else {
    // At either end, a different image is shown with no link around it.
    page.out("                <img src=\"image/back2.gif\"  alt=\"이전\" border=0></A>&nbsp;");
  }
  // The older-neighbour link is hidden when the shown notice is the oldest one.
  if (firstText != shown.number) {
    page.line("                <A HREF=\"Tavrix.exe?action=GongView2&page=", shownPage, "&nyno=N", shown.number, "\">");
    page.out("                <img src=\"image/next1.gif\" alt=\"다음\" border=0></A></td>");
  } else {
    page.out("                <img src=\"image/next2.gif\" alt=\"다음\" border=0></A></td>");
  }
  page.out("         </tr>");
  page.out("         <tr><td height=10><spacer type=blcok height=10></td></tr>");
  page.out("      </table>");
  page.out("   </td></tr>");
  page.out("</table>");
  frame::footer(page, frame::Footer::FullWidth);
  frame::ending(page, frame::Ending::CenterParaBody);
  // Called last, after the frame ending.
  page.destroy();
}

}  // namespace tavrix
