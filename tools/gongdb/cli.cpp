// The command line of gongdb: the subcommands, their options and help texts,
// and the one place that reports a failure.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#include "command.h"
#include "core/date.h"
#include "core/error.h"
#include "dates.h"
#include "files.h"
#include "notice_table.h"
#include "store/gong_table.h"

namespace gongdb {

namespace {

// Each subcommand with its synopsis, its --help text, the options taking a value, the flags, the
// least and most positional arguments, and the function that runs it; --dir is accepted for every
// command on top of these.
const Command kCommands[] = {
    {"create", "make an empty table and its three indexes",
     "usage: gongdb create [--dir D]\n"
     "Makes Gong.dbf, Gong.dbt and the indexes Gong1.ndx, Gong2.ndx, Gong3.ndx,\n"
     "all empty, in D. Refuses when any of them exists already. The files get\n"
     "the owner and group of D (when gongdb runs as root; otherwise they are\n"
     "its user's).\n",
     {}, {}, 0, 0, runCreate},
    {"check", "verify table, memo and indexes against each other",
     "usage: gongdb check [--dir D]\n"
     "Reads the table, its memo file and its three indexes without trusting any\n"
     "of them and prints every problem found, one per line, among them notice\n"
     "numbers that more than one live notice holds. Exits with status 1 when\n"
     "there is any.\n",
     {}, {}, 0, 0, runCheck},
    {"reindex", "rebuild the three indexes from the table",
     "usage: gongdb reindex [--dir D]\n"
     "Rebuilds Gong1.ndx (NYNO), Gong2.ndx (NYDATE) and Gong3.ndx (TITLE) from\n"
     "the table, making any that is missing. Works on a table written by another\n"
     "dBASE tool, whatever other fields it has.\n",
     {}, {}, 0, 0, runReindex},
    {"import", "add notices from a JSON Lines or CSV file",
     "usage: gongdb import FILE [--format jsonl|csv] [--renumber] [--date-format F] [--dir D]\n"
     "Adds the notices in FILE (\"-\" reads standard input). The format follows\n"
     "the extension (.csv is CSV, anything else JSON Lines) unless --format\n"
     "names it. JSON Lines files are UTF-8; CSV files UTF-8 or, as Korean Excel\n"
     "saves them, CP949; a leading byte-order mark is skipped. Fields: nyno,\n"
     "nydate, title, bigo, qty; only title is required.\n"
     "Given numbers and counters are kept; a notice without a number is\n"
     "numbered on from the highest (in the table or in the file). A number that\n"
     "a live notice holds already, or that the file gives twice, is refused;\n"
     "--renumber ignores the file's numbers and numbers every notice on from\n"
     "the highest live one, in file order.\n"
     "Dates are read year first (2001-05-17) or in the table's format, and\n"
     "written in the table's format: the one its notices use, or for a table\n"
     "without any the board's, from the locale; --date-format F (YYYY-MM-DD,\n"
     "MM/DD/YYYY, DD.MM.YYYY, ...) names it instead. A notice without a date\n"
     "gets today's. A date that is no date, or a title longer than its field,\n"
     "is refused, never cut.\n"
     "The whole file is checked first and a faulty one adds nothing; then all\n"
     "of it is added under one lock and made durable once at the end.\n",
     {"format", "date-format"}, {"renumber"}, 1, 1, runImport},
    {"export", "write the live notices as JSON Lines or CSV",
     "usage: gongdb export [FILE] [--format jsonl|csv] [--bom] [--dir D]\n"
     "Writes every live notice, lowest number first, to FILE or standard output,\n"
     "in UTF-8 with its number, date (as stored), title, body and view counter.\n"
     "The format follows FILE's extension unless --format names it; JSON Lines\n"
     "by default. --bom starts a CSV file with the UTF-8 byte-order mark, by\n"
     "which Excel knows it is UTF-8. A FILE that exists is replaced and keeps\n"
     "its owner, group and mode.\n",
     {"format"}, {"bom"}, 0, 1, runExport},
    {"seed", "add N demo notices",
     "usage: gongdb seed N [--date-format F] [--dir D]\n"
     "Adds N demo notices with Korean titles and bodies of several lines,\n"
     "numbered on from the highest live number, dated over past days (newer\n"
     "numbers on later days) in the table's date format (as import finds it, or\n"
     "F), under one lock with one sync at the end.\n",
     {"date-format"}, {}, 1, 1, runSeed},
    {"pack", "drop deleted notices and unused memo blocks",
     "usage: gongdb pack [--dir D]\n"
     "Rewrites the table without its deleted records and the memo file without\n"
     "unused blocks, keeping every live record (its number and every field, even\n"
     "ones the board does not know) as it was, and rebuilds the indexes. The new\n"
     "files are written beside the old ones and renamed into place with the old\n"
     "ones' owner, group and mode, so a crash loses nothing: the next opening of\n"
     "the table (by the board or by gongdb) finishes a pack that was cut short\n"
     "after its files were complete. Board requests wait while the table is\n"
     "packed.\n",
     {}, {}, 0, 0, runPack},
    {"list", "show the live notices, newest first",
     "usage: gongdb list [--limit N] [--dir D]\n"
     "Shows number, date, view counter and title of each live notice, newest\n"
     "first (only the newest N with --limit).\n",
     {"limit"}, {}, 0, 0, runList},
    {"backup", "copy the table's files to a folder, while the board serves",
     "usage: gongdb backup BACKUP_DIR [--force] [--dir D]\n"
     "Copies Gong.dbf, Gong.dbt, Gong1..3.ndx and Gong.jnl to BACKUP_DIR (made\n"
     "when missing) under the table lock, so the copies belong together; board\n"
     "requests wait for the copy. The copies keep the files' modes and are\n"
     "synced. Refuses when BACKUP_DIR holds any of them already, unless --force.\n"
     "To restore: stop the board's writes, copy the files back, run gongdb check.\n",
     {}, {"force"}, 1, 1, runBackup},
};

// main prints this to standard output for help and to standard error when no command is given.
void printOverview(std::FILE* to) {
  std::fputs("usage: gongdb COMMAND [options]    (gongdb COMMAND --help for more)\n"
             "The notice table tool: works on Gong.dbf, Gong.dbt and Gong1..3.ndx in the\n"
             "folder given by --dir D (default: the current folder). Run it as the web\n"
             "server's user. gongdb --version [--dir D] tells the version, the table\n"
             "format and the date format in use.\n\ncommands:\n",
             to);
  // Names are padded to 8 columns, wider than the longest, reindex, so the synopses line up.
  for (const auto& c : kCommands) std::fprintf(to, "  %-8s %s\n", c.name, c.synopsis);
}

bool contains(const std::vector<std::string>& list, const std::string& s) {
  for (const auto& x : list)
    if (x == s) return true;
  return false;
}

// argv[1] is the command, so parsing starts at 2. --help or -h anywhere sets help and skips the
// argument count check. Value options and --dir take --name=value or --name value, and a flag must
// stand alone. Anything else, a lone -- included, is positional. For import a.csv --format=csv
// --renumber this gives positional a.csv, format csv and renumber with an empty value; an option
// given twice keeps its last value.
Args parseArgs(const Command& cmd, int argc, char** argv, bool& help) {
  Args args;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      help = true;
      continue;
    }
    if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      std::string name = a.substr(2), value;
      const auto eq = name.find('=');
      const bool inlineValue = eq != std::string::npos;
      if (inlineValue) {
        value = name.substr(eq + 1);
        name.resize(eq);
      }
      if (name == "dir" || contains(cmd.valueOptions, name)) {
        if (!inlineValue) {
          // The next argument is taken whatever it looks like, so --dir --force makes --force the
          // folder.
          if (i + 1 >= argc) throw std::runtime_error("--" + name + " needs a value");
          value = argv[++i];
        }
        // An empty --dir= means the current folder.
        if (name == "dir") args.dir = value.empty() ? "." : value;
        else args.options[name] = value;
      } else if (contains(cmd.flags, name)) {
        if (inlineValue) throw std::runtime_error("--" + name + " takes no value");
        args.options[name] = "";
      } else {
        throw std::runtime_error("unknown option --" + name + " (see gongdb " + cmd.name + " --help)");
      }
      continue;
    }
    args.positional.push_back(a);
  }
  // The error quotes the usage line, the first line of the command's help text.
  if (!help && (args.positional.size() < cmd.minPositional || args.positional.size() > cmd.maxPositional)) {
    const std::string usage = cmd.usage;
    throw std::runtime_error("wrong number of arguments; " + usage.substr(0, usage.find('\n')));
  }
  return args;
}

