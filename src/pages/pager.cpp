// The board list's pager. Up to page 14 the window shows pages 1 to 15; from
// page 15 on it ends at the current page plus one, with jumps of 14 pages
// (앞장 back, 뒷장 forward) and links to the first and last page.
#include <string>
#include <string_view>

#include "core/text.h"
#include "pages/pages.h"

namespace tavrix {

namespace {

// One line: a link to a list page, showing `text`.
void link(Html& page, long long target, std::string_view text) {
  page.line("<A HREF=\"Tavrix.exe?action=GongList2&page=", Digits(target), "\" >", text, "</A>");
}

// One line: a link to a list page, showing its number.
void link(Html& page, long long target) { link(page, target, Digits(target)); }

// One line: the current page's number, not a link.
void currentPage(Html& page, long long p) { page.line("<FONT COLOR=\"orangered\">", Digits(p), "</FONT>"); }

}  // namespace

void gongPageView(Html& page, std::uint16_t count, std::uint16_t p) {
  const long long c = count;
  if (c == 1) {
    page.out("[처음]☜");
    currentPage(page, 1);
    page.out("☞[마지막]");
    return;
  }
  if (p <= 14) {
    const long long n = c > 15 ? 15 : c;
    for (long long i = 1; i <= n; ++i) {
      if (i == 1) {
        if (p == 1) {
          page.out("[처음]☜");
          currentPage(page, 1);
        } else {
          page.out("[");
          link(page, 1, "처음");
          page.out("]☜");
          link(page, 1);
        }
      } else if (i == n) {
        if (p == c) {
          currentPage(page, p);
          page.out("☞[마지막]");
        } else {
          link(page, i);
          page.out("☞");
          page.out("[");
          link(page, c, "마지막");
          page.out("]");
        }
      } else {
        if (i == p) currentPage(page, i);
        else link(page, i);
      }
    }
    return;
  }
  for (long long i = p - 14; i <= p + 1; ++i) {
    if (i == p - 14) {
      page.out("[");
      link(page, 1, "처음");
      page.out("]");
      page.out("[");
      link(page, p - 14, "앞장");
      page.out("]☜");
    } else if (i == p + 1) {
      if (p == c) {
        page.out("☞[마지막]");
      } else {
        link(page, p + 1);
        page.out("☞");
        if (p + 14 < c) {
          page.out("[");
          link(page, p + 14, "뒷장");
          page.out("]");
        }
        page.out("[");
        link(page, c, "마지막");
        page.out("]");
      }
    } else {
      if (i == p) currentPage(page, i);
      else link(page, i);
    }
  }
}

}  // namespace tavrix
