// Request decoding: splitting, unescaping, lookups and reading the body.
#include <gtest/gtest.h>

#include <deque>

#include "frontend/decode.h"

namespace tavrix {
namespace {

struct SplitCase {
  const char* raw;
  ParamList expected;
};

// Each expected list below follows from how splitParams treats the raw text. "a=1=2" splits at the
// first '=' only, so the value keeps "1=2". '+' becomes a blank in names and values alike. "%00"
// ends the decoded text, so "ab%00cd" yields "ab". A non-hex digit counts as zero: "%4G" gives
// 0x40, "%G1" gives 0x01, and "%zz" gives a zero byte that cuts the text the same way.
TEST(SplitParams, DecodesPiecesInOrder) {
  const SplitCase cases[] = {
      SplitCase{"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
      SplitCase{"a", {{"a", ""}}},
      SplitCase{"a=", {{"a", ""}}},
      SplitCase{"=x", {{"", "x"}}},
      SplitCase{"a=1=2", {{"a", "1=2"}}},
      SplitCase{"a+b=c+d", {{"a b", "c d"}}},
      SplitCase{"v=50%25", {{"v", "50%"}}},
      SplitCase{"v=%2B", {{"v", "+"}}},
      SplitCase{"v=%B0%F8", {{"v", "\xB0\xF8"}}},
      SplitCase{"v=ab%00cd", {{"v", "ab"}}},
      SplitCase{"v=ab%zzcd", {{"v", "ab"}}},
      SplitCase{"v=%4G", {{"v", "\x40"}}},
      SplitCase{"v=%G1x", {{"v", "\x01x"}}},
      SplitCase{"v=ab%4", {{"v", "ab%4"}}},   // a trailing escape stays inside the text
      SplitCase{"v=ab%", {{"v", "ab%"}}},
      SplitCase{"n%41me=%41", {{"nAme", "A"}}},
      SplitCase{"action=GongList1&action=GongView1",
                  {{"action", "GongList1"}, {"action", "GongView1"}}},
      SplitCase{"", {}},                   // empty pieces yield nothing
      SplitCase{"&&a=1&", {{"a", "1"}}},
  };
  // Streaming c.raw after the check labels a failing case with its input.
  for (const auto& c : cases) EXPECT_EQ(splitParams(c.raw), c.expected) << c.raw;
}

// Only ASCII letters are folded, and bytes above 0x7F compare exactly. "action" and "Action" both
// match "ACTION", so the result shows the earlier entry wins.
TEST(GetParam, IgnoresAsciiCaseAndTakesTheFirstMatch) {
  const ParamList params = {{"PAGE", "3"}, {"action", "GongList1"}, {"Action", "GongView1"},
                            {"\xB0\xF8", "x"}};
  EXPECT_EQ(getParam(params, "page"), "3");
  EXPECT_EQ(getParam(params, "PaGe"), "3");
  EXPECT_EQ(getParam(params, "ACTION"), "GongList1");
  EXPECT_EQ(getParam(params, "pag"), "");       // lengths must be equal
  EXPECT_EQ(getParam(params, "page "), "");     // no trimming
  EXPECT_EQ(getParam(params, "nyno"), "");      // absent gives the empty text
  EXPECT_EQ(getParam(params, "\xB0\xF8"), "x");  // other bytes compare exactly
  EXPECT_EQ(getParam(params, "\x90\xF8"), "");
}

TEST(Unescape, ReadsHexDigitsOfEitherCaseAndCountsOthersAsZero) {
  // Each case builds "%", c, "1", so the expected byte is 16*v+1: for example 'f' gives 16*15+1 =
  // 241, and 'G' or ' ' give 1.
  const std::pair<char, int> cases[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'F', 15}, {'a', 10},
                                        {'f', 15}, {'G', 0}, {'g', 0}, {'%', 0}, {' ', 0}};
  for (auto [c, v] : cases)
    EXPECT_EQ(unescape(std::string("%") + c + "1"), std::string(1, static_cast<char>(16 * v + 1))) << c;
}

// An Input that hands out its bytes in fixed pieces and can report "nothing
// ready" as a quiet, never-closed standard input would.
class PieceInput : public Input {
 public:
  PieceInput(std::deque<std::string> pieces) : pieces_(std::move(pieces)) {}
  // Each call returns at most the rest of the front piece, even when n is larger, so a caller sees
  // short reads. It returns 0 once every piece is used up, which is how end of input shows.
  std::size_t read(char* buffer, std::size_t n) override {
    ++reads;
    if (pieces_.empty()) return 0;
    std::string& p = pieces_.front();
    std::size_t k = std::min(n, p.size());
    p.copy(buffer, k);
    p.erase(0, k);
    if (p.empty()) pieces_.pop_front();
    return k;
  }
  // Readiness is not simulated: readIfReady behaves exactly like read.
  std::size_t readIfReady(char* buffer, std::size_t n) override { return read(buffer, n); }
  // Counts every call, so a test can prove no read took place.
  int reads = 0;

