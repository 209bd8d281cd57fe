/*
 * Converts text between UTF-8 and the table's CP949 with iconv: strictly for storing and reading
 * back, leniently for display. UTF-8 well-formedness is checked by hand. decodeExchangeFile
 * decides what encoding an import file was written in. It tries UTF-8 first, then CP949 where that
 * is allowed. Otherwise it builds one error naming the line of the first bad byte and an iconv
 * command that converts the file.
 */
#include "charset.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace gongdb {

namespace {

constexpr char kTableCharset[] = "CP949";

// Converts `in`; on a byte sequence it cannot convert, throws an error
// naming `what`, or with `lenient` writes '?' and goes on after that byte.
std::string convert(std::string_view in, const char* from, const char* to, std::string_view what,
                    bool lenient = false) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1))
    throw std::runtime_error(std::string("cannot convert ") + from + " to " + to + ": iconv lacks the encoding");
  // A first guess at the size; the loop doubles it whenever iconv runs out of room, keeping the
  // bytes written so far, counted by done.
  std::string out(in.size() * 2 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  std::size_t done = 0;
  while (srcLeft > 0) {
    char* dst = out.data() + done;
    std::size_t dstLeft = out.size() - done;
    const std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    done = out.size() - dstLeft;
    // Any result other than -1 means iconv consumed the whole input.
    if (r != static_cast<std::size_t>(-1)) break;
    const int err = errno;
    // E2BIG needs more room; lenient mode also grows the buffer when fewer than 4 bytes remain, so
    // the '?' written below never lands past the end.
    if (err == E2BIG || (lenient && out.size() - done < 4)) {
      out.resize(out.size() * 2);
      continue;
    }
    if (lenient) {
      out[done++] = '?';
      // Steps over just the one byte iconv stopped at and resumes conversion right after it.
      ++src;
      --srcLeft;
      continue;
    }
    iconv_close(cd);
    // iconv leaves src at the sequence it could not convert, so this is that sequence's offset in
    // the input.
    const std::size_t at = in.size() - srcLeft;
    throw std::runtime_error(std::string(what) + ": " +
                             (err == EILSEQ ? "not valid " + std::string(from) + ", or a character " + to + " lacks,"
                                            : "an incomplete " + std::string(from) + " character") +
                             " at byte " + std::to_string(at));
  }
  iconv_close(cd);
  out.resize(done);
  return out;
}

std::size_t lineAt(std::string_view text, std::size_t offset) {
  // Lines count from 1: the newlines before offset, plus one.
  return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<long>(offset), '\n'));
}

}  // namespace

std::string utf8ToTable(std::string_view utf8, std::string_view what) {
  return convert(utf8, "UTF-8", kTableCharset, what);
}

std::string tableToUtf8(std::string_view stored, std::string_view what) {
  return convert(stored, kTableCharset, "UTF-8", what);
}

std::string tableToUtf8ForDisplay(std::string_view stored) {
  return convert(stored, kTableCharset, "UTF-8", "display", true);
}

bool isUtf8(std::string_view text, std::size_t* badAt) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = s[i];
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
    // After E0 the second byte must be A0..BF (no overlong forms), after ED 80..9F (no
    // surrogates), after F0 90..BF and after F4 80..8F (nothing above U+10FFFF); C0, C1 and F5..FF
    // keep len 0 and are bad.
    if (c < 0x80) len = 1;
    else if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c == 0xE0) len = 3, lo = 0xA0;
    else if (c == 0xED) len = 3, hi = 0x9F;
    else if (c >= 0xE1 && c <= 0xEF) len = 3;
    else if (c == 0xF0) len = 4, lo = 0x90;
    else if (c == 0xF4) len = 4, hi = 0x8F;
    else if (c >= 0xF1 && c <= 0xF3) len = 4;
    // A sequence cut short by the end of the text is reported at its lead byte.
    bool ok = len > 0 && i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k)
      ok = k == 1 ? s[i + 1] >= lo && s[i + 1] <= hi : s[i + k] >= 0x80 && s[i + k] <= 0xBF;
    if (!ok) {
      if (badAt) *badAt = i;
      return false;
    }
    i += len;
  }
  return true;
}

DecodedFile decodeExchangeFile(std::string_view bytes, const std::string& name, bool csv) {
  bool cp949Allowed = csv;
  std::size_t bad = 0;
  // UTF-8 wins even when a byte-order mark starts the bytes, since the mark is valid UTF-8; it
  // stays in the returned text.
  if (isUtf8(bytes, &bad)) return {std::string(bytes), "UTF-8"};
  // A byte-order mark says UTF-8, whatever else the bytes might read as.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") cp949Allowed = false;
  // JSON Lines is never taken as CP949, but a successful conversion still selects the hint that
  // the file reads as CP949.
  bool readsAsCp949 = false;
  try {
    DecodedFile cp949{convert(bytes, kTableCharset, "UTF-8", name), "CP949"};
    if (cp949Allowed) return cp949;
    readsAsCp949 = true;
  } catch (const std::runtime_error&) {
    // Neither: reported below.
  }
  // Standard input has no file name, so the suggested command shows the placeholder FILE.
  const std::string source = name == "-" ? "FILE" : name;
  const std::string kind = csv ? "CSV" : "JSON Lines";
  std::string message = (name == "-" ? std::string("standard input") : name) + ", line " +
                        std::to_string(lineAt(bytes, bad)) + ": not UTF-8";
  if (cp949Allowed)
    message += " nor CP949 (" + kind + " files are read as UTF-8, or as CP949 as Korean Excel saves them)";
  else if (csv)
    message += " (it starts with the UTF-8 byte-order mark)";
  else
    message += " (" + kind + " files are UTF-8)";
  message += readsAsCp949 ? "; it reads as CP949: convert it with iconv -f CP949 -t UTF-8 "
                          : "; convert it to UTF-8 with iconv -f ITS-ENCODING -t UTF-8 ";
  throw std::runtime_error(message + source + " > notices-utf8" + (csv ? ".csv" : ".jsonl"));
}

}  // namespace gongdb
