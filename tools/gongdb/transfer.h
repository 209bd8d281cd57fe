// import and export as functions: notices between a table and the bytes of
// an exchange file (notice_io.h).
//
// An import is all or nothing. The whole file is read and every notice
// checked before the table changes: its form, its encoding (UTF-8; a CSV
// file may be CP949), its texts in CP949 and within their fields, its date
// (dates.h), its number (neither live in the table nor given twice, unless
// the notices are renumbered) and the widths of its numbers. Then all of
// them are added as one batch under one table lock and made durable at once.
// A refusal throws std::runtime_error naming the line; the table is as it was.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/date.h"
#include "notice_io.h"
#include "notice_table.h"

namespace gongdb {

struct ImportOptions {
  Format format = Format::JsonLines;
  // The file's numbers ignored: every notice numbered on from the highest
  // live number, in file order.
  bool renumber = false;
  std::optional<tavrix::DateFormat> dateFormat;  // else the table's (chooseDateFormat)
};

struct ImportResult {
  std::size_t added = 0;
  long long firstNumber = 0;  // the lowest and highest numbers added
  long long lastNumber = 0;
  const char* encoding = "UTF-8";  // the file's
  DateChoice dates;
};

// Adds the notices in `bytes`, a file called `name` in messages, to the
// table in `dir`.
ImportResult importNotices(const std::string& dir, std::string_view bytes, const std::string& name,
                           const ImportOptions& options);

// Every live notice of the table in `dir`, lowest number first, in UTF-8;
// CSV after a header line, and with `bom` after a byte-order mark.
std::string exportNotices(const std::string& dir, Format format, bool bom);

}  // namespace gongdb
