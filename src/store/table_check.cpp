/*
 * Checks a table's journal state, records, memo references and indexes, and collects each problem
 * as a line of text rather than stopping at the first. verifyTable opens the table and, when a
 * journal file exists, takes the shared operation lock on it. It then runs the journal and record
 * checks, where any thrown error ends the run, and the index checks last. Each index check reports
 * its own open failure and the run goes on.
 */
#include "store/table_check.h"

#include <algorithm>
#include <optional>

#include "core/value.h"
#include "store/dbf_table.h"
#include "store/index_key.h"
#include "store/journal.h"
#include "store/memo_file.h"
#include "store/ndx_index.h"

namespace tavrix {

namespace {

using store::DbfTable;

// Reads the records in batches of up to 4096 and checks each record's deletion mark, numeric
// fields and memo references.
void checkRecords(DbfTable& table, std::optional<store::MemoFile>& memo,
                  std::vector<std::string>& problems) {
  const auto len = table.recordLength();
  const std::uint32_t count = table.recordCount();
  std::uint32_t memoEnd = 0;
  if (memo) {
    try {
      memoEnd = memo->nextFree();
    } catch (const Error& e) {
      problems.push_back(memo->path() + ": " + e.description);
      // When the memo file's next-free value cannot be read, the limit for references is taken
      // from the file's size instead, so references are still range-checked.
      memoEnd = static_cast<std::uint32_t>(memo->file().size() / store::MemoFile::kBlockSize + 1);
    }
  }
  for (std::uint32_t first = 1; first <= count; first += 4096) {
    const std::uint32_t n = std::min<std::uint32_t>(4096, count - first + 1);
    const std::string recs = table.readRecords(first, n);
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::string_view rec = std::string_view(recs).substr(i * len, len);
      const std::string at = table.path() + ": record " + std::to_string(first + i) + ": ";
      if (rec[0] != ' ' && rec[0] != '*') problems.push_back(at + "deletion mark is neither blank nor '*'");
      for (const auto& f : table.fields()) {
        const std::string raw(rec.substr(f.offset, f.length));
        const auto begin = raw.find_first_not_of(' ');
        // A numeric field is reported when a character other than a digit, '.' or '-' comes before
        // its trailing blanks. "1 2" fails at the inner blank, while "12  " passes because its
        // first such character is a trailing blank. An all-blank field passes.
        if (f.type == 'N' || f.type == 'F') {
          if (begin != std::string::npos && raw.find_first_not_of("0123456789.-", begin) != std::string::npos &&
              raw.find_last_not_of(' ') >= raw.find_first_not_of("0123456789.-", begin))
            problems.push_back(at + "field " + f.name + " holds no number: \"" + raw + "\"");
        } else if (f.type == 'M' && begin != std::string::npos) {
          const long long block = leadingNumber(raw);
          if (!memo) {
            problems.push_back(at + "memo field " + f.name + " set but there is no memo file");
          } else if (block <= 0 || static_cast<std::uint64_t>(block) >= memoEnd) {
            problems.push_back(at + "memo block " + std::to_string(block) + " of field " + f.name +
                               " beyond the memo file's used blocks");
          } else {
            try {
              memo->read(static_cast<std::uint32_t>(block));
            } catch (const Error& e) {
              problems.push_back(at + e.description);
            }
          }
        }
      }
    }
  }
}

void checkIndex(DbfTable& table, const std::string& indexName, std::vector<std::string>& problems) {
  // The name gets ".ndx" unless it already ends that way. If the index cannot be opened or its key
  // cannot be built, this index's check ends after one problem.
  const std::string path =
      indexName.size() > 4 && indexName.substr(indexName.size() - 4) == ".ndx" ? indexName : indexName + ".ndx";
  std::optional<store::NdxIndex> ndx;
  std::optional<store::IndexKey> key;
  try {
    ndx.emplace(path);
    key.emplace(ndx->expression(), table, path);
  } catch (const Error& e) {
    problems.push_back(path + ": " + e.description);
    return;
  }
  if (key->numeric() != ndx->numeric() || key->length() != ndx->keyLength())
    problems.push_back(path + ": key length or type does not match the key expression");
  // scan adds its own tree problems and returns the entries it found. expected holds one entry for
  // every record, deleted ones included, in record order, so sorting the found entries by record
  // lets one merge pass compare them.
  std::vector<store::IndexEntry> found = ndx->scan(problems);
  std::vector<store::IndexEntry> expected;
  const auto len = table.recordLength();
  for (std::uint32_t first = 1; first <= table.recordCount(); first += 4096) {
    const std::uint32_t n = std::min<std::uint32_t>(4096, table.recordCount() - first + 1);
    const std::string recs = table.readRecords(first, n);
    for (std::uint32_t i = 0; i < n; ++i)
      expected.push_back({key->of(std::string_view(recs).substr(i * len, len)), first + i});
  }
  auto byRecord = [](const store::IndexEntry& a, const store::IndexEntry& b) {
    return a.recNo != b.recNo ? a.recNo < b.recNo : a.key < b.key;
  };
  std::sort(found.begin(), found.end(), byRecord);
  std::size_t reported = 0;
  // Only the first 20 entry problems are listed, but the count goes on: 25 problems give 20 lines
  // plus "5 more entry problems".
  auto report = [&](const std::string& what) {
    if (++reported <= 20) problems.push_back(path + ": " + what);
  };
  std::size_t i = 0, j = 0;
  while (i < found.size() || j < expected.size()) {
    // A found record number below the expected one has no record of its own left, so it is either
    // beyond the table or a second entry for a record. Found {1,1,3} against expected {1,2,3}: 1
    // matches, the second 1 is one too many, 2 has no entry, and 3 matches.
    if (j == expected.size() || (i < found.size() && found[i].recNo < expected[j].recNo)) {
      report("entry for record " + std::to_string(found[i].recNo) +
             (found[i].recNo > table.recordCount() ? ", which is beyond the table" : " is one too many"));
      ++i;
    } else if (i == found.size() || expected[j].recNo < found[i].recNo) {
      report("no entry for record " + std::to_string(expected[j].recNo));
      ++j;
    } else {
      if (found[i].key != expected[j].key)
        report("entry for record " + std::to_string(found[i].recNo) + " has a key the record does not have");
      ++i;
      ++j;
    }
  }
  if (reported > 20) problems.push_back(path + ": " + std::to_string(reported - 20) + " more entry problems");
}

void checkJournal(const std::string& base, const DbfTable& table, const std::vector<std::string>& indexNames,
                  std::vector<std::string>& problems) {
  const std::string path = base + ".jnl";
  // A missing journal, or one with no state, gives one problem and skips all the other journal
  // checks.
  if (!store::pathExists(path)) {
    problems.push_back(path + ": missing (the next opening of the table makes it and rebuilds the indexes)");
    return;
  }
  bool fresh = false;
  const store::Journal journal(path);
  store::Journal::State s = journal.readState(&fresh);
  if (fresh) {
    problems.push_back(path + ": no state (the next opening rebuilds the indexes)");
    return;
  }
  const store::BootId boot = store::fileLayer().bootId();
  // A boot id counts as earlier when it differs both from the default value and from the current
  // boot's.
  auto earlier = [&](const store::BootId& id) {
    return id != store::BootId{} && id != boot;
  };
  if (s.flags & store::Journal::kWriting)
    problems.push_back(path + ": a change left unfinished (a writer stopped while writing it)");
  if (s.flags & store::Journal::kBatch)
    problems.push_back(path + ": a batch of new records left unfinished (a writer stopped in the middle)");
  if (s.flags & store::Journal::kReplacing)
    problems.push_back(path + ": a replacement of the files (a pack) left unfinished");
  if (earlier(s.dataBoot)) problems.push_back(path + ": table changes of a boot before a restart not yet synced");
  if (earlier(s.indexBoot)) problems.push_back(path + ": index changes of a boot before a restart not yet synced");
  for (const auto& name : indexNames) {
    const std::string file = name.size() > 4 && name.substr(name.size() - 4) == ".ndx" ? name : name + ".ndx";
    const auto slash = file.rfind('/');
    const store::Journal::Slot* slot = s.slot(slash == std::string::npos ? file : file.substr(slash + 1));
    if (!slot) {
      problems.push_back(file + ": not known to the journal (the next opening rebuilds it)");
    } else if (slot->health != store::Journal::Health::Sound) {
      problems.push_back(file + ": marked as being changed (a writer stopped while changing it)");
    } else if (slot->covered < table.countedRecords()) {
      problems.push_back(file + ": does not know records " + std::to_string(slot->covered + 1) + " to " +
                         std::to_string(table.countedRecords()) + " (appended by a tool that keeps no indexes)");
    } else if (slot->covered > table.countedRecords()) {
      problems.push_back(file + ": covers " + std::to_string(slot->covered) + " records, the table has " +
                         std::to_string(table.countedRecords()));
    }
  }
}

}  // namespace

