// The error report: a failed request answers with a fixed 26-line report of
// the error object, each line ending in a single LF, written straight to the
// output with no response header and no page object. The caller ends the
// request afterwards; a page not yet finished is never sent.
//
// The same failure also leaves one line in the web server's error log (a CGI
// program's standard error, a FastCGI request's error stream), so that the
// operator learns what failed even though the visitor's browser gets the
// report where it expects a header:
//   Tavrix: <cause>; file <file>; operation <operation>; errno <n> (<name>)
// "file -" when no file was involved, "errno 0" without an OS error. Control
// bytes in the values are written as \xNN, so the line stays one line.
#pragma once

#include <string>

#include "core/error.h"
#include "html/output.h"

namespace tavrix {

void htmlError(Output& out, const Error& error);

// The error log's line for the error, with its final LF.
std::string errorLogLine(const Error& error);

// Writes the line to the log in one write, so that lines of requests failing
// at the same moment do not interleave.
void logError(Output& log, const Error& error);

}  // namespace tavrix
