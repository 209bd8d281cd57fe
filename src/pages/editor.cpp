// The notice editor (GongWrite2), behind the administrator password: an
// empty form for a new notice, or the stored title and body for an edit. The
// accepted password rides along in a hidden field, because the save that the
// form posts checks it again.
#include <string>

#include "core/text.h"
#include "core/value.h"
#include "html/escape.h"
#include "pages/frame.h"
#include "pages/pages.h"
#include "pages/password.h"
#include "store/gong_table.h"

namespace tavrix {

namespace {

// The title and body as the form writes them: escaped so that a browser
// shows the stored text and an untouched save stores it again unchanged.
struct EditorValues {
  // For a new notice these fields stay empty, so the hidden nyno field is posted empty.
  std::string number;
  std::string title;
  std::string body;
};

// Where several records share the number, the last of them supplies the
// values. Returns false when no record has the number.
bool readNotice(long long number, EditorValues& values) {
  bool found = false;
  DbServer db = takeBoardTable();
  // The read lock is held while the matching records are read.
  TableLock lock = db.readLock();
  db.setOrder(1);
  if (db.seek(Value(number))) {
    // For records numbered 7, 7, 8, seeking 7 reads the first 7, steps to the second 7 and reads
    // it, then stops at the 8, so the second 7 supplies the values.
    while (!db.eof()) {
      values.number = fourWide(static_cast<long long>(db.fieldGet(kNyno).number()));
      // The title is escaped for the unquoted value attribute that writeEditorPage writes.
      values.title = escapeUnquotedValue(trimTrailingBlanks(db.fieldGet(kTitle).text()));
      // The body is escaped so that it cannot end the TEXTAREA early.
      values.body = escapeTextareaText(trimTrailingBlanks(db.fieldGet(kBigo).text()));
      found = true;
      db.skip(1);
      if (db.eof() || db.fieldGet(kNyno).number() != static_cast<double>(number)) break;
    }
  }
  // The lock is released before the table is handed back.
  lock.release();
  keepBoardTable(std::move(db));
  return found;
}

void writeEditorPage(Request& req, const std::string& job, const std::string& password,
                     const std::string& pageText, const EditorValues& values) {
  // A job other than New or Edit gets neither the job nor the password hidden fields, and no
  // heading line.
  const bool isNew = job == "New", isEdit = job == "Edit";
  Html page(req.out);
  frame::opening(page);
  frame::head(page, frame::Title::Plain, frame::Style::Expanded);
  frame::body(page, frame::Body::FocusTitle);
  page.out("<form name=\"form1\" target=\"_self\" METHOD=\"post\" action=\"Tavrix.exe\"> ");
  page.out("      <input type=HIDDEN name=\"action\" value=\"GongWrite_Ok2\"> ");
  // The list page is escaped; the number is written as stored, because it is empty or comes from
  // fourWide.
  page.out("      <input type=HIDDEN name=\"page\"   value=" + escapeRequestText(pageText) + "> ");
  page.out("      <input type=HIDDEN name=\"nyno\"   value=" + values.number + "> ");
  if (isNew || isEdit) {
    page.out(isNew ? "     <input type=HIDDEN name=\"job\" value=\"New\"><p> "
                   : "     <input type=HIDDEN name=\"job\" value=\"Edit\"><p> ");
    // The accepted password is posted again so that the save can check it.
    page.out("     <input type=HIDDEN name=\"password\" value=" + escapeRequestText(password) + "> ");
  }
  page.out("<TABLE cellSpacing=0 cellPadding=0 width=460 border=0 ALIGN=center>");
  page.out("  <TR><TD>");
  page.out("      <TABLE cellSpacing=0 cellPadding=0 width=\"100%\" ALIGN=center border=0>");
  page.out("        <TBODY>");
  page.out("        <TR>");
  page.out("          <TD vAlign=top height=20>");
  if (isNew) {
    page.out("            <LI type=disc><FONT size=2><B>공지사항 &nbsp;&nbsp; 새로운 글쓰기</B></FONT></LI></TD></TR>");
  } else if (isEdit) {
    page.out("            <LI type=disc><FONT size=2><B>공지사항 &nbsp;&nbsp; 게시물 고쳐쓰기</B></FONT></LI></TD></TR>");
  }
  page.out("        <TR><TD bgColor=#ffb200 height=2><SPACER height=\"2\" type=\"block\"></TD></TR>");
  page.out("        <TR><TD height=10><SPACER height=\"10\" type=\"block\"></TD></TR>");
  page.out("        <TR><TD height=10><SPACER height=\"10\" type=\"block\"></TD></TR>");
  page.out("        </TBODY>");
  page.out("      </TABLE></TD></TR>");
  page.out("  <TR>");
  page.out("    <TD bgColor=#ffb200>");
  page.out("      <TABLE cellSpacing=1 cellPadding=0 width=460 ALIGN=center bgColor=#ffb200 border=0>");
  page.out("        <TBODY>");
  page.out("        <TR>");
  page.out("          <TD bgColor=white>");
  page.out("            <TABLE cellSpacing=1 cellPadding=3 width=\"460\" ALIGN=center border=0>");
  page.out("              <TBODY>");
  page.out("              <TR>");
  page.out("                <TD align=middle bgColor=#fede91>&nbsp;제목</TD>");
  page.out("                <TD bgColor=#efefef>&nbsp;");
  // The value attribute is unquoted, which is why readNotice escapes the title for that context.
  page.out("                  <INPUT maxLength=60 size=60 name=title value=" + values.title + "></TD></TR>");
  page.out("              <TR>");
  page.out("                <TD align=middle bgColor=#fede91>&nbsp;내용</TD>");
  page.out("                <TD bgColor=#efefef>&nbsp;&nbsp;<TEXTAREA name=bigo rows=15 cols=60 WRAP=soft >" +
           values.body + "</TEXTAREA> ");
  page.out("                </TD></TR>");
  page.out("              </TBODY></TABLE></TD></TR></TBODY></TABLE></TD></TR>");
  page.out("  <TR>");
  page.out("    <TD>");
  page.out("      <TABLE cellSpacing=0 cellPadding=2 width=\"100%\" ALIGN=center border=0>");
  page.out("        <TBODY>");
  // Writes the same spacer row twice.
  for (int i = 0; i < 2; ++i) {
    page.out("        <TR>");
    page.out("          <TD colSpan=3 height=5><SPACER height=\"5\" type=\"block\"></TD></TR>");
  }
  page.out("        <TR>");
  page.out("          <TD width=\"5%\"><SPACER WIDTH=\"5%\" TYPE=\"BLOCK\"></TD>");
  page.out("          <TD width=\"5%\"><SPACER WIDTH=\"5%\" TYPE=\"BLCOK\"></TD></TR>");
  page.out("        <TR>");
  page.out("          <TD colSpan=3 height=10><SPACER height=\"10\" type=\"block\"></TD></TR>");
  page.out("        </TBODY>");
  page.out("      </TABLE></TD></TR>");
  page.out("  <TR>");
  page.out("    <TD background=image/p_blackdot.gif height=1><SPACER height=\"1\" ");
  page.out("      type=\"block\"></TD></TR>");
  page.out("  <TR>");
  page.out("    <TD height=10></TD></TR>");
  page.out("  <TR>");
  page.out("    <TD>");
  page.out("      <TABLE cellSpacing=0 cellPadding=0 width=460 ALIGN=center border=0>");
  page.out("        <TBODY>");
  page.out("        <TR>");
  page.out("          <TD bgColor=#ffb200 colSpan=3 height=2><SPACER height=\"2\" ");
  page.out("            type=\"block\"></TD></TR>");
  page.out("        <TR>");
  page.out("          <TD height=10><SPACER height=\"10\" type=\"block\"></TD></TR>");
  page.out("        <TR>");
  page.out("          <TD ALIGN=middle colSpan=3>");
  page.out("             <INPUT type=submit value=\" 등 록 \">");
  // Reset asks for confirmation before it clears the fields.
  page.out("             <INPUT onclick=\"return confirm('입력한 사항들을 모두 지우고 새로 작성하는 것이 확실합니까?')\" "
           "type=reset value=\" 초기화 \"> ");
  // Cancel goes back one step in the browser history.
  page.out("             <INPUT onclick=javascript:history.go(-1) type=button value=\" 취 소 \"> ");
  page.out("          </TD></TR></TBODY></TABLE></TD></TR></TBODY></TABLE></FORM>");
  frame::footer(page, frame::Footer::FullWidth);
  frame::ending(page, frame::Ending::BodyUpper);
  page.destroy();
}

}  // namespace

void gongWrite2(Request& req) {
  const std::string job = req.param("job");
  const std::string pageText = req.param("page");
  EditorValues values;
  std::string password;
  if (job == "New") {
    // Trailing blanks are trimmed before the check, and the trimmed form is the one posted again.
    password = trimTrailingBlanks(req.param("password"));
    if (!passwordAccepted(password)) {
      pwMismatch(req, "신규");
      return;
    }
  } else if (job == "Edit") {
    const long long number = leadingNumber(req.param("nyno"));
    password = trimTrailingBlanks(req.param("password"));
    // The record is read before the password check, and a wrong password and an unknown number
    // both lead to the same mismatch page.
    const bool found = readNotice(number, values);
    if (!passwordAccepted(password) || !found) {
      pwMismatch(req, "수정");
      return;
    }
  }
  // Any other job skips the password check and shows the form with empty values.
  writeEditorPage(req, job, password, pageText, values);
}

}  // namespace tavrix
