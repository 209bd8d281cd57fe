// What the two view pages read of the table, and the view they count: the
// notice shown (date, title and body; CR LF shown as "<br>") and, for the
// board view, the numbers of the newest and oldest notices; under a
// visitor's look-up one more on the notice's counter.
//
// readView reads under the shared table lock and counts afterwards under the
// exclusive one, so views made at the same moment wait for one another only
// for the counter's write. A process that serves many requests keeps what it
// read for the last few addresses viewed, with the table's content mark; a
// counted view of the same address whose mark still holds under the
// exclusive lock (nothing but counters changed since) is answered from it
// and counted under that one lock. The shown texts are made once the locks
// are let go, and kept with the rest.
#pragma once

#include <functional>
#include <memory>
#include <optional>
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

struct ViewRead {
  std::optional<StoredNotice> notice;  // none: no notice to show
  std::string newest, oldest;          // the board view's ends, four wide
  ShownNotice shown;                   // the notice's shown texts; blank when none
};

// The current record's notice, as stored.
StoredNotice readStored(const DbServer& db);

// One more on the counter of the notice `stored` holds, read and written
// back under one exclusive table lock, so views made at the same moment are
// all counted. A notice deleted since it was read is not counted; one a pack
// moved meanwhile is found again by its number.
void countView(DbServer& db, const StoredNotice& stored);

// What `read` reads from `db` (positioned in order 1) for the view at
// `address` (the page and what it was asked for, nothing else), counting the
// view of the notice read (countView) when `counted`. A kept view is shared,
// not copied.
std::shared_ptr<const ViewRead> readView(DbServer& db, const std::string& address, bool counted,
                                         const std::function<void(DbServer&, ViewRead&)>& read);

}  // namespace tavrix
