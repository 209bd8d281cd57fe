// The page object: its exact bytes, and that a page goes out in one write.
#include <gtest/gtest.h>

#include "html/escape.h"
#include "html/html.h"
#include "support/capture_output.h"

namespace tavrix {
namespace {

using test::CaptureOutput;

// The 35 bytes are the 23-byte Content-type line, its CRLF, the empty line's CRLF, "<HTML>" and a
// CRLF.
const std::string kNewPage = "Content-type: text/html\r\n\r\n<HTML>\r\n";

TEST(Html, ANewPageHoldsTheHeaderAndNothingIsWritten) {
  CaptureOutput out;
  Html page(out);
  EXPECT_EQ(page.pageText(), kNewPage);
  EXPECT_EQ(page.pageText().size(), 35u);
  EXPECT_TRUE(out.writes.empty());
}

TEST(Html, OutAppendsTheTextUnchangedWithCrLf) {
  CaptureOutput out;
  Html page(out);
  // out appends its text unchanged plus CRLF, even for an empty string. lnBreak adds "<BR>" on a
  // line of its own, and the calls chain.
  page.out("").out("<b>&\"'</b>").lnBreak();
  EXPECT_EQ(page.pageText(), kNewPage + "\r\n<b>&\"'</b>\r\n<BR>\r\n");
}

TEST(Html, DestroyWritesTheWholePageInOneWrite) {
  CaptureOutput out;
  Html page(out);
  // destroy appends the closing tags and a " \r\n" line to the page itself and then writes the
  // whole page.
  page.destroy();
  const std::string once = kNewPage + "</BODY>\r\n</HTML>\r\n \r\n";
  ASSERT_EQ(out.writes.size(), 1u);
  EXPECT_EQ(out.writes[0], once);
  // The page stays open: a second destroy sends everything again.
  page.out("x").destroy();
  ASSERT_EQ(out.writes.size(), 2u);
  // The second write holds the first closing tags, then "x", then the closing tags again.
  EXPECT_EQ(out.writes[1], once + "x\r\n</BODY>\r\n</HTML>\r\n \r\n");
}

TEST(Html, ShowWrapsThePageSoFarInAComment) {
  CaptureOutput out;
  Html page(out);
  // show appends the page so far, wrapped in an HTML comment, to the page.
  page.show();
  EXPECT_EQ(page.pageText(), kNewPage + "<!--" + kNewPage + "-->\r\n");
}

TEST(Html, APageNeverDestroyedWritesNothing) {
  CaptureOutput out;
  {
    Html page(out);
    page.out("lost");
  }
  // Nothing is written when the page goes out of scope: only destroy writes.
  EXPECT_TRUE(out.writes.empty());
}

TEST(RawWriters, StdOutAddsALoneLineFeedAndStdOutNlfNothing) {
  CaptureOutput out;
  // The return value is the number of bytes written, counting the added line feed.
  EXPECT_EQ(stdOut(out, ""), 1u);
  EXPECT_EQ(stdOut(out, "ab"), 3u);
  EXPECT_EQ(stdOutNlf(out, "cd"), 2u);
  EXPECT_EQ(out.writes, (std::vector<std::string>{"\n", "ab\n", "cd"}));
}

TEST(Escape, RequestTextBecomesCharacterReferences) {
  EXPECT_EQ(escapeRequestText("GongList1"), "GongList1");
  EXPECT_EQ(escapeRequestText("12"), "12");
  // Markup characters, quotes, the blank, the tab and control bytes each become a decimal
  // character reference, while letters and digits pass as they are.
  EXPECT_EQ(escapeRequestText("<b>&\"' \t\x01"), "&#60;b&#62;&#38;&#34;&#39;&#32;&#9;&#1;");
  EXPECT_EQ(escapeRequestText("\xB0\xF8"), "\xB0\xF8");  // EUC-KR bytes pass
}

TEST(Encoding, PageLiteralsAreEucKr) {
  // These checks hold only when the compiler stores narrow string literals as EUC-KR.
  EXPECT_EQ(std::string("확인"), "\xC8\xAE\xC0\xCE");
  EXPECT_EQ(std::string("공지사항"), "\xB0\xF8\xC1\xF6\xBB\xE7\xC7\xD7");
}

}  // namespace
}  // namespace tavrix
