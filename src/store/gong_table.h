// The notice table Gong: its files, its layout, its three indexes, and the
// opening every page routine uses. The board itself never creates or
// re-indexes the table; the table tool does, with the functions below.
#pragma once

#include <string>
#include <vector>

#include "store/db_server.h"

namespace tavrix {

// The notice table's fields.
inline constexpr char kNyno[] = "NYNO";      // the notice number, N(10)
inline constexpr char kNydate[] = "NYDATE";  // the posting date as text, C(10)
inline constexpr char kTitle[] = "TITLE";    // C(120)
inline constexpr char kBigo[] = "BIGO";      // the body, a memo
inline constexpr char kQty[] = "QTY";        // the view counter, N(10)

struct GongIndex {
  const char* file;        // without extension
  const char* expression;  // key expression
};

// Order 1 by notice number, 2 by posting date, 3 by the first 100 bytes of
// the title.
inline constexpr GongIndex kGongIndexes[3] = {
    {"Gong1", "NYNO"}, {"Gong2", "NYDATE"}, {"Gong3", "LEFT(TITLE,100)"}};

// The record-server settings every program on the table uses, once per
// process: tables opened shared, records marked deleted hidden.
void useBoardTableSettings();

// Opens Gong in the current folder (or in `dir`) with Gong1, Gong2 and
// Gong3 attached in that order and order 1 selected.
DbServer gongDbOpen();
DbServer gongDbOpen(const std::string& dir);

// The board's opening of Gong in the current folder, for one request. A CGI
// process opens the table for its one request and closes it. A FastCGI
// worker (keepBoardTableBetweenRequests(true)) keeps the opening after a
// request that ended well and takes it up again for the next one, as long
// as Gong.jnl and Gong.dbf are still the files it opened (looked at once a
// tenth of a second at most, and before every durable change); an opening that
// was not handed back (its request failed) is simply closed, and the next
// request opens the table afresh. Within the opening, every lock re-reads
// the state and the record count, and the journal's index change counter
// tells which kept index blocks are stale (locking_and_recovery.cpp).
DbServer takeBoardTable();
void keepBoardTable(DbServer&& db);
void keepBoardTableBetweenRequests(bool keep);

// "dir/name", or just name when dir is empty or ".".
std::string gongPath(const std::string& dir, const std::string& name);

// The table's files in `dir`: Gong.dbf, Gong.dbt, the three indexes and the
// journal Gong.jnl, in that order.
std::vector<std::string> gongTableFiles(const std::string& dir);

// Creates Gong.dbf, Gong.dbt, the three index files and the journal, all
// empty, in `dir`. Fails (GenCode::Create) without touching anything when
// Gong.dbf exists, or a Gong.dbt that holds memos. The files are made under
// staged names and renamed into place with Gong.dbf last, so a creation cut
// short leaves no table and can simply be run again.
void createGongTable(const std::string& dir);

// Under the exclusive table lock: makes whichever of the three index files
// is missing or has a header that is not that index's (another key, length
// or type, or no index header at all) into that index, empty, in place, and
// rebuilds all three from the table. Works on any table that has the fields
// NYNO, NYDATE and TITLE, whatever else it holds.
void reindexGongTable(const std::string& dir);

}  // namespace tavrix
