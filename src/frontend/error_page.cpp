/*
 * Renders an error object in two forms. One is the HTML report, written line by line through
 * stdOut in a fixed field order. The other is a single log line whose control bytes are made
 * visible. fail in start.cpp calls both for the same error.
 */
#include "frontend/error_page.h"

#include <cstring>
#include <string>

namespace tavrix {

namespace {

// Each label already opens the "<p>", so every report line becomes label, value, "</p>".
void line(Output& out, const char* label, const std::string& value) {
  stdOut(out, std::string(label) + value + "</p>");
}

// These text overloads route through Value so that report fields match asString: an unsigned code
// such as osCode 2 prints as "2", and a flag prints as "TRUE" or "FALSE".
std::string text(std::uint32_t n) { return asString(Value(n)); }
std::string text(bool b) { return asString(Value(b)); }
std::string text(const Symbol& s) { return asString(Value(s)); }
std::string text(Pointer p) { return asString(Value(p)); }

// A value of the log line, with control bytes made visible.
std::string oneLine(const std::string& value) {
  // Bytes below 0x20 and DEL become "\x" plus two upper-case hex digits; LF becomes "\x0A". Bytes
  // from 0x80 up, including EUC-KR text, pass unchanged.
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : value) {
    if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

}  // namespace

// Generic codes are shown through errString, and type codes through typeString, which gives
// "Unknown" for a code no value has.
void htmlError(Output& out, const Error& e) {
  stdOut(out, "<p>An Error occured!</p>");
  stdOut(out, "<p>--------------------</p>");
  line(out, "<p>SubSystem       :", e.subSystem);
  line(out, "<p>SubCode         :", text(e.subCode));
  line(out, "<p>GenCode         :", errString(e.genCode));
  line(out, "<p>OsCode          :", text(e.osCode));
  line(out, "<p>Severity        :", text(e.severity));
  line(out, "<p>CanDefault      :", text(e.canDefault));
  line(out, "<p>CanRetry        :", text(e.canRetry));
  line(out, "<p>CanSubstitute   :", text(e.canSubstitute));
  line(out, "<p>Operation       :", e.operation);
  line(out, "<p>Description     :", e.description);
  line(out, "<p>FileName        :", e.fileName);
  line(out, "<p>Tries           :", text(e.tries));
  line(out, "<p>FuncSym         :", text(e.funcSym));
  line(out, "<p>FileHandle      :", text(e.fileHandle));
  line(out, "<p>ArgNum          :", text(e.argNum));
  line(out, "<p>FuncPtr         :", text(e.funcPtr));
  line(out, "<p>SubCodeText     :", e.subCodeText);
  line(out, "<p>Arg             :", e.arg);
  line(out, "<p>ArgType         :", typeString(e.argType));
  line(out, "<p>ArgTypeReq      :", typeString(e.argTypeReq));
  line(out, "<p>MaxSize         :", text(e.maxSize));
  line(out, "<p>SubstituteType  :", typeString(e.substituteType));
  line(out, "<p>CallFuncSym     :", text(e.callFuncSym));
  stdOut(out, "<p>--------------------</p>");
}

std::string errorLogLine(const Error& e) {
  // With no description, the generic code's text stands in as the cause.
  std::string line = "Tavrix: " + oneLine(e.description.empty() ? errString(e.genCode) : e.description);
  line += "; file " + (e.fileName.empty() ? std::string("-") : oneLine(e.fileName));
  line += "; operation " + (e.operation.empty() ? std::string("-") : oneLine(e.operation));
  line += "; errno " + std::to_string(e.osCode);
  // strerrorname_np is a glibc function that gives the symbolic name (2 gives "ENOENT") or null
  // for an unknown code. Without a name, only the number is written.
  if (e.osCode != 0) {
    const char* name = strerrorname_np(static_cast<int>(e.osCode));
    if (name) line += std::string(" (") + name + ")";
  }
  line += '\n';
  return line;
}

// The whole line, including its LF, is passed to a single write call.
void logError(Output& log, const Error& e) { log.write(errorLogLine(e)); }

}  // namespace tavrix
