// The notice table as the tool reads and writes it: one notice at a time in
// UTF-8 on the tool's side, CP949 in the table, and what a batch of new
// notices must respect: the widths of the table's fields, the numbers in
// use, and the format of its dates.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/date.h"
#include "notice_io.h"
#include "store/db_server.h"

namespace gongdb {

// The current record's five fields, texts without trailing blanks, in UTF-8.
NoticeRecord currentNotice(const tavrix::DbServer& db);

// The highest live notice number in order 1; 0 on a table without one.
long long highestLiveNumber(tavrix::DbServer& db);

// Whether a live notice has number `nyno` (order 1 is selected after).
bool isLiveNumber(tavrix::DbServer& db, long long nyno);

// The date format new notices get in this table, and why.
struct DateChoice {
  tavrix::DateFormat format;
  std::string source;  // "as given", "as the table's notices have them", "the board's, from the locale"
};

// `given` when there is one; else the format the newest live notices' dates
// are in (dates.h); else, for a table without dated notices, the process's
// format (the board's, from the locale).
DateChoice chooseDateFormat(tavrix::DbServer& db, const std::optional<tavrix::DateFormat>& given);

// A notice ready for the table: texts already in CP949.
struct TableNotice {
  long long nyno = 0;
  std::string date;
  std::string title;
  std::string body;
  std::optional<long long> qty;  // nothing: left blank, as the board leaves it
};

// Refuses (before a batch starts) a number wider than the table's field,
// which would otherwise fail half way through the batch.
void checkFits(const tavrix::DbServer& db, const std::string& field, long long highest);

// Refuses (before a batch starts) a title or date longer than its field in
// this table, rather than have it cut; `where` names the notice.
void checkTextsFit(const tavrix::DbServer& db, const TableNotice& n, const std::string& where);

// Appends one notice. The caller holds the table lock for a batch.
void appendNotice(tavrix::DbServer& db, const TableNotice& n);

// Notice numbers that more than one live record holds, lowest first, each
// with the numbers of those records. Reads the table in record order, not
// by an index, which would show only one of them.
struct DuplicateNumber {
  long long nyno = 0;
  std::vector<long> records;
};
std::vector<DuplicateNumber> duplicateLiveNumbers(tavrix::DbServer& db);

}  // namespace gongdb
