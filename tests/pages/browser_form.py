#!/usr/bin/python3
"""Submits a page's form the way a browser does, without a browser.

Reads a CGI response (header block, then the page) on standard input, parses
the page with html5lib (the HTML parsing algorithm browsers follow), and
prints on standard output the application/x-www-form-urlencoded body a
browser would post when the form's submit button is pressed untouched:

- the page's bytes are decoded as the charset its meta tag declares; for the
  label "euc-kr" browsers use the Windows code page 949 (CP949), a superset
  of EUC-KR, and so does this (html5lib alone would take plain EUC-KR);
- the form's controls in document order: inputs of type hidden and text
  with their value attribute (a text input's value loses CR and LF), the
  textarea with its text (the parser has already dropped a line break right
  after the start tag and turned CR LF into LF), every line break of it sent
  as CR LF; buttons without a name send nothing;
- a line break right after a TEXTAREA start tag is dropped wherever the
  text area stands; html5lib 1.1 forgets this inside a table cell, where the
  editor's text area stands, so the parser is told to treat text in a cell
  as the rules for the body do (as the HTML standard says it must);
- names and values are encoded back to CP949, a character CP949 lacks
  (U+00A0 from "&nbsp;") as "&#160;", and then percent-encoded byte by byte
  with "+" for a blank.

Exit status 1, with the reason on standard error, when the page has no such
form or declares another charset.
"""
import re
import sys

import html5lib

KEEP = set(b"*-._0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")


def fail(reason):
    print("browser_form: " + reason, file=sys.stderr)
    sys.exit(1)


def encode(text):
    out = bytearray()
    for ch in text:
        try:
            out += ch.encode("cp949")
        except UnicodeEncodeError:
            out += ("&#%d;" % ord(ch)).encode("ascii")
    return "".join(chr(b) if b in KEEP else "+" if b == 0x20 else "%%%02X" % b for b in out)


def crlf(text):
    return re.sub(r"\r\n|\r|\n", "\r\n", text)


def main():
    response = sys.stdin.buffer.read()
    head, sep, page = response.partition(b"\r\n\r\n")
    if not sep:
        fail("no header block")
    charset = re.search(rb'<meta[^>]*charset=([A-Za-z0-9_-]+)', page, re.I)
    if not charset or charset.group(1).lower() != b"euc-kr":
        fail("the page declares no euc-kr charset")
    parser = html5lib.HTMLParser(namespaceHTMLElements=False)
    in_cell = type(parser.phases["inCell"])
    in_cell.processSpaceCharacters = lambda phase, token: phase.parser.phases["inBody"].processSpaceCharacters(token)
    doc = parser.parse(page.decode("cp949", errors="replace"))
    form = doc.find(".//form")
    if form is None:
        fail("no form on the page")
    fields = []
    for control in form.iter():
        name = control.get("name")
        if not name or control.get("disabled") is not None:
            continue
        if control.tag == "input":
            kind = (control.get("type") or "text").lower()
            value = control.get("value") or ""
            if kind == "text":
                value = value.replace("\r", "").replace("\n", "")
            elif kind != "hidden":
                continue
        elif control.tag == "textarea":
            value = crlf(control.text or "")
        else:
            continue
        fields.append(encode(name) + "=" + encode(value))
    sys.stdout.write("&".join(fields))


main()