// Makes every failure a single line on standard error: line breaks become spaces and trailing
// spaces are dropped.
std::string oneLine(std::string s) {
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The file name first when there is one, then the error's own description or, lacking that, the
// text for its generic code, then the operation in parentheses.
std::string describe(const tavrix::Error& e) {
  std::string s = e.fileName.empty() ? std::string() : e.fileName + ": ";
  s += e.description.empty() ? tavrix::errString(e.genCode) : e.description;
  if (!e.operation.empty()) s += " (" + e.operation + ")";
  return s;
}

// The same process settings as the board: deleted records hidden, shared
// openings, the board's date format.
void useBoardSettings() {
  tavrix::useBoardTableSettings();
  tavrix::setDateFormat(tavrix::dateFormatFromLocale());
}

// A table counts as present only when both Gong.dbf and the journal Gong.jnl exist.
bool tableIn(const std::string& dir) {
  struct stat st;
  return ::stat(tavrix::gongPath(dir, "Gong.dbf").c_str(), &st) == 0 &&
         ::stat(tavrix::gongPath(dir, "Gong.jnl").c_str(), &st) == 0;
}

// --version has no entry in kCommands and so parses its own arguments: only --dir D or --dir=D;
// anything else, a --dir with nothing after it included, is a usage error.
int printVersion(int argc, char** argv) {
  std::string dir;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--dir" && i + 1 < argc) dir = argv[++i];
    else if (a.compare(0, 6, "--dir=") == 0) dir = a.substr(6);
    else throw std::runtime_error("usage: gongdb --version [--dir D]");
  }
  useBoardSettings();
  std::printf("gongdb %s\n"
              "table: dBASE III PLUS Gong.dbf with memo file Gong.dbt (512-byte blocks), NDX indexes\n"
              "       Gong1.ndx (NYNO), Gong2.ndx (NYDATE), Gong3.ndx (first 100 bytes of TITLE),\n"
              "       journal Gong.jnl; text in CP949; exchange files in UTF-8\n",
              GONGDB_VERSION);
  // Without a table the board's locale format is reported; an existing table replaces it with what
  // chooseDateFormat picks when no format is given.
  DateChoice dates{tavrix::dateFormat(), "the board's, from the locale"};
  // Only a table that is there already: telling the version makes no files.
  if (tableIn(dir.empty() ? "." : dir)) {
    tavrix::DbServer db = tavrix::gongDbOpen(dir.empty() ? "." : dir);
    dates = chooseDateFormat(db, std::nullopt);
    db.close();
  }
  std::printf("dates: %s (%s)\n", dateFormatName(dates.format).c_str(), dates.source.c_str());
  return 0;
}

}  // namespace

