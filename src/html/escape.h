// Escaping, all in one place.
//
// Request text that a page echoes back is never trusted: "&", "<", ">", the
// two quotes and every byte below 0x21 become numeric character references
// ("&#60;"). Letters, digits and the bytes of EUC-KR characters pass
// unchanged, so the board's own values (page numbers, actions it links to)
// come out exactly as they went in.
//
// The editor writes a stored notice back into its form so that a browser
// shows, and submits unchanged, exactly the stored text: the title into an
// unquoted value attribute, the body between TEXTAREA tags. Pages shown to
// visitors do not use these: there titles and bodies are the administrators'
// own markup.
//
// Every helper works byte by byte and touches only ASCII bytes below 0x41.
// That never splits a two-byte character: in EUC-KR and in CP949 (its
// superset) the first byte of a pair is 0x81..0xFE and the second
// 0x41..0xFE, so no byte of a pair is ever one that gets escaped.
#pragma once

#include <string>
#include <string_view>

namespace tavrix {

std::string escapeRequestText(std::string_view text);

// For an unquoted attribute value: blanks become "&nbsp;" (the save turns
// them back into blanks), "&", "<", ">", "\"" and "'" become character
// references, and so do the other bytes below 0x20 (a tab or line break
// would end the value). Text with none of these comes out unchanged.
std::string escapeUnquotedValue(std::string_view text);

// For the text between TEXTAREA tags: "&" and "<" become character
// references. A body that starts with a line break gets one more in front,
// because a browser drops the first line break after the start tag.
std::string escapeTextareaText(std::string_view text);

}  // namespace tavrix
