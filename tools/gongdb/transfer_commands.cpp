// import and export: notices between the table and UTF-8 exchange files.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "charset.h"
#include "command.h"
#include "dates.h"
#include "files.h"
#include "progress.h"
#include "store/gong_table.h"
#include "transfer.h"

namespace gongdb {

namespace {

// Reads the whole file, or standard input for "-", in 64 KiB pieces until fread returns nothing,
// then asks ferror whether that was the end or a failure; standard input is left open.
std::string readAll(const std::string& path) {
  std::FILE* f = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (!f) throw std::runtime_error(path + ": " + std::strerror(errno));
  std::string text;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  const bool failed = std::ferror(f);
  if (f != stdin) std::fclose(f);
  if (failed) throw std::runtime_error(path + ": read failed");
  return text;
}

// Every refusal names the file's line and says nothing was added, which holds because each check
// runs before the first append.
[[noreturn]] void refuse(std::size_t line, const std::string& what) {
  throw std::runtime_error("line " + std::to_string(line) + ": " + what + "; nothing added");
}

const char kRenumberHint[] = " (--renumber gives the file's notices new numbers)";

}  // namespace

// Checks in two passes: first, without the table, the texts' conversion and numbers given twice in
// the file; then, under the batch lock, dates, numbers already live and field widths. Only after
// both does it append and commit.
ImportResult importNotices(const std::string& dir, std::string_view bytes, const std::string& name,
                           const ImportOptions& options) {
  const DecodedFile file = decodeExchangeFile(bytes, name, options.format == Format::Csv);
  const std::vector<NoticeRecord> records =
      options.format == Format::Csv ? readCsv(file.text) : readJsonLines(file.text);

  // The texts in the table's encoding, and the numbers the file gives, before
  // the table is opened.
  std::vector<TableNotice> notices(records.size());
  std::map<long long, std::size_t> lineOfNumber;
  // Unnumbered notices are numbered above this, so they never take a number given later in the
  // file: live 10 and a file giving 15 make them 16, 17 and on.
  long long highestGiven = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const NoticeRecord& r = records[i];
    const std::string where = "line " + std::to_string(r.line);
    notices[i].title = utf8ToTable(r.title, where + ": title");
    notices[i].body = utf8ToTable(r.body, where + ": bigo");
    notices[i].qty = r.qty;
    // With --renumber the file's numbers are neither recorded nor checked, so repeats among them
    // are no obstacle.
    if (!r.nyno || options.renumber) continue;
    const auto [at, fresh] = lineOfNumber.emplace(*r.nyno, r.line);
    if (!fresh)
      refuse(r.line, "notice number " + std::to_string(*r.nyno) + " is given twice in the file (also on line " +
                         std::to_string(at->second) + ")" + kRenumberHint);
    highestGiven = std::max(highestGiven, *r.nyno);
  }

  ImportResult result;
  result.encoding = file.encoding;
  result.added = notices.size();
  tavrix::DbServer db = tavrix::gongDbOpen(dir);
  {
    auto lock = db.lockForBatch();
    result.dates = chooseDateFormat(db, options.dateFormat);
    // The date for notices the file gives none.
    const std::string today = tavrix::formatDate(tavrix::today(), result.dates.format);
    const long long highestLive = highestLiveNumber(db);
    long long next = (options.renumber ? highestLive : std::max(highestLive, highestGiven)) + 1;
    long long highestQty = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
      const NoticeRecord& r = records[i];
      TableNotice& n = notices[i];
      if (r.date) {
        const auto d = readExchangeDate(*r.date, result.dates.format);
        // The message names YYYY-MM-DD and, when it differs, the table's own format.
        if (!d) {
          const std::string tables = dateFormatName(result.dates.format);
          refuse(r.line, "nydate \"" + *r.date + "\" is no date (write it as YYYY-MM-DD" +
                             (tables == "YYYY-MM-DD" ? "" : " or as the table does, " + tables) + ")");
        }
        // Written in the table's format whatever form the file used.
        n.date = tavrix::formatDate(*d, result.dates.format);
      } else {
        n.date = today;
      }
      if (r.nyno && !options.renumber) {
        // Only the table is asked here; repeats within the file were refused in the first pass.
        if (isLiveNumber(db, *r.nyno))
          refuse(r.line, "notice number " + std::to_string(*r.nyno) + " is in the table already" + kRenumberHint);
        n.nyno = *r.nyno;
      } else {
        n.nyno = next++;
      }
      checkTextsFit(db, n, "line " + std::to_string(r.line));
      // A notice without qty counts as 0.
      highestQty = std::max(highestQty, r.qty.value_or(0));
    }
    // The largest number the batch writes: highestGiven covers numbers taken from the file, next -
    // 1 those handed out, and is never below the highest live number.
    checkFits(db, tavrix::kNyno, std::max(highestGiven, next - 1));
    checkFits(db, tavrix::kQty, highestQty);

