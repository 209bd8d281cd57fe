// No non-ASCII literals: see entry_points.cpp.
#include "import_entry.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "core/error.h"
#include "gongdb/charset.h"
#include "gongdb/dates.h"
#include "gongdb/notice_io.h"
#include "gongdb/transfer.h"
#include "store/gong_table.h"
#include "store/table_check.h"

namespace tavrix::fuzz {

namespace {

// Turns a failed property check into PropertyBroken, which the fuzz driver treats as a finding
// rather than a refusal.
void expect(bool ok, const std::string& what) {
  if (!ok) throw PropertyBroken(what);
}

// An unopenable file reads as the text "(missing)" instead of throwing, so a file that vanishes or
// appears between two snapshots shows up as a difference when they are compared.
std::string readWhole(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "(missing)";
  std::string out;
  char buf[8192];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, f)) out.append(buf, n);
  std::fclose(f);
  return out;
}

// Snapshots the bytes of every table file except those whose name ends in ".jnl", in the order
// gongTableFiles gives them, so two snapshots compare file by file.
std::vector<std::string> tableFiles(const Workspace& ws) {
  std::vector<std::string> out;
  for (const auto& f : gongTableFiles(ws.dir()))
    if (f.size() < 4 || f.compare(f.size() - 4, 4, ".jnl") != 0) out.push_back(readWhole(f));
  return out;
}

// A title or body as the table gives it back.
std::string stored(std::string text, bool title) {
  // Titles lose trailing blanks and bodies lose 0x1A bytes, which is how this check expects the
  // table to give the text back; the two fields are not treated alike.
  if (title) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
  } else {
    text.erase(std::remove(text.begin(), text.end(), '\x1A'), text.end());
  }
  return text;
}

// Checks one import against a fresh copy of the baseline: a snapshot before, the import, then
// either an unchanged table (refused) or a verified table whose new notices match the file one for
// one.
void importAs(std::string_view input, const Workspace& ws, gongdb::Format format) {
  // Passing no replacements rewrites every baseline file, so each call, and each format in
  // importInput, starts from the same table.
  ws.write({});
  ::unlink(gongPath(ws.dir(), "Gong.jnl").c_str());
  const std::string before = gongdb::exportNotices(ws.dir(), gongdb::Format::JsonLines, false);
  const std::vector<std::string> filesBefore = tableFiles(ws);
  gongdb::ImportOptions options;
  options.format = format;
  // The input's last byte chooses renumbering: odd asks for it, even or an empty input keeps the
  // file's numbers.
  options.renumber = !input.empty() && (static_cast<unsigned char>(input.back()) & 1);
  gongdb::ImportResult result;
  try {
    result = gongdb::importNotices(ws.dir(), input, "input", options);
  } catch (const std::runtime_error&) {
    // Both kinds of refusal must leave each table file byte for byte as the snapshot took it.
    expect(tableFiles(ws) == filesBefore, "a refused import changed the table");
    return;
  } catch (const Error&) {
    expect(tableFiles(ws) == filesBefore, "an import that failed changed the table");
    return;
  }

  const auto problems = verifyTable(gongPath(ws.dir(), "Gong"),
                                    {gongPath(ws.dir(), "Gong1"), gongPath(ws.dir(), "Gong2"),
                                     gongPath(ws.dir(), "Gong3")});
  expect(problems.empty(), "an import left a problem: " + (problems.empty() ? "" : problems[0]));

  // What the file holds, read the way the import read it.
  const gongdb::DecodedFile file = gongdb::decodeExchangeFile(input, "input", format == gongdb::Format::Csv);
  const auto records = format == gongdb::Format::Csv ? gongdb::readCsv(file.text) : gongdb::readJsonLines(file.text);
  expect(records.size() == result.added, "an import added another number of notices than the file holds");

  const std::string after = gongdb::exportNotices(ws.dir(), gongdb::Format::JsonLines, false);
  expect(after.size() >= before.size(), "an import lost notices");
  const auto all = gongdb::readJsonLines(after);
  const auto old = gongdb::readJsonLines(before);
  expect(all.size() == old.size() + records.size(), "the table shows another number of notices than were added");

  // Every notice of the file, as the table shows it, by its number.
  std::map<long long, const gongdb::NoticeRecord*> byNumber;
  for (const auto& n : all) byNumber[*n.nyno] = &n;
  // A number held by two live notices collapses to one map entry, so the map comes out smaller
  // than the list.
  expect(byNumber.size() == all.size(), "an import left a live number twice");
  // Notices without a number (or all, renumbered) numbered on from the
  // highest live number, or the highest the file gives if that is higher.
  long long next = 0;
  for (const auto& n : old) next = std::max(next, *n.nyno);
  if (!options.renumber)
    for (const auto& r : records) next = std::max(next, r.nyno.value_or(0));
  // With a highest baseline number of 20, a file giving 25 and an unnumbered notice, and no
  // renumbering, next becomes 26. Renumbered, the file's 25 is ignored and the notices get 21, 22
  // and so on.
  ++next;
  for (const auto& r : records) {
    const long long nyno = r.nyno && !options.renumber ? *r.nyno : next;
    const auto it = byNumber.find(nyno);
    expect(it != byNumber.end(), "an imported notice is not in the table under its number");
    const gongdb::NoticeRecord& got = *it->second;
    expect(got.title == stored(r.title, true), "an imported title reads back differently");
    expect(got.body == stored(r.body, false), "an imported body reads back differently");
    expect(got.qty.value_or(0) == r.qty.value_or(0), "an imported counter reads back differently");
    expect(got.date && gongdb::readDate(*got.date, result.dates.format),
           "an imported date is not in the table's format");
    // Next advances only for a notice that took a generated number; a notice that kept its own
    // leaves the sequence alone.
    if (!(r.nyno && !options.renumber)) ++next;
  }
}

}  // namespace

// Feeds the same bytes as CSV and then as JSON Lines, so one input tests both readers.
void importInput(std::string_view input, const Workspace& ws) {
  importAs(input, ws, gongdb::Format::Csv);
  importAs(input, ws, gongdb::Format::JsonLines);
}

}  // namespace tavrix::fuzz
