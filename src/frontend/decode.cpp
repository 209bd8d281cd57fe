/*
 * Captures the request's server variables and parameters. fillEnv makes one pass over the
 * environment, using a table built at compile time that groups the known names by length.
 * rawRequestText then takes the query string or the body. That step reads REQUEST_METHOD and
 * CONTENT_LENGTH from the captured list, so fillEnv must run first. splitParams cuts the raw text
 * at "&" and "=" before unescaping, so an encoded "%26" stays inside its value. getParam and
 * getEnv scan their lists and return the first case-insensitive match.
 */
#include "frontend/decode.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "core/error.h"
#include "core/text.h"

namespace tavrix {

namespace {

// The order here is the order of the EnvList entries, and the indices stored in kNamesByLength
// point into this array. The longest name, UNMAPPED_REMOTE_USER, has 20 bytes.
constexpr std::string_view kEnvNames[26] = {
    "HTTP_HOST",         "SERVER_SOFTWARE",  "SERVER_NAME",  "SERVER_PORT",
    "SERVER_PORT_SECURE", "SERVER_PROTOCOL", "GATEWAY_INTERFACE", "REMOTE_HOST",
    "REMOTE_ADDR",       "REMOTE_USER",      "HTTP_ACCEPT",  "HTTP_USER_AGENT",
    "HTTP_REFERER",      "UNMAPPED_REMOTE_USER", "PATH_INFO", "PATH_TRANSLATED",
    "SCRIPT_NAME",       "REQUEST_METHOD",   "QUERY_STRING", "CONTENT_TYPE",
    "CONTENT_LENGTH",    "AUTH_TYPE",        "AUTH_PASSWORD", "AUTH_USER",
    "ALL_HTTP",          "URL"};

// The names above by their length, so that a variable is compared only
// with the names as long as its own.
struct NamesOfLength {
  // How many indices of `which` are in use for this length.
  std::uint8_t count = 0;
  // Indices into kEnvNames; at most 8 names may share one length.
  std::array<std::uint8_t, 8> which{};
};
// This is evaluated at compile time, so either throw below makes the build fail instead of failing
// a request.
constexpr auto kNamesByLength = [] {
  std::size_t longest = 0;
  for (const auto name : kEnvNames) longest = std::max(longest, name.size());
  std::array<NamesOfLength, 21> byLength{};
  // Each name's length is used as an index, so the longest must be below 21.
  if (longest >= byLength.size()) throw "a name is longer than the table allows";
  for (std::size_t i = 0; i < std::size(kEnvNames); ++i) {
    NamesOfLength& same = byLength[kEnvNames[i].size()];
    if (same.count == same.which.size()) throw "too many names of one length";
    same.which[same.count++] = static_cast<std::uint8_t>(i);
  }
  return byLength;
}();

// How long an unannounced body may go quiet before it is taken as ended.
constexpr int kQuietMillis = 20;

// A linear scan in list order, so of duplicate names only the first is ever found. A missing name
// and an empty value both give the empty text.
template <class List>
std::string lookup(const List& list, std::string_view name) {
  for (const auto& [n, v] : list) {
    if (equalsIgnoringCase(n, name)) return v;
  }
  return {};
}

// kMaxBodyBytes (8388608) fits the 32-bit maxSize field. This function always throws and never
// returns.
[[noreturn]] void bodyTooLarge(long long length) {
  Error e = makeError("CGI", GenCode::Limit, "reading the request body",
                      "request body of " + std::to_string(length) +
                          " bytes exceeds the limit of " + std::to_string(kMaxBodyBytes));
  e.maxSize = static_cast<std::uint32_t>(kMaxBodyBytes);
  throw e;
}

}  // namespace

// A signal interruption retries the read. Any other error returns 0, which callers treat the same
// as end of input.
std::size_t FdInput::read(char* buffer, std::size_t n) {
  for (;;) {
    ssize_t got = ::read(fd_, buffer, n);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return 0;
  }
}

// Waits up to kQuietMillis (20 ms) for data; an interrupted poll starts a fresh 20 ms wait. A
// timeout or a poll error returns 0. A hang-up makes poll report ready, and read then returns 0.
std::size_t FdInput::readIfReady(char* buffer, std::size_t n) {
  pollfd p{fd_, POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&p, 1, kQuietMillis);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return 0;
  return read(buffer, n);
}

// `values` holds pointers into the environment's own storage, indexed like kEnvNames. They are
// copied into strings before returning.
EnvList fillEnv(const Environment& env) {
  constexpr std::size_t n = std::size(kEnvNames);
  const char* values[n] = {};
  // One pass over the environment; the first setting of a name counts.
  env.each([&](std::string_view name, const char* value) {
    // A name of 21 bytes or more matches nothing and would index past the table.
    if (name.size() >= kNamesByLength.size()) return;
    const NamesOfLength& same = kNamesByLength[name.size()];
    for (std::size_t k = 0; k < same.count; ++k) {
      const std::size_t i = same.which[k];
      const std::string_view candidate = kEnvNames[i];
      // Names of one length mostly differ at one end: look there first.
      if (!values[i] && name.back() == candidate.back() && name.front() == candidate.front() && name == candidate)
        values[i] = value;
    }
  });
  EnvList list;
  list.reserve(n);
  // Every one of the 26 names gets an entry, in table order; an unset variable gets "".
  for (std::size_t i = 0; i < n; ++i) list.emplace_back(kEnvNames[i], values[i] ? values[i] : "");
  return list;
}

// The method must be exactly "GET". Any other spelling, such as "get", reads a body instead, and
// the query string is ignored.
std::string rawRequestText(const EnvList& envList, Input& in) {
  if (getEnv(envList, "REQUEST_METHOD") == "GET") return getEnv(envList, "QUERY_STRING");

  // leadingNumber saturates, so a huge CONTENT_LENGTH is caught by the limit check below. A
  // negative length falls through to the unannounced read.
  const long long length = leadingNumber(getEnv(envList, "CONTENT_LENGTH"));
  std::string body;
  // The check comes before resize, so an oversized length never allocates.
  if (length > kMaxBodyBytes) bodyTooLarge(length);
  if (length > 0) {
    body.resize(static_cast<std::size_t>(length));
    std::size_t have = 0;
    while (have < body.size()) {
      std::size_t got = in.read(body.data() + have, body.size() - have);
      if (got == 0) break;
      have += got;
    }
    // Example: CONTENT_LENGTH 100 with input ending after 60 bytes gives a 60-byte body.
    body.resize(have);
    return body;
  }
  // With no usable length, chunks are read until the input ends or stays quiet for 20 ms. The
  // limit is checked after each append, so at most one chunk past the limit is held before the
  // throw.
  char chunk[8192];
  while (std::size_t got = in.readIfReady(chunk, sizeof chunk)) {
    body.append(chunk, got);
    if (static_cast<long long>(body.size()) > kMaxBodyBytes) {
      bodyTooLarge(static_cast<long long>(body.size()));
    }
  }
  return body;
}

// `start <= raw.size()` also handles the piece after a final "&". Example: "a=1&&b" gives
// ("a","1") and ("b",""); the empty middle piece is skipped. "a=b=c" gives ("a","b=c"). An empty
// text gives nothing.
ParamList splitParams(std::string_view raw) {
  ParamList params;
  std::size_t start = 0;
  while (start <= raw.size()) {
    std::size_t amp = raw.find('&', start);
    if (amp == std::string_view::npos) amp = raw.size();
    std::string_view piece = raw.substr(start, amp - start);
    if (!piece.empty()) {
      std::size_t eq = piece.find('=');
      if (eq == std::string_view::npos) {
        params.emplace_back(unescape(piece), std::string());
      } else {
        params.emplace_back(unescape(piece.substr(0, eq)), unescape(piece.substr(eq + 1)));
      }
    }
    start = amp + 1;
  }
  return params;
}

// The order matters: rawRequestText reads REQUEST_METHOD and CONTENT_LENGTH from the envList
// filled first.
void fillParam(const Environment& env, Input& in, EnvList& envList, ParamList& params) {
  envList = fillEnv(env);
  params = splitParams(rawRequestText(envList, in));
}

std::string getParam(const ParamList& params, std::string_view name) { return lookup(params, name); }

std::string getEnv(const EnvList& envList, std::string_view name) { return lookup(envList, name); }

namespace {

// The value of one hexadecimal digit; 0 for any other byte.
int toDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

}  // namespace

// Example: "%41+b" becomes "A b". "%4" at the end has only one byte after the "%" and is kept as
// "%4".
std::string unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    // `text.size() - i >= 3` means two bytes follow the "%".
    if (c == '%' && text.size() - i >= 3) {
      out.push_back(static_cast<char>(16 * toDigit(text[i + 1]) + toDigit(text[i + 2])));
      i += 3;
    } else {
      out.push_back(c == '+' ? ' ' : c);
      ++i;
    }
  }
  // A decoded NUL ends the result, whether it came from "%00" or from a pair of non-hexadecimal
  // digits such as "%zz". Example: "a%00b" gives "a".
  const std::size_t nul = out.find('\0');
  if (nul != std::string::npos) out.resize(nul);
  return out;
}

}  // namespace tavrix