    Progress progress("import", static_cast<long long>(notices.size()));
    for (std::size_t i = 0; i < notices.size(); ++i) {
      appendNotice(db, notices[i]);
      progress.advance(static_cast<long long>(i + 1));
    }
    db.commit();  // the batch counts from here: killed before, it adds nothing
    lock.release();
  }
  db.close();
  for (const auto& n : notices) {
    // 0 stands for not yet set; with no notices both ends stay 0, and runImport prints the range
    // only when something was added.
    result.firstNumber = result.firstNumber == 0 ? n.nyno : std::min(result.firstNumber, n.nyno);
    result.lastNumber = std::max(result.lastNumber, n.nyno);
  }
  return result;
}

std::string exportNotices(const std::string& dir, Format format, bool bom) {
  std::string out = bom ? kUtf8Bom : "";
  if (format == Format::Csv) out += csvHeader();
  tavrix::DbServer db = tavrix::gongDbOpen(dir);
  db.setOrder(1);
  // Walks order 1 from the top, so notices come out lowest number first.
  for (db.goTop(); !db.eof(); db.skip(1)) {
    const NoticeRecord n = currentNotice(db);
    out += format == Format::Csv ? toCsvRow(n) : toJsonLine(n);
  }
  db.close();
  return out;
}

int runImport(const Args& args) {
  const std::string& path = args.positional[0];
  ImportOptions options;
  options.format = args.has("format") ? parseFormat(args.option("format")) : formatOfFile(path);
  options.renumber = args.has("renumber");
  if (args.has("date-format")) options.dateFormat = parseDateFormatName(args.option("date-format"));
  const ImportResult r = importNotices(args.dir, readAll(path), path, options);
  std::printf("imported %zu notice%s", r.added, r.added == 1 ? "" : "s");
  if (r.added > 0) std::printf(", numbers %lld to %lld", r.firstNumber, r.lastNumber);
  std::printf("; file read as %s; dates written as %s (%s)\n", r.encoding, dateFormatName(r.dates.format).c_str(),
              r.dates.source.c_str());
  return 0;
}

int runExport(const Args& args) {
  const std::string path = args.positional.empty() ? std::string("-") : args.positional[0];
  // Standard output has no name to go by, so it gets JSON lines unless --format says otherwise.
  const Format format = args.has("format") ? parseFormat(args.option("format"))
                                           : path == "-" ? Format::JsonLines : formatOfFile(path);
  if (args.has("bom") && format != Format::Csv) throw std::runtime_error("--bom is for CSV files only");
  const std::string out = exportNotices(args.dir, format, args.has("bom"));
  if (path == "-") {
    // Checks both the write and the flush, so a full disk or closed pipe ends in an error rather
    // than a silent success.
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0)
      throw std::runtime_error(std::string("standard output: ") + std::strerror(errno));
    return 0;
  }
  // The export is built in memory first, so a table that cannot be read throws before the file is
  // touched.
  replaceFile(path, out);
  return 0;
}

}  // namespace gongdb