 private:
  std::deque<std::string> pieces_;
};

// An empty length leaves CONTENT_LENGTH out entirely, so tests can cover a missing length. The
// default query "q=1" makes a GET result easy to recognise.
EnvList envWith(std::string method, std::string length, std::string query = "q=1") {
  EnvList env = {{"REQUEST_METHOD", method}, {"QUERY_STRING", query}};
  if (!length.empty()) env.emplace_back("CONTENT_LENGTH", length);
  return env;
}

TEST(RawRequestText, GetTakesTheQueryStringAndReadsNothing) {
  PieceInput in({"body=1"});
  // Only the exact method "GET" takes the query string. Even with a length of 6 and a body
  // waiting, reads stays 0.
  EXPECT_EQ(rawRequestText(envWith("GET", "6"), in), "q=1");
  EXPECT_EQ(in.reads, 0);
}

TEST(RawRequestText, OtherMethodsReadTheBodyOnly) {
  // A lower-case "get", an empty method and "PUT" all read the body as POST does.
  for (const char* method : {"POST", "get", "", "PUT"}) {
    PieceInput in({"a=1&", "b=2"});
    EXPECT_EQ(rawRequestText(envWith(method, "7"), in), "a=1&b=2") << method;
  }
}

TEST(RawRequestText, ReadsExactlyTheAnnouncedLengthOverShortReads) {
  // The pieces arrive as 2, 1 and 6 bytes. Reading repeats until 6 bytes are in, and the "XYZ"
  // past the length stays unread.
  PieceInput in({"ab", "c", "defXYZ"});
  EXPECT_EQ(rawRequestText(envWith("POST", "6"), in), "abcdef");
}

TEST(RawRequestText, ABodyThatStopsEarlyYieldsOnlyWhatArrived) {
  PieceInput in({"a=1"});
  // The length is 100, but read returns 0 after 3 bytes, which ends the body with no padding.
  EXPECT_EQ(rawRequestText(envWith("POST", "100"), in), "a=1");
}

TEST(RawRequestText, MissingZeroNegativeOrBadLengthReadsToTheEnd) {
  for (const char* length : {"", "0", "-5", "abc"}) {
    PieceInput in({"a=1", "&b=2"});
    EXPECT_EQ(rawRequestText(envWith("POST", length), in), "a=1&b=2") << length;
  }
}

// One byte over kMaxBodyBytes throws before any read (reads stays 0), while exactly kMaxBodyBytes
// passes, so the limit is inclusive.
TEST(RawRequestText, RefusesABodyOverTheLimit) {
  PieceInput in({"a=1"});
  EXPECT_THROW(rawRequestText(envWith("POST", std::to_string(kMaxBodyBytes + 1)), in),
               std::exception);
  EXPECT_EQ(in.reads, 0);
  PieceInput exact({"a=1"});
  EXPECT_NO_THROW(rawRequestText(envWith("POST", std::to_string(kMaxBodyBytes)), exact));
}

TEST(FillEnv, CapturesAll26VariablesInOrder) {
  std::string method = "REQUEST_METHOD=POST", url = "URL=/x", decoy = "URLX=1", again = "URL=/y",
              noValue = "NOEQUALS";
  // "URLX=1" must not count as URL, "NOEQUALS" has no value, and URL appears twice.
  char* envp[] = {decoy.data(), noValue.data(), method.data(), url.data(), again.data(), nullptr};
  EnvList env = fillEnv(Environment(envp));
  // The result is a fixed list of 26 names in a set order, whatever envp holds; REQUEST_METHOD
  // sits at index 17 and URL is last. A variable absent from envp, asked for here in lower case,
  // reads as empty text.
  ASSERT_EQ(env.size(), 26u);
  EXPECT_EQ(env.front().first, "HTTP_HOST");
  EXPECT_EQ(env[17], (EnvList::value_type{"REQUEST_METHOD", "POST"}));
  EXPECT_EQ(env.back(), (EnvList::value_type{"URL", "/x"}));  // the first setting counts
  EXPECT_EQ(getEnv(env, "query_string"), "");
}

}  // namespace
}  // namespace tavrix
