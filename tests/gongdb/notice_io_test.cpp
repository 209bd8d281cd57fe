// The exchange formats on their own: what the readers take, what they
// refuse (naming the line), and what the writers write.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gongdb/notice_io.h"

namespace gongdb {
namespace {

using ::testing::HasSubstr;

std::string u8s(const char8_t* s) { return reinterpret_cast<const char*>(s); }

TEST(NoticeIo, JsonLinesTakeEveryFormOfValue) {
  const std::string text = std::string(kUtf8Bom) +
                           "{\"TITLE\":\"q\\\" b\\\\ s\\/ \\b\\f\\n\\r\\t \\u00e9\\uC11C \\ud83d\\ude00\","
                           "\"nyno\":\"12\",\"qty\":null,\"nydate\":\"\",\"bigo\":null}\r\n"
                           "\n"
                           "  \t\r\n"
                           "{ \"nyno\" : 7 , \"qty\" : 3, \"nydate\" : \"2001-05-17\", \"title\" : \"" +
                           u8s(u8"가") + "\" }";
  const auto records = readJsonLines(text);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].line, 1u);
  const std::string title = u8s(u8"q\" b\\ s/ \b\f\n\r\t é서 😀");  // outside the check, which quotes in EUC-KR
  EXPECT_EQ(records[0].title, title);
  EXPECT_EQ(records[0].nyno, 12);
  EXPECT_FALSE(records[0].qty);
  EXPECT_FALSE(records[0].date);
  EXPECT_EQ(records[0].body, "");
  EXPECT_EQ(records[1].line, 4u);
  EXPECT_EQ(records[1].nyno, 7);
  EXPECT_EQ(records[1].qty, 3);
  EXPECT_EQ(records[1].date, "2001-05-17");
  EXPECT_EQ(records[1].title, u8s(u8"가"));
}

TEST(NoticeIo, JsonLinesFaultsNameTheirLine) {
  struct Case {
    std::string text;
    std::string reason;
  };
  // Each text must be refused with a message that contains its reason. Reasons without a "line N:"
  // prefix are matched as substrings only. A lone surrogate, a raw tab inside a string, a trailing
  // comma and text after the object are all refused as "not JSON".
  const std::vector<Case> cases = {
      {"{\"title\":\"a\"}\n{\"title\": }\n", "line 2: not JSON"},
      {"{\"title\":\"a\"}\n\n[1,2]\n", "line 3: not a JSON object"},
      {"\"title\"\n", "line 1: not a JSON object"},
      {"{\"title\":\"a\"} x\n", "line 1: not JSON"},
      {"{\"title\":\"a\",}\n", "line 1: not JSON"},
      {"{\"title\":\"\\ud800\"}\n", "line 1: not JSON"},
      {"{\"title\":\"tab\tinside\"}\n", "line 1: not JSON"},
      {"{\"title\":1}\n", "title must be a text"},
      {"{\"title\":true}\n", "title must be a text, a number or null"},
      {"{\"title\":\"a\",\"bigo\":[\"b\"]}\n", "bigo must be a text, a number or null"},
      {"{\"nyno\":1.5,\"title\":\"a\"}\n", "nyno is not a whole number >= 0: 1.5"},
      {"{\"nyno\":-3,\"title\":\"a\"}\n", "nyno is not a whole number >= 0: -3"},
      {"{\"qty\":\"x1\",\"title\":\"a\"}\n", "qty is not a whole number >= 0: x1"},
      {"{\"nyno\":12345678901234567890,\"title\":\"a\"}\n", "nyno is not a whole number"},
      {"{\"writer\":\"x\",\"title\":\"a\"}\n", "unknown field \"writer\""},
      {"{\"nyno\":1}\n", "line 1: no \"title\""},
  };
  // Only std::runtime_error is caught here. A reader that returns normally is a failure, and any
  // other exception type escapes and fails the test.
  for (const auto& c : cases) {
    try {
      readJsonLines(c.text);
      ADD_FAILURE() << "taken: " << c.text;
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.reason)) << c.text;
    }
  }
}

TEST(NoticeIo, CsvRowsKnowTheLineTheyStartOn) {
  const auto records = readCsv(std::string(kUtf8Bom) + "Title,BIGO,nyno\r\n" +
                               "a,\"one\r\ntwo\nthree\",1\r\n"
                               "\r\n"
                               "\"b \"\"q\"\"\",,\n"
                               "c,\"\",2");
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].line, 2u);
  EXPECT_EQ(records[0].body, "one\r\ntwo\nthree");
  EXPECT_EQ(records[1].line, 6u);
  EXPECT_EQ(records[1].title, "b \"q\"");
  EXPECT_FALSE(records[1].nyno);
  EXPECT_EQ(records[2].line, 7u);
  EXPECT_EQ(records[2].nyno, 2);
  try {
    readCsv("title,bigo\n\"a\nb\",c\nd\n");
    ADD_FAILURE() << "a short row taken";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("line 4: 1 fields where the header names 2"));
  }
}

TEST(NoticeIo, WrittenNoticesReadBackAsTheyWere) {
  NoticeRecord n;
  n.nyno = 12;
  n.date = "2001-05-17";
  n.title = u8s(u8"따옴표 \" 역슬래시 \\ 쉼표, \x1B");
  n.body = "a\r\nb\tc\n";
  n.qty = 0;
  EXPECT_EQ(toJsonLine(n), u8s(u8"{\"nyno\":12,\"nydate\":\"2001-05-17\",\"title\":\"따옴표 \\\" 역슬래시 \\\\ "
                               u8"쉼표, \\u001b\",\"bigo\":\"a\\r\\nb\\tc\\n\",\"qty\":0}\n"));
  EXPECT_EQ(toCsvRow(n), u8s(u8"12,\"2001-05-17\",\"따옴표 \"\" 역슬래시 \\ 쉼표, \x1B\",\"a\r\nb\tc\n\",0\n"));
  // The CSV reader takes its column names from a header, so csvHeader() goes in front of the row
  // before it is read back.
  for (const auto& back : {readJsonLines(toJsonLine(n)), readCsv(csvHeader() + toCsvRow(n))}) {
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].nyno, n.nyno);
    EXPECT_EQ(back[0].date, n.date);
    EXPECT_EQ(back[0].title, n.title);
    EXPECT_EQ(back[0].body, n.body);
    EXPECT_EQ(back[0].qty, n.qty);
  }
  // Unset optional fields are written as null. An unset body is written as "".
  NoticeRecord blank;
  blank.title = "t";
  EXPECT_EQ(toJsonLine(blank), "{\"nyno\":null,\"nydate\":null,\"title\":\"t\",\"bigo\":\"\",\"qty\":null}\n");
}

}  // namespace
}  // namespace gongdb
