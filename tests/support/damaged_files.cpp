#include "support/damaged_files.h"

#include <algorithm>

#include "support/file_bytes.h"

namespace tavrix::test {

namespace {

constexpr std::size_t kHeader = 32 + 5 * 32 + 1;              // Gong.dbf: header length
constexpr std::size_t kRecord = 1 + 10 + 10 + 120 + 10 + 10;  // record length
constexpr std::size_t kNynoAt = 1;                            // number field in a record
constexpr std::size_t kBigoAt = 1 + 10 + 10 + 120;            // memo field in a record

std::size_t record(int n) { return kHeader + kRecord * static_cast<std::size_t>(n - 1); }
std::uint32_t rootBlock(const std::string& ndx) { return readLe32(ndx, 0); }

}  // namespace

const std::vector<DamagedFile>& damagedFiles() {
  using O = Outcome;
  static const std::vector<DamagedFile> cases = {
      // The table.
      {"table header of no dBASE table", "Gong.dbf", [](const std::string& p) { patch(p, 0, std::string(1, '\0')); },
       "Gong.dbf: bad table header", true},
      {"table shorter than its header", "Gong.dbf", [](const std::string& p) { cut(p, 20); },
       "Gong.dbf: bad table header: file shorter than a header", true},
      {"header length beyond the file", "Gong.dbf",
       [](const std::string& p) { patch(p, 8, std::string("\xFF\x7F", 2)); },
       "Gong.dbf: bad table header: header length 32767", true},
      {"field list without end mark", "Gong.dbf", [](const std::string& p) { patch(p, 32 * 6, " "); },
       "Gong.dbf: bad table header: field list without its end mark", true},
      {"record count beyond the file", "Gong.dbf", [](const std::string& p) { patch(p, 4, le32(100000)); },
       "record count 100000 beyond", true},
      {"record count of all ones", "Gong.dbf", [](const std::string& p) { patch(p, 4, le32(0xFFFFFFFF)); },
       "record count 4294967295 beyond", true},
      {"table cut in the middle of a record", "Gong.dbf", [](const std::string& p) { cut(p, record(31) + 50); },
       "record count 40 beyond", true},
      {"record changed behind the index", "Gong.dbf",
       [](const std::string& p) { patch(p, record(40) + kNynoAt, "        77"); },
       "Gong1.ndx: entry for record 40 has a key the record does not have", true, "Gong1.ndx", O::Error, O::Error,
       true},

      // The memo file, and the table's pointers into it. The list pages show
      // no bodies and do not read the memo file; the view of a notice whose
      // memo is damaged ends in the error.
      {"memo file cut inside its header", "Gong.dbt", [](const std::string& p) { cut(p, 2); },
       "Gong.dbt: bad memo header", true},
      {"memo block beyond the file", "Gong.dbf",
       [](const std::string& p) { patch(p, record(20) + kBigoAt, "     99999"); }, "record 20: memo block 99999", true,
       "Gong.dbt", O::Page, O::Error},
      {"memo without its end mark", "Gong.dbt",
       [](const std::string& p) {
         std::string d = readFile(p);
         std::replace(d.begin(), d.end(), '\x1A', 'x');
         writeFile(p, d);
       },
       "record 20: memo at block 20 has no end mark", true, nullptr, O::Page, O::Error},
      {"memo file cut in the middle of a memo", "Gong.dbt", [](const std::string& p) { cut(p, 512 * 20 + 3); },
       "record 21: memo block 21", true, nullptr, O::Page, O::Error},

      // The indexes: the board's pages read order 1 (Gong1.ndx) alone.
      {"index header of key length 0", "Gong1.ndx", [](const std::string& p) { patch(p, 12, std::string(2, '\0')); },
       "Gong1.ndx: bad index header", true, nullptr, O::Error, O::Error, true},
      // Order 1 keyed on the view counter: a page may walk the entries as
      // they stand or refuse entries whose key is not their record's; it
      // must not walk in circles.
      {"index header naming another field", "Gong1.ndx",
       [](const std::string& p) { patch(p, 24, std::string("QTY\0", 4)); }, "Gong1.ndx: entry for record", true,
       nullptr, O::Either, O::Either, true},
      {"index root beyond the file", "Gong1.ndx", [](const std::string& p) { patch(p, 0, le32(5000)); },
       "Gong1.ndx: root block 5000 beyond the file", true, nullptr, O::Error, O::Error, true},
      {"index block count beyond the file", "Gong1.ndx", [](const std::string& p) { patch(p, 4, le32(5000)); },
       "Gong1.ndx: block count 5000", true, nullptr, O::Error, O::Error, true},
      // Damage to another index meets only writers.
      {"block count beyond the file of an index pages do not read", "Gong2.ndx",
       [](const std::string& p) { patch(p, 4, le32(5000)); }, "Gong2.ndx: block count 5000", false, nullptr, O::Page,
       O::Page, true},
      {"index child block beyond the file", "Gong1.ndx",
       [](const std::string& p) { patch(p, rootBlock(p) * 512 + 4, le32(4000)); }, "points to block 4000", true,
       nullptr, O::Error, O::Error, true},
      {"cycle between index blocks", "Gong1.ndx",
       [](const std::string& p) { patch(p, rootBlock(p) * 512 + 4, le32(rootBlock(p))); }, "reached twice", true,
       nullptr, O::Error, O::Error, true},
      {"index block with too many keys", "Gong1.ndx",
       [](const std::string& p) { patch(p, rootBlock(p) * 512, le32(400)); }, "Gong1.ndx: block 3 holds 400 keys", true,
       nullptr, O::Error, O::Error, true},
      {"index cut to its header", "Gong1.ndx", [](const std::string& p) { cut(p, 512); }, "Gong1.ndx: block count",
       true, nullptr, O::Error, O::Error, true},
      // The next opening rebuilds the index and carries on.
      {"index left marked by a writer that died", "Gong.jnl",
       [](const std::string& p) { patch(p, readFile(p).find("Gong1.ndx") + 24, std::string(1, '\2')); },
       "Gong1.ndx: marked as being changed", false, nullptr, O::Page, O::Page, true},
  };
  return cases;
}

}  // namespace tavrix::test
