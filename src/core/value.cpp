/*
 * Gives Value its typed accessors: each returns the alternative it holds or throws an Error that
 * names the held and the wanted type. asString renders any value as text, arrays recursively,
 * using numberText and typeString. leadingNumber reads an integer prefix and clamps it rather than
 * overflowing. myADel removes an array element by its 1-based position.
 */
#include "core/value.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/error.h"

namespace tavrix {

namespace {

// The error records the held type in argType and the wanted one in argTypeReq. Its message reads,
// for example, "value is Number, String expected".
[[noreturn]] void wrongType(Type want, Type have) {
  Error e = makeError("VALUE", GenCode::Argument, "value access",
                      "value is " + typeString(static_cast<std::uint32_t>(have)) +
                          ", " + typeString(static_cast<std::uint32_t>(want)) +
                          " expected");
  e.argType = static_cast<std::uint32_t>(have);
  e.argTypeReq = static_cast<std::uint32_t>(want);
  throw e;
}

std::string numberText(double n) {
  char buf[64];
  // A finite integral value below 1e18 prints with no fraction, so 3.0 gives "3". Other values use
  // 15 significant digits, so 2.5 gives "2.5" and 1e20 gives "1e+20".
  if (std::isfinite(n) && n == std::trunc(n) && std::fabs(n) < 1e18) {
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(n));
  } else {
    std::snprintf(buf, sizeof buf, "%.15g", n);
  }
  return buf;
}

}  // namespace

bool Value::logical() const {
  if (auto p = std::get_if<bool>(&v_)) return *p;
  wrongType(Type::Logical, type());
}

double Value::number() const {
  if (auto p = std::get_if<double>(&v_)) return *p;
  wrongType(Type::Number, type());
}

const Date& Value::date() const {
  if (auto p = std::get_if<Date>(&v_)) return *p;
  wrongType(Type::Date, type());
}

const std::string& Value::text() const& {
  if (auto p = std::get_if<std::string>(&v_)) return *p;
  wrongType(Type::Text, type());
}

// On an rvalue Value the string is moved out instead of copied.
std::string Value::text() && {
  if (auto p = std::get_if<std::string>(&v_)) return std::move(*p);
  wrongType(Type::Text, type());
}

// The Array is reached through the held shared pointer, so it is mutable even from a const Value.
Array& Value::array() const {
  if (auto p = std::get_if<std::shared_ptr<Array>>(&v_)) return **p;
  wrongType(Type::Array, type());
}

const Symbol& Value::symbol() const {
  if (auto p = std::get_if<Symbol>(&v_)) return *p;
  wrongType(Type::Symbol, type());
}

Pointer Value::pointer() const {
  if (auto p = std::get_if<Pointer>(&v_)) return *p;
  wrongType(Type::Pointer, type());
}

// Text comes out without quotes, and arrays render recursively: an array of 1 and "a" gives "{1,
// a}". A pointer shows as 0x followed by 16 upper-case hex digits.
std::string asString(const Value& v) {
  switch (v.type()) {
    case Type::Nil: return "NIL";
    case Type::Logical: return v.logical() ? "TRUE" : "FALSE";
    case Type::Number: return numberText(v.number());
    case Type::Date: return formatDate(v.date());
    case Type::Text: return v.text();
    case Type::Array: {
      std::string s = "{";
      bool first = true;
      for (const Value& e : v.array()) {
        if (!first) s += ", ";
        s += asString(e);
        first = false;
      }
      return s + "}";
    }
    case Type::Symbol: return v.symbol().name;
    case Type::Pointer: {
      char buf[32];
      std::snprintf(buf, sizeof buf, "0x%016llX",
                    static_cast<unsigned long long>(v.pointer().address));
      return buf;
    }
  }
  // Reached only for a type code outside the enumeration.
  return "";
}

std::string typeString(std::uint32_t typeCode) {
  switch (static_cast<Type>(typeCode)) {
    case Type::Nil: return "Nil";
    case Type::Logical: return "Logical";
    case Type::Number: return "Number";
    case Type::Date: return "Date";
    // Text is reported as "String", and that name appears in wrongType's messages.
    case Type::Text: return "String";
    case Type::Array: return "Array";
    case Type::Symbol: return "Symbol";
    case Type::Pointer: return "Pointer";
  }
  return "Unknown";
}

// Skips leading blanks and tabs and takes one optional sign, then digits up to the first
// non-digit. With no digits the result is 0, so " -12abc" gives -12 and "abc" gives 0.
long long leadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  constexpr long long limit = std::numeric_limits<long long>::max();
  long long n = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    const int d = text[i] - '0';
    // The test is equivalent to n * 10 + d exceeding the maximum, written so that the
    // multiplication itself cannot overflow.
    if (n > (limit - d) / 10) {
      n = limit;
      // Once clamped, n stays at the maximum for the remaining digits, and a leading '-' then
      // gives its negation.
      continue;
    }
    n = n * 10 + d;
  }
  return negative ? -n : n;
}

Array& myADel(Array& array, std::size_t position) {
  // Positions are 1-based, so 0 is out of range. A bad position throws a Bound error with argNum
  // 2; a good one erases in place and returns the same array, so removing position 2 from three
  // elements leaves two.
  if (position < 1 || position > array.size()) {
    Error e = makeError("ARRAY", GenCode::Bound, "deleting an array element",
                        "position " + std::to_string(position) + " outside 1.." +
                            std::to_string(array.size()));
    e.argNum = 2;
    throw e;
  }
  array.erase(array.begin() + static_cast<std::ptrdiff_t>(position - 1));
  return array;
}

}  // namespace tavrix
