// Numbers read from a table's fields: whole numbers are read directly, the
// rest by strtod, and both give what strtod gives for every form a table
// may hold, the board's own and other tools'. Numbers written: whole ones
// directly, the rest by printf, and both as "%*.*f" writes them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/text.h"
#include "core/value.h"
#include "store/dbf_table.h"

namespace tavrix::store {
namespace {

TEST(FieldDecode, NumbersReadAsStrtodReadsThem) {
  const FieldDesc n{"QTY", 'N', 10, 0, 0};
  const char* cases[] = {"         7", "      1234", "0000000042", "-        5", "        -5", "+3        ",
                         "          ", "",           "  12  34  ", "12abc     ", "   3.50   ", "  -0      ",
                         "1e3       ", "0x1A      ", "  999999999999999", "  1234567890123456789",
                         "\t 17     "};
  std::vector<std::string> raws(std::begin(cases), std::end(cases));
  raws.push_back(std::string(" 12\0 99   ", 10));  // a NUL ends what strtod reads
  for (const std::string& raw : raws) {
    SCOPED_TRACE("\"" + raw + "\"");
    const double want = std::strtod(raw.c_str(), nullptr);
    const double got = decodeField(n, raw).number();
    EXPECT_EQ(got, want);
    EXPECT_EQ(std::signbit(got), std::signbit(want));
  }
}

TEST(FieldEncode, NumbersWrittenAsPrintfWritesThemOrRefusedWhenTooWide) {
  struct Case {
    int length, decimals;
    double value;
  };
  const Case cases[] = {{10, 0, 625},  {10, 0, 0},       {5, 0, -0.0}, {4, 0, 9999},  {4, 0, -999},
                        {4, 0, 10000}, {4, 0, -1000},    {3, 0, 1e20}, {17, 0, 1e15}, {16, 0, -123456789012345},
                        {6, 2, 3},     {10, 0, 2.5},     {10, 0, 3.5}, {8, 3, -1.25}, {1, 0, 7},
                        {10, 0, NAN},  {12, 0, INFINITY}};
  for (const Case& c : cases) {
    const FieldDesc f{"QTY", 'N', static_cast<std::size_t>(c.length), c.decimals, 0};
    char want[64];
    std::snprintf(want, sizeof want, "%*.*f", c.length, c.decimals, c.value);
    SCOPED_TRACE(want);
    if (std::string(want).size() > static_cast<std::size_t>(c.length)) {
      try {
        encodeField(f, Value(c.value), "t.dbf");
        ADD_FAILURE() << "no error for a number wider than its field";
      } catch (const Error& e) {
        EXPECT_EQ(e.genCode, static_cast<std::uint32_t>(GenCode::DataWidth));
      }
    } else {
      EXPECT_EQ(encodeField(f, Value(c.value), "t.dbf"), want);
    }
  }
}

TEST(FourWide, RightAlignsInFourColumnsAndNeverCuts) {
  EXPECT_EQ(fourWide(7), "   7");
  EXPECT_EQ(fourWide(1234), "1234");
  EXPECT_EQ(fourWide(65535), "65535");
  EXPECT_EQ(fourWide(-5), "  -5");
  EXPECT_EQ(fourWide(0), "   0");
}

}  // namespace
}  // namespace tavrix::store
