// Text between the tool's users (UTF-8 terminals and files) and the table,
// whose text is CP949: the superset of EUC-KR that browsers submit for the
// board's EUC-KR forms and that Korean Windows tools write (똠 is 8C 63).
//
// Into the table the conversion is strict: text that is not valid UTF-8, or
// holds a character CP949 lacks, is an error naming what was being
// converted, so the board never serves bytes a browser reads wrongly. Out of
// the table bytes that are no CP949 are an error too, except for display,
// where they show as '?'.
//
// Exchange files are read as UTF-8; a CSV file that is not UTF-8 but reads
// as CP949 (what Korean Excel saves) is taken as CP949.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace gongdb {

std::string utf8ToTable(std::string_view utf8, std::string_view what);
std::string tableToUtf8(std::string_view stored, std::string_view what);
std::string tableToUtf8ForDisplay(std::string_view stored);

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF); if not, the offset of the first bad byte.
bool isUtf8(std::string_view text, std::size_t* badAt = nullptr);

// An exchange file's bytes as UTF-8, and the encoding they were read in.
struct DecodedFile {
  std::string text;
  const char* encoding;  // "UTF-8" or "CP949"
};

// UTF-8 when the bytes are UTF-8; else, for a `csv` file without a UTF-8
// byte-order mark, CP949 when they convert as that. Otherwise an error
// naming `name`, the line of the first byte that is no UTF-8, the encoding
// expected and the iconv(1) command that converts the file.
DecodedFile decodeExchangeFile(std::string_view bytes, const std::string& name, bool csv);

}  // namespace gongdb