// The given value of a value option, an empty text for a flag that was given, or otherwise when
// the option is absent.
std::string Args::option(const std::string& name, const std::string& otherwise) const {
  auto it = options.find(name);
  return it == options.end() ? otherwise : it->second;
}

// Only plain digits, at most 12 of them, so stoll never overflows or sees a sign: 007 gives 7,
// while -1, +3 and an empty text are refused.
long long parseCount(const std::string& text, const std::string& what) {
  if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos)
    throw std::runtime_error(what + " must be a whole number >= 0, not \"" + text + "\"");
  return std::stoll(text);
}

// Exit status 2 for a missing or unknown command, 0 for help, 1 for any failure thrown, and
// otherwise the status the command returns.
int main(int argc, char** argv) {
  if (argc < 2) {
    printOverview(stderr);
    return 2;
  }
  const std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    printOverview(stdout);
    return 0;
  }
  const Command* cmd = nullptr;
  // The names in kCommands are distinct, so at most one matches.
  for (const auto& c : kCommands)
    if (name == c.name) cmd = &c;
  if (!cmd && name != "--version") {
    std::fprintf(stderr, "gongdb: unknown command \"%s\" (gongdb --help lists them)\n", name.c_str());
    return 2;
  }
  // The prefix of every error message, set before parsing so that option errors name their command
  // too.
  const std::string label = cmd ? std::string(cmd->name) : "--version";
  try {
    // --version returns before parseArgs, since it has no Command to parse against.
    if (!cmd) return printVersion(argc, argv);
    bool help = false;
    Args args = parseArgs(*cmd, argc, argv, help);
    if (help) {
      std::fputs(cmd->usage, stdout);
      return 0;
    }
    // Applied only after the help check, so asking for help does nothing but print.
    useBoardSettings();
    // Any table file the command makes (the journal, a missing index, a
    // whole new table) is given the table's owner, also when it fails.
    const NewTableFiles made(args.dir);
    try {
      const int status = cmd->run(args);
      made.adopt();
      return status;
    } catch (...) {
      // Adopting the files after a failure may fail as well; that second error is swallowed so the
      // rethrow below reports the command's own.
      try {
        made.adopt();
      } catch (const std::exception&) {
        // The command's own failure is the one to report.
      }
      throw;
    }
  } catch (const tavrix::Error& e) {
    std::fprintf(stderr, "gongdb %s: %s\n", label.c_str(), oneLine(describe(e)).c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gongdb %s: %s\n", label.c_str(), oneLine(e.what()).c_str());
  }
  return 1;
}

}  // namespace gongdb
