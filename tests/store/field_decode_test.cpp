// Numbers read from a table's fields: whole numbers are read directly, the
// rest by strtod, and both give what strtod gives for every form a table
// may hold, the board's own and other tools'.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/text.h"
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

TEST(FourWide, RightAlignsInFourColumnsAndNeverCuts) {
  EXPECT_EQ(fourWide(7), "   7");
  EXPECT_EQ(fourWide(1234), "1234");
  EXPECT_EQ(fourWide(65535), "65535");
  EXPECT_EQ(fourWide(-5), "  -5");
  EXPECT_EQ(fourWide(0), "   0");
}

}  // namespace
}  // namespace tavrix::store
