// Tells whether a text holds more than one PostgreSQL statement, by PostgreSQL's lexical rules,
// so that such a text can be refused before anything of it is sent.
#pragma once

#include <string_view>

namespace refserver {

// True when `sql` holds a second statement: something other than white space, comments and
// `;` after a `;` that ends a statement (a `;` with nothing but white space, comments and `;`
// before it ends an empty statement, which PostgreSQL drops). A `;` ends a statement unless it is
// inside a single-quoted string ('' inside; backslash escapes too in an E'...' string), a
// double-quoted identifier, a dollar-quoted body ($$...$$, $tag$...$tag$), a -- comment, a /* */
// comment (nested), parentheses (the actions of a CREATE RULE) or the BEGIN ... END body of a
// CREATE FUNCTION or CREATE PROCEDURE (CASE ... END nests inside it). An unterminated string,
// comment or parenthesis runs to the end of the text: PostgreSQL then refuses the text as a
// syntax error, so nothing of it runs either way.
bool has_several_pg_statements(std::string_view sql);

}  // namespace refserver
