/*
 * Runs one request inside a single try, so any failure becomes the error report plus one log line.
 * start applies the process settings first, then serves either FastCGI requests or one CGI request
 * from standard streams.
 */
#include "frontend/start.h"

#include <unistd.h>

#include <new>

#include "core/error.h"
#include "frontend/dispatch.h"
#include "frontend/error_page.h"
#include "frontend/fastcgi.h"
#include "frontend/request.h"
#include "store/gong_table.h"

// The process environment, read only on the CGI path.
extern char** environ;

namespace tavrix {

namespace {

void fail(Output& out, Output& errorLog, const Error& e) {
  htmlError(out, e);
  logError(errorLog, e);
}

}  // namespace

int serveRequest(const Environment& env, Input& in, Output& out, Output& errorLog) {
  try {
    // The Request is built inside the try, so a failure while constructing it is reported too.
    Request req(out);
    fillParam(env, in, req.env, req.params);
    process(req);
    // The flush runs only on success; after a failure the report is written instead.
    out.flush();
    return 0;
  } catch (const Error& e) {
    fail(out, errorLog, e);
  } catch (const std::bad_alloc&) {
    fail(out, errorLog, makeError("RUNTIME", GenCode::Memory, "serving the request", "memory exhausted"));
  } catch (const std::exception& e) {
    fail(out, errorLog, makeError("RUNTIME", GenCode::Internal, "serving the request", e.what()));
  }
  return 1;
}

void startProcess() { useBoardTableSettings(); }

int start() {
  // This runs before the mode is chosen, so both CGI and FastCGI get the table settings.
  startProcess();
  if (startedByFastCgiServer()) return serveFastCgi();
  FdInput in(STDIN_FILENO);
  FdOutput out(STDOUT_FILENO);
  FdOutput errorLog(STDERR_FILENO);
  return serveRequest(Environment(environ), in, out, errorLog);
}

}  // namespace tavrix
