// What the two view pages show of the current record, and the view they
// count: date, title and body (CR LF as "<br>"), and under a visitor's
// look-up one more on the record's counter. The caller holds the table lock
// for readAndCount, so the counter is read and written back as one step, and
// makes the shown texts with shownNotice once the lock is let go.
#pragma once

#include <string>

#include "pages/pages.h"
#include "store/db_server.h"

namespace tavrix {

struct StoredNotice {
  long long number = 0;
  std::string date, title, body;  // as stored
};

struct ShownNotice {
  std::string number;  // four characters, leading blanks kept
  std::string date;
  std::string title;
  std::string body;
};

StoredNotice readAndCount(DbServer& db, ViewMode mode);
ShownNotice shownNotice(const StoredNotice& stored);

}  // namespace tavrix
