// What the two view pages show of a notice, and the view they count: date,
// title and body (CR LF as "<br>"), and under a visitor's look-up one more
// on the notice's counter. A page reads the notice under the shared table
// lock (readStored) and counts the view after it under the exclusive lock
// (countView): views made at the same moment wait for one another only for
// the counter's write, not for each other's reading. shownNotice makes the
// shown texts once the locks are let go.
#pragma once

#include <string>

#include "pages/pages.h"
#include "store/db_server.h"

namespace tavrix {

struct StoredNotice {
  long long number = 0;
  long record = 0;                // the record it was read from
  std::string date, title, body;  // as stored
};

struct ShownNotice {
  std::string number;  // four characters, leading blanks kept
  std::string date;
  std::string title;
  std::string body;
};

// The current record's notice, as stored.
StoredNotice readStored(const DbServer& db);
// One more on the counter of the notice `stored` holds, read and written
// back under one exclusive table lock, so views made at the same moment are
// all counted. `db` is the opening readStored read with; it is left on the
// notice's record. A notice deleted since it was read is not counted; one
// moved to another record meanwhile is found again by its number.
void countView(DbServer& db, const StoredNotice& stored);
ShownNotice shownNotice(const StoredNotice& stored);

}  // namespace tavrix
