/*
 * Converts notices between NoticeRecord and the two exchange formats. The writers emit one record
 * per call: JSON keeps the fields in table order, and CSV quotes every text. The readers strip a
 * byte-order mark and turn each line or row into name/value pairs. All pairs go through setField,
 * which matches names in any case and turns number texts into values. Every fault throws through
 * fault with the line it was found on, so reading stops at the first one.
 */
#include "notice_io.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

#include "core/text.h"

namespace gongdb {

namespace {

[[noreturn]] void fault(std::size_t line, const std::string& what) {
  throw std::runtime_error("line " + std::to_string(line) + ": " + what);
}

// A whole number >= 0 written in decimal digits only.
std::optional<long long> wholeNumber(std::string_view digits) {
  // Fifteen digits keep the value below 10^15, far inside long long, so v never overflows.
  if (digits.empty() || digits.size() > 15) return std::nullopt;
  long long v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

std::string csvText(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    // Every text is quoted whatever it holds, with quotes doubled: say "hi" becomes "say ""hi""".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string_view withoutBom(std::string_view text) {
  return text.substr(0, 3) == kUtf8Bom ? text.substr(3) : text;
}

// Fills one field of `n` from its column or key name; an unknown name is an
// error, so that a misspelt column is not silently dropped.
void setField(NoticeRecord& n, const std::string& name, const std::optional<std::string>& value,
              bool isNumber, std::size_t line) {
  const std::string key = tavrix::asciiLower(name);
  // A missing, null or empty value leaves the number unset. isNumber is not checked here, so the
  // JSON string "12" reads like 12.
  auto number = [&](const char* what) -> std::optional<long long> {
    if (!value || value->empty()) return std::nullopt;
    if (auto v = wholeNumber(*value)) return v;
    fault(line, std::string(what) + " is not a whole number >= 0: " + *value);
  };
  auto text = [&](const char* what) -> std::string {
    // A JSON number where a text belongs is refused; null gives an empty text, and an empty date
    // below stays unset.
    if (isNumber) fault(line, std::string(what) + " must be a text");
    return value.value_or(std::string());
  };
  if (key == "nyno") {
    n.nyno = number("nyno");
  } else if (key == "qty") {
    n.qty = number("qty");
  } else if (key == "nydate") {
    const std::string d = text("nydate");
    if (!d.empty()) n.date = d;
  } else if (key == "title") {
    n.title = text("title");
  } else if (key == "bigo") {
    n.body = text("bigo");
  } else {
    fault(line, "unknown field \"" + name + "\" (known: nyno, nydate, title, bigo, qty)");
  }
}

}  // namespace

Format formatOfFile(std::string_view path) {
  return path.size() >= 4 && tavrix::asciiLower(path.substr(path.size() - 4)) == ".csv" ? Format::Csv : Format::JsonLines;
}

Format parseFormat(std::string_view name) {
  const std::string n = tavrix::asciiLower(name);
  if (n == "jsonl" || n == "json") return Format::JsonLines;
  if (n == "csv") return Format::Csv;
  throw std::runtime_error("unknown format \"" + std::string(name) + "\" (jsonl or csv)");
}

std::string toJsonLine(const NoticeRecord& n) {
  // The fields in the table's order, not the alphabet's.
  nlohmann::ordered_json j;
  j["nyno"] = n.nyno ? nlohmann::ordered_json(*n.nyno) : nlohmann::ordered_json(nullptr);
  j["nydate"] = n.date ? nlohmann::ordered_json(*n.date) : nlohmann::ordered_json(nullptr);
  j["title"] = n.title;
  j["bigo"] = n.body;
  j["qty"] = n.qty ? nlohmann::ordered_json(*n.qty) : nlohmann::ordered_json(nullptr);
  // ordered_json keeps insertion order. Default dump writes non-ASCII as raw bytes and throws on
  // invalid UTF-8.
  return j.dump() + "\n";
}

std::string csvHeader() { return "nyno,nydate,title,bigo,qty\n"; }

std::string toCsvRow(const NoticeRecord& n) {
  // Unset numbers and an unset date become empty fields, which readCsv reads back as unset.
  return (n.nyno ? std::to_string(*n.nyno) : std::string()) + "," + (n.date ? csvText(*n.date) : std::string()) +
         "," + csvText(n.title) + "," + csvText(n.body) + "," + (n.qty ? std::to_string(*n.qty) : std::string()) +
         "\n";
}

std::vector<NoticeRecord> readJsonLines(std::string_view text) {
  std::vector<NoticeRecord> out;
  text = withoutBom(text);
  std::size_t line = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    ++line;
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view l = text.substr(pos, end - pos);
    pos = end + 1;
    // Lines holding only spaces, tabs and CRs are skipped but still counted, so later faults name
    // the right line.
    if (l.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    nlohmann::json object;
    try {
      object = nlohmann::json::parse(l);
    } catch (const nlohmann::json::parse_error& e) {
      // "[json.exception.parse_error.101] parse error at line 1, column 9:
      // syntax error ...": the column and what went wrong.
      std::string what = e.what();
      // Only the part from "column " on is kept, since the parser sees a single line and its own
      // line number is always 1.
      const auto column = what.find("column ");
      fault(line, "not JSON: " + (column == std::string::npos ? what : what.substr(column)));
    }
    if (!object.is_object()) fault(line, "not a JSON object");
    NoticeRecord n;
    n.line = line;
    bool hasTitle = false;
    for (const auto& [key, v] : object.items()) {
      const std::string lower = tavrix::asciiLower(key);
      std::optional<std::string> value;
      if (v.is_string()) {
        value = v.get<std::string>();
      } else if (v.is_number_unsigned()) {
        value = std::to_string(v.get<std::uint64_t>());
      } else if (v.is_number()) {
        fault(line, lower + " is not a whole number >= 0: " + v.dump());
      } else if (!v.is_null()) {
        fault(line, lower + " must be a text, a number or null, not " + v.dump());
      }
      // isNumber lets setField refuse numbers for text fields. setField lowercases the key itself
      // and names it as written in its message.
      setField(n, key, value, v.is_number(), line);
      // A title key in any case counts, even with a null value, which gives an empty title.
      hasTitle = hasTitle || lower == "title";
    }
    if (!hasTitle) fault(line, "no \"title\"");
    out.push_back(std::move(n));
  }
  return out;
}

std::vector<NoticeRecord> readCsv(std::string_view text) {
  // Split into rows of fields first (quoted fields may hold line breaks).
  struct Row {
    std::vector<std::string> fields;
    std::size_t line = 0;
  };
  std::vector<Row> rows;
  std::size_t line = 1;
  text = withoutBom(text);
  std::size_t at = 0;
  while (at < text.size()) {
    Row row;
    row.line = line;
    for (;;) {
      std::string field;
      if (at < text.size() && text[at] == '"') {
        ++at;
        for (;;) {
          // An unterminated quote reports the line where the row began; other faults report the
          // current line, kept exact by counting breaks inside quotes.
          if (at >= text.size()) fault(row.line, "unterminated quoted field");
          const char c = text[at++];
          if (c == '"') {
            // A doubled quote inside quotes is one literal quote; a single quote closes the field.
            if (at < text.size() && text[at] == '"') {
              field += '"';
              ++at;
              continue;
            }
            break;
          }
          if (c == '\n') ++line;
          field += c;
        }
        if (at < text.size() && text[at] != ',' && text[at] != '\n' && text[at] != '\r')
          fault(line, "text after a closing quote");
      } else {
        while (at < text.size() && text[at] != ',' && text[at] != '\n' && text[at] != '\r') {
          if (text[at] == '"') fault(line, "quote inside an unquoted field");
          field += text[at++];
        }
      }
      row.fields.push_back(std::move(field));
      if (at < text.size() && text[at] == ',') {
        ++at;
        continue;
      }
      // CR LF, a bare LF and a bare CR each end a row.
      if (at < text.size() && text[at] == '\r') ++at;
      if (at < text.size() && text[at] == '\n') ++at;
      ++line;
      break;
    }
    // A row of one empty field is skipped; this covers an empty line and also a line holding just
    // two quotes.
    if (row.fields.size() == 1 && row.fields[0].empty()) continue;  // blank line
    rows.push_back(std::move(row));
  }
  std::vector<NoticeRecord> out;
  if (rows.empty()) return out;
  const std::vector<std::string>& header = rows[0].fields;
  bool hasTitle = false;
  for (const auto& h : header) hasTitle = hasTitle || tavrix::asciiLower(h) == "title";
  // The first row kept is the header. Its names are checked only through setField, so an unknown
  // column fails on the first data row, and a header without rows yields nothing.
  if (!hasTitle) fault(rows[0].line, "the header names no \"title\" column");
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const Row& row = rows[r];
    if (row.fields.size() != header.size())
      fault(row.line, std::to_string(row.fields.size()) + " fields where the header names " +
                          std::to_string(header.size()));
    NoticeRecord n;
    n.line = row.line;
    // Every cell is passed as present, so an empty cell arrives as an empty text and leaves a
    // number or date unset.
    for (std::size_t i = 0; i < header.size(); ++i) setField(n, header[i], row.fields[i], false, row.line);
    out.push_back(std::move(n));
  }
  return out;
}

}  // namespace gongdb
