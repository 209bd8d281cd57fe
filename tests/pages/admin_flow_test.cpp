// What the administrator's actions store and which page follows them, a walk
// through the real forms, and saves made at the same moment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/board.h"
#include "support/text.h"

namespace tavrix {
namespace {

using test::Board;

const std::string kPw = "&password=1827364";

bool has(const std::string& page, const std::string& text) {
  return page.find(text) != std::string::npos;
}

using test::percentEncode;

TEST(Save, ANewNoticeGetsTheNextNumberAndTheListFollows) {
  Board board;
  // nyno and page are sent empty, and the reply equals page 1 of the list.
  const auto r = board.post("action=GongWrite_Ok2&job=New&nyno=&page=&title=" + percentEncode("첫 글") +
                            "&bigo=" + percentEncode("본문\r\n둘째 줄  ") + kPw);
  EXPECT_EQ(r.out, board.get("action=GongList2").out);  // page 1 of the list
  const auto n = board.find(1);
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(n->title, "첫 글");
  EXPECT_EQ(n->body, "본문\r\n둘째 줄  ");  // stored exactly
  EXPECT_EQ(n->views, 0);
  // The stored date is 10 characters long, whichever order the locale gives.
  EXPECT_EQ(n->date.size(), 10u);
}

TEST(Save, ThePostingDateFollowsTheLocale) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // Today's local date is formatted in each of the three orders the board can write.
  char ymd[16], dmy[16], mdy[16];
  std::strftime(ymd, sizeof ymd, "%Y-%m-%d", &tm);
  std::strftime(dmy, sizeof dmy, "%d.%m.%Y", &tm);
  std::strftime(mdy, sizeof mdy, "%m/%d/%Y", &tm);
  // LC_TIME and LANG each choose the order, LC_ALL overrides LC_TIME, and both "C" and an empty
  // environment give month first.
  const std::pair<std::map<std::string, std::string>, std::string> cases[] = {
      {{{"LC_TIME", "ko_KR.UTF-8"}}, ymd},
      {{{"LANG", "de_DE.UTF-8"}}, dmy},
      {{{"LC_ALL", "en_US.UTF-8"}, {"LC_TIME", "de_DE.UTF-8"}}, mdy},  // LC_ALL comes first
      {{{"LC_TIME", "C"}}, mdy},
      {{}, mdy},
  };
  for (const auto& [locale, date] : cases) {
    Board board;
    // The program is run directly as a CGI program, with the locale variables, REQUEST_METHOD and
    // the form body on stdin, so that the environment holds only these variables.
    test::RunOptions o;
    o.env = locale;
    o.env["REQUEST_METHOD"] = "POST";
    o.stdinBytes = "action=GongWrite_Ok2&job=New&title=t&bigo=b" + kPw;
    o.cwd = board.dir();
    test::runProgram(test::tavrixExe(), o);
    ASSERT_TRUE(board.find(1).has_value());
    EXPECT_EQ(board.find(1)->date, date) << locale.begin()->second;
  }
}

TEST(Save, NumbersFollowTheHighestLiveNotice) {
  Board board;
  board.addRange(1, 5);
  // The new number is the highest live number plus one. With 1 to 5 present the save gets 6. After
  // 6 is deleted the next save gets 6 again. After 3 is deleted the next save gets 7, and 3 stays
  // unused.
  auto save = [&] { board.post("action=GongWrite_Ok2&job=New&title=t&bigo=b" + kPw); };
  save();
  EXPECT_TRUE(board.find(6).has_value());
  board.remove(6);
  save();  // the deleted highest number is given again
  EXPECT_TRUE(board.find(6).has_value());
  board.remove(3);
  save();  // a gap in the middle stays a gap
  EXPECT_TRUE(board.find(7).has_value());
  EXPECT_FALSE(board.find(3).has_value());
}

TEST(Save, TitlesOnNewAndEdit) {
  struct Case {
    std::string sent;
    std::string storedNew;
    std::string storedEdit;
  } cases[] = {
      {"", "안녕하세요 ?", ""},
      {"   ", "안녕하세요 ?", ""},
      {" \t\r\n", "안녕하세요 ?", " \t\r\n"},  // an edit stores it as sent
      {"A&nbsp;B", "A B", "A B"},
      {"A&#160;B", "A B", "A B"},  // what a browser sends for the editor's &nbsp;
      {"&nbsp;&nbsp;", "안녕하세요 ?", ""},
      {"<b>굵게</b>", "<b>굵게</b>", "<b>굵게</b>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("title '" + c.sent + "'");
    Board board;
    // The existing notice 1 means the New save gets number 2, while the Edit save changes notice
    // 1.
    board.add(1, "원래", "원래 본문", 9);
    board.post("action=GongWrite_Ok2&job=New&title=" + percentEncode(c.sent) + "&bigo=b" + kPw);
    EXPECT_EQ(board.find(2)->title, c.storedNew);
    board.post("action=GongWrite_Ok2&job=Edit&nyno=1&title=" + percentEncode(c.sent) + "&bigo=b" + kPw);
    EXPECT_EQ(board.find(1)->title, c.storedEdit);
  }
}

TEST(Save, OverLongTitlesAreCutWithoutSplittingACharacter) {
  Board board;
  // In EUC-KR each "가" is two bytes. The 61-character title is 122 bytes and is cut to 120, which
  // is 60 whole characters. "a" plus 60 characters is 121 bytes, and a cut at 120 would split the
  // last character, so 119 bytes are kept.
  std::string sixtyOne, oddCut = "a";
  for (int i = 0; i < 61; ++i) sixtyOne += "가";
  for (int i = 0; i < 60; ++i) oddCut += "가";
  board.post("action=GongWrite_Ok2&job=New&title=" + percentEncode(sixtyOne) + "&bigo=b" + kPw);
  board.post("action=GongWrite_Ok2&job=New&title=" + percentEncode(oddCut) + "&bigo=b" + kPw);
  EXPECT_EQ(board.find(1)->title, sixtyOne.substr(0, 120));
  EXPECT_EQ(board.find(2)->title, oddCut.substr(0, 119));
}

TEST(Save, AnEditKeepsNumberDateAndCounterAndShowsTheNoticeUncounted) {
  Board board;
  board.add(12, "옛 제목", "옛 본문", 5, "2001-05-17");
  // "%20%2012" arrives as "  12", and the leading blanks do not stop the number from being found.
  const auto r = board.post("action=GongWrite_Ok2&job=Edit&nyno=%20%2012&page=2&title=" +
                            percentEncode("새 제목") + "&bigo=" + percentEncode("새 본문") + kPw);
  const auto n = board.find(12);
  EXPECT_EQ(n->title, "새 제목");
  EXPECT_EQ(n->body, "새 본문");
  EXPECT_EQ(n->date, "2001-05-17");
  EXPECT_EQ(n->views, 5);
  // The view that follows equals a visitor's view of page 2, except for counting.
  const std::string visitor = board.get("action=GongView2&page=2&nyno=12").out;
  EXPECT_EQ(r.out, visitor);
  // The notice had 5 views. The edit's reply did not count one, and the visitor's request brought
  // it to 6.
  EXPECT_EQ(board.find(12)->views, 6);  // only the visitor's view counted
}

TEST(Save, AnEditOfAMissingNumberStoresNothing) {
  Board board;
  board.add(1, "하나", "본문");
  const auto r = board.post("action=GongWrite_Ok2&job=Edit&nyno=9&title=x&bigo=y" + kPw);
  // A view with an empty cell follows, and no record is added.
  EXPECT_TRUE(has(r.out, "<td  bgcolor=\"#efefef\">&nbsp; </td>"));  // the view, empty
  ASSERT_EQ(board.all().size(), 1u);
  EXPECT_EQ(board.find(1)->title, "하나");
}

TEST(Save, AnotherJobStoresNothingAndWritesNothing) {
  Board board;
  // The job is compared exactly, so a different case or a longer word gives an empty reply and
  // stores nothing.
  for (const std::string job : {"", "new", "Editor", "NEW"}) {
    EXPECT_EQ(board.post("action=GongWrite_Ok2&job=" + job + "&nyno=1&title=x&bigo=y" + kPw).out, "");
  }
  EXPECT_TRUE(board.all().empty());
}

TEST(Save, TheTableIsOpenedBeforeTheJobIsLookedAt) {
  Board board;
  // Every table file is removed, so every job fails the same way, including ones that would
  // otherwise write nothing.
  for (const char* f : {"Gong.dbf", "Gong.dbt", "Gong1.ndx", "Gong2.ndx", "Gong3.ndx"})
    std::remove((board.dir() + "/" + f).c_str());
  for (const std::string job : {"", "Other", "New", "Edit"}) {
    const auto r = board.post("action=GongWrite_Ok2&job=" + job + "&nyno=1&title=x&bigo=y" + kPw);
    EXPECT_TRUE(has(r.out, "<p>An Error occured!</p>")) << job << ": " << r.out;
  }
}

TEST(Editor, ShowsTheStoredNoticeAndAnotherJobGetsTheBareForm) {
  Board board;
  board.add(12, "A B", "줄 하나\r\n줄 둘   ");
  const std::string edit =
      board.post("action=GongWrite2&job=Edit&page=2&nyno=%20%2012" + kPw).out;
  // The number is written back with the blanks it was sent with.
  EXPECT_TRUE(has(edit, "      <input type=HIDDEN name=\"nyno\"   value=  12> \r\n"));
  // Blanks in the title are written as &nbsp; and the body's trailing blanks are dropped.
  EXPECT_TRUE(has(edit, "name=title value=A&nbsp;B></TD></TR>"));
  EXPECT_TRUE(has(edit, "WRAP=soft >줄 하나\r\n줄 둘</TEXTAREA> \r\n"));
  // Any other job: no password test, no job or password line, empty values.
  const std::string other = board.post("action=GongWrite2&job=new&page=2&nyno=12").out;
  EXPECT_FALSE(has(other, "name=\"job\""));
  EXPECT_FALSE(has(other, "name=\"password\""));
  EXPECT_TRUE(has(other, "name=title value=></TD></TR>"));
  EXPECT_TRUE(has(other, "      <input type=HIDDEN name=\"page\"   value=2> \r\n"));
  // Where two notices share a number, the last of them is edited.
  board.add(12, "둘째 열둘", "");
  EXPECT_TRUE(has(board.post("action=GongWrite2&job=Edit&nyno=12" + kPw).out,
                  "value=둘째&nbsp;열둘>"));
}

TEST(Editor, WritesTheStoredTextSoThatABrowserShowsItAsStored) {
  Board board;
  board.add(3, "\"R&D\" <연구> '팀'\t끝", "a < b && c\r\n</textarea> &amp; >");
  board.add(4, "제목", "\r\n첫 줄이 빈 본문");
  const std::string three = board.post("action=GongWrite2&job=Edit&nyno=3" + kPw).out;
  // In the title value, quotes, &, blanks, <, >, apostrophes and tabs all become references, since
  // the value is unquoted.
  EXPECT_TRUE(has(three, "                  <INPUT maxLength=60 size=60 name=title "
                         "value=&quot;R&amp;D&quot;&nbsp;&lt;연구&gt;&nbsp;&#39;팀&#39;&#9;끝></TD></TR>\r\n"));
  // In the body only < and & are escaped, so "</textarea>" cannot end the text area and "&amp;"
  // shows as typed. The > and the CRLF are kept.
  EXPECT_TRUE(has(three, "WRAP=soft >a &lt; b &amp;&amp; c\r\n&lt;/textarea> &amp;amp; ></TEXTAREA> \r\n"));
  // A browser drops the first line break after the start tag: one more goes in front.
  EXPECT_TRUE(has(board.post("action=GongWrite2&job=Edit&nyno=4" + kPw).out,
                  "WRAP=soft >\r\n\r\n첫 줄이 빈 본문</TEXTAREA> \r\n"));
}

TEST(Delete, HidesTheNoticeShowsTheListAndARepeatWritesNothing) {
  Board board;
  board.addRange(1, 23);
  // The number arrives as "   17", and the delete takes this password, which differs from the one
  // used for saves.
  const std::string request = "action=GongDelOk2&page=2&nyno=%20%20%2017&pwd=3081726";
  const auto r = board.post(request);
  EXPECT_FALSE(board.find(17).has_value());
  EXPECT_EQ(r.out, board.get("action=GongList2&page=2").out);
  EXPECT_FALSE(has(r.out, "공지 17"));
  EXPECT_TRUE(has(r.out, "공지 18"));
  EXPECT_EQ(board.post(request).out, "");  // already gone: nothing at all
  // all() still counts the deleted record, which stays in the table marked.
  EXPECT_EQ(board.all().size(), 23u);      // the record stays, marked
}

// --- The administrator's walk through the real forms --------------------------

// The hidden fields of a form as a browser sends them: unquoted values run to
// the end of the tag, leading blanks skipped.
std::map<std::string, std::string> hiddenFields(const std::string& page) {
  // Reads the value after each "value=" up to the next '>', strips surrounding quotes and then
  // leading blanks: "value=  12>" gives "12". A later field with the same name replaces an earlier
  // one. Only the lowercase "<input type=HIDDEN name=\"" spelling is found.
  std::map<std::string, std::string> fields;
  const std::string marker = "<input type=HIDDEN name=\"";
  for (std::size_t at = page.find(marker); at != std::string::npos; at = page.find(marker, at + 1)) {
    const std::size_t nameStart = at + marker.size();
    const std::string name = page.substr(nameStart, page.find('"', nameStart) - nameStart);
    std::size_t v = page.find("value=", nameStart) + 6;
    std::string value = page.substr(v, page.find('>', v) - v);
    if (!value.empty() && value.front() == '"') value = value.substr(1, value.size() - 2);
    value.erase(0, value.find_first_not_of(' '));
    fields[name] = value;
  }
  return fields;
}

std::string formBody(const std::map<std::string, std::string>& fields) {
  std::string body;
  // std::map hands out the names in sorted order. Each value is percent-encoded and the pairs are
  // joined with '&'.
  for (const auto& [name, value] : fields) body += (body.empty() ? "" : "&") + name + "=" + percentEncode(value);
  return body;
}

TEST(Walk, AdministratorAddsEditsAndDeletesThroughTheForms) {
  Board board;
  board.addRange(1, 3);

  // New: list → write link → password page → editor → save → list shows it.
  std::string page = board.get("action=GongNew2&job=New").out;
  auto fields = hiddenFields(page);
  fields["password"] = "1827364";
  page = board.post(formBody(fields)).out;
  ASSERT_TRUE(has(page, "새로운 글쓰기"));
  fields = hiddenFields(page);
  fields["title"] = "새 공지";
  fields["bigo"] = "내용 첫 줄\r\n둘째 줄";
  page = board.post(formBody(fields)).out;
  EXPECT_TRUE(has(page, "nyno=   4\" >새 공지</A>"));

  // Edit: view → edit link → password → editor → save → view shows the change, uncounted.
  board.get("action=GongView2&page=1&nyno=4");
  page = board.get("action=GongEdit2&job=Edit&page=1&nyno=%20%20%204").out;
  fields = hiddenFields(page);
  fields["password"] = "3081726";
  page = board.post(formBody(fields)).out;
  ASSERT_TRUE(has(page, "게시물 고쳐쓰기"));
  fields = hiddenFields(page);
  fields["title"] = "고친 공지";
  fields["bigo"] = "고친 내용";
  page = board.post(formBody(fields)).out;
  EXPECT_TRUE(has(page, "&nbsp;고친 공지</td></tr>"));
  EXPECT_TRUE(has(page, "<tr><td>고친 내용 <br></td></tr> "));
  EXPECT_EQ(board.find(4)->views, 1);

  // Delete: delete link → confirm with password → list without it.
  page = board.get("action=GongDel2&page=1&nyno=%20%20%204").out;
  fields = hiddenFields(page);
  // The delete page's hidden fields plus the password remove notice 4. The three notices left fit
  // on one page.
  fields["pwd"] = "1827364";
  page = board.post(formBody(fields)).out;
  EXPECT_FALSE(has(page, "고친 공지"));
  EXPECT_TRUE(has(page, "<b>1/1&nbsp;page</b>"));
  EXPECT_FALSE(board.find(4).has_value());
}

TEST(Concurrency, EightSavesAtOnceGetEightNumbers) {
  Board board;
  std::vector<std::thread> savers;
  for (int i = 0; i < 8; ++i) {
    // Each saver posts a different title, so the set of titles shows whether every save was
    // stored.
    savers.emplace_back([&board, i] {
      board.post("action=GongWrite_Ok2&job=New&title=t" + std::to_string(i) + "&bigo=b" + kPw);
    });
  }
  for (auto& t : savers) t.join();
  std::set<long long> numbers;
  std::set<std::string> titles;
  for (const auto& n : board.all()) {
    numbers.insert(n.nyno);
    titles.insert(n.title);
  }
  // Eight saves at once get eight different numbers, 1 to 8, with none reused.
  EXPECT_EQ(numbers, (std::set<long long>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(titles.size(), 8u);
}

}  // namespace
}  // namespace tavrix
