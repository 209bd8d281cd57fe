// Text between UTF-8 and the table's CP949, and how exchange files are read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gongdb/charset.h"

namespace gongdb {
namespace {

using ::testing::HasSubstr;

std::string u8s(const char8_t* s) { return reinterpret_cast<const char*>(s); }

TEST(Charset, TheTableHoldsCp949) {
  // 똠 and 뷁 exist in CP949 only, 가 in EUC-KR as well.
  // (Texts outside the checks: the checks quote their arguments in EUC-KR.)
  const std::string text = u8s(u8"똠뷁가 a"), cp949 = "\x8C\x63\x94\xEE\xB0\xA1 a";
  EXPECT_EQ(utf8ToTable(text, "t"), cp949);
  EXPECT_EQ(tableToUtf8(cp949, "t"), text);
  try {
    utf8ToTable(u8s(u8"ok 😀"), "line 3: title");
    ADD_FAILURE() << "an emoji has no CP949 form";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("line 3: title"));
    EXPECT_THAT(e.what(), HasSubstr("CP949"));
    EXPECT_THAT(e.what(), HasSubstr("byte 3"));
  }
  EXPECT_THROW(tableToUtf8("ab\xFF\xFF", "t"), std::runtime_error);
  const std::string shown = "ab?" + u8s(u8"똠");
  EXPECT_EQ(tableToUtf8ForDisplay("ab\xFF\x8C\x63"), shown);
}

TEST(Charset, Utf8IsCheckedStrictly) {
  struct Case {
    std::string bytes;
    bool ok;
    std::size_t badAt;
  };
  const std::vector<Case> cases = {
      {"", true, 0},
      {u8s(u8"가 a \U0001F600"), true, 0},
      {"\xEF\xBF\xBF\xF4\x8F\xBF\xBF", true, 0},  // U+FFFF and U+10FFFF
      {"ab\xC0\xAF", false, 2},                 // overlong "/"
      {"\xE0\x80\x80", false, 0},               // overlong
      {"a\xED\xA0\x80", false, 1},              // a surrogate
      {"\xF4\x90\x80\x80", false, 0},           // beyond U+10FFFF
      {"a\xE2\x82", false, 1},                  // cut short
      {"\x8C\x63", false, 0},                   // CP949
      {"a\x80", false, 1},
  };
  for (const auto& c : cases) {
    std::size_t at = 99;
    EXPECT_EQ(isUtf8(c.bytes, &at), c.ok) << c.bytes;
    if (!c.ok) {
      EXPECT_EQ(at, c.badAt) << c.bytes;
    }
  }
}

TEST(Charset, ExchangeFilesAreUtf8OrForCsvCp949) {
  const std::string utf8 = "title\n" + u8s(u8"똠") + "\n";
  const DecodedFile plain = decodeExchangeFile(utf8, "a.csv", true);
  EXPECT_EQ(plain.text, utf8);
  EXPECT_STREQ(plain.encoding, "UTF-8");

  const std::string cp949 = "title\n\x8C\x63\n";
  const DecodedFile excel = decodeExchangeFile(cp949, "a.csv", true);
  EXPECT_EQ(excel.text, utf8);
  EXPECT_STREQ(excel.encoding, "CP949");

  // A byte-order mark says UTF-8: bytes after it are not taken for CP949.
  try {
    decodeExchangeFile("\xEF\xBB\xBF" + cp949, "b.csv", true);
    ADD_FAILURE() << "CP949 after a UTF-8 byte-order mark taken";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("b.csv, line 2: not UTF-8 (it starts with the UTF-8 byte-order mark)"));
  }

  // JSON Lines must be UTF-8; the message says what the file reads as.
  try {
    decodeExchangeFile("{}\n{\"title\":\"\x8C\x63\"}\n", "a.jsonl", false);
    ADD_FAILURE() << "CP949 JSON taken";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("a.jsonl, line 2: not UTF-8"));
    EXPECT_THAT(e.what(), HasSubstr("iconv -f CP949 -t UTF-8 a.jsonl"));
  }
  // Neither encoding: what is expected and how to convert.
  try {
    decodeExchangeFile("title\nok\n\xFF\xFE\n", "-", true);
    ADD_FAILURE() << "bytes of no encoding taken";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("standard input, line 3: not UTF-8 nor CP949"));
    EXPECT_THAT(e.what(), HasSubstr("-t UTF-8"));
  }
}

}  // namespace
}  // namespace gongdb