std::vector<std::string> verifyTable(const std::string& tableName, const std::vector<std::string>& indexNames) {
  std::vector<std::string> problems;
  // A trailing ".dbf" is dropped, so "dir/Gong" and "dir/Gong.dbf" name the same table. If the
  // table cannot be opened, that is the only problem returned.
  const std::string base =
      tableName.size() > 4 && tableName.substr(tableName.size() - 4) == ".dbf" ? tableName.substr(0, tableName.size() - 4) : tableName;
  std::optional<DbfTable> table;
  try {
    table.emplace(base + ".dbf");
  } catch (const Error& e) {
    problems.push_back(base + ".dbf: " + e.description);
    return problems;
  }
  // The shared operation lock, when the journal that holds it is there.
  std::optional<store::File> locked;
  // The lock is taken on the journal file, and `locked` lives to the end of the call, so the index
  // checks run under it too. Without a journal the checks run unlocked.
  if (store::pathExists(base + ".jnl")) {
    locked.emplace(base + ".jnl", store::OpenMode::ReadWrite);
    locked->lock(store::Journal::kOperationLockByte, store::LockKind::Shared, true);
  }
  try {
    table->refresh();
    checkJournal(base, *table, indexNames, problems);
    std::optional<store::MemoFile> memo;
    if (table->hasMemoFields()) memo.emplace(base + ".dbt");
    checkRecords(*table, memo, problems);
  } catch (const Error& e) {
    // The error names its own file when it carries one. The problems gathered so far are returned
    // and the index checks are skipped.
    problems.push_back((e.fileName.empty() ? base : e.fileName) + ": " + e.description);
    return problems;
  }
  for (const auto& name : indexNames) checkIndex(*table, name, problems);
  return problems;
}

}  // namespace tavrix
