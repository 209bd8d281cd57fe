// An edit the administrator opens and saves untouched stores the notice
// again unchanged. The editor page comes from the built program; a browser's
// part (parsing the page, building and encoding the form's submission) is
// played by browser_form.py with html5lib; the save goes back to the program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/board.h"

namespace tavrix {
namespace {

using test::Board;

const char* kBrowserForm = TAVRIX_SOURCE_DIR "/tests/pages/browser_form.py";

// The form body a browser posts for the page, or the reason it cannot.
std::string submitUntouched(const std::string& response) {
  test::RunOptions o;
  o.args = {kBrowserForm};
  o.stdinBytes = response;
  const test::RunResult r = test::runProgram("/usr/bin/python3", o);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r.out;
}

struct Case {
  const char* what;
  std::string title;
  std::string body;
};

TEST(EditorRoundTrip, AnUntouchedEditStoresTheNoticeUnchanged) {
  const Case cases[] = {
      {"plain", "첫 글 입니다", "첫 줄\r\n둘째 줄\r\n\r\n넷째 줄"},
      {"quote, greater-than, comma", "가격 > 10,000원 \"특가\" 안내", "본문"},
      {"title starts with a quote", "\"긴급\" 점검 <안내>", "<b>굵게</b> 그대로"},
      {"single quotes", "'작은' 따옴표 = `역따옴표`", "it's"},
      {"character references as text", "R&amp;D &lt;연구&gt;", "R&amp;D 부서\r\n&lt;br&gt; &nbsp; 그대로"},
      {"body closes the text area", "닫는 태그", "앞 줄\r\n</textarea><b>뒤</b>\r\n</TEXTAREA >끝"},
      {"body starts with line breaks", "빈 첫 줄", "\r\n\r\n셋째 줄부터"},
      {"leading blanks and a tab", "  두 칸\t탭", "\t들여쓰기"},
      // 똠, 햏 and 갂 exist only in CP949; their second bytes are ASCII letters.
      {"CP949 beyond EUC-KR", "\x8C\x63" "방각하 \xC1\x64", "\x81\x41" " <\x8C\x63>"},
  };
  Board board;
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    board.add(i + 1, cases[i].title, cases[i].body, 3 + i);
  }
  const std::vector<test::Notice> before = board.all();
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    SCOPED_TRACE(cases[i].what);
    const std::string nyno = std::to_string(i + 1);
    const test::RunResult editor =
        board.post("action=GongWrite2&job=Edit&page=1&nyno=" + nyno + "&password=1827364");
    ASSERT_NE(editor.out.find("게시물 고쳐쓰기"), std::string::npos) << editor.out;
    const std::string form = submitUntouched(editor.out);
    ASSERT_NE(form.find("action=GongWrite_Ok2&"), std::string::npos) << form;
    ASSERT_NE(form.find("&title="), std::string::npos) << form;
    board.post(form);
    const auto after = board.find(i + 1);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->title, cases[i].title);
    EXPECT_EQ(after->body, cases[i].body);
  }
  const std::vector<test::Notice> all = board.all();
  ASSERT_EQ(all.size(), before.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].nyno, before[i].nyno);
    EXPECT_EQ(all[i].date, before[i].date);
    EXPECT_EQ(all[i].title, before[i].title);
    EXPECT_EQ(all[i].body, before[i].body);
    EXPECT_EQ(all[i].views, before[i].views);
    EXPECT_EQ(all[i].deleted, before[i].deleted);
  }
}

}  // namespace
}  // namespace tavrix
