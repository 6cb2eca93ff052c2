// SPDX-License-Identifier: MIT
// Bytes shown as text, whatever they are: the trace's JSON strings and the
// messages that quote what a file or a FIFO held.
#ifndef HWSIM_ESCAPED_TEXT_H
#define HWSIM_ESCAPED_TEXT_H

#include <cstddef>
#include <string>

namespace hwsim {

// Printable ASCII as it is, every other byte escaped (\r, \n, \t, else
// \u00XX), and the backslash and `quote` escaped with a backslash: the text
// shows every byte (a NUL too) and ends only at its closing quote.
// `append_escaped` adds the text to `out` in place (the trace builds each
// line so, without a copy of every read's text).
void append_escaped(std::string& out, const char* data, size_t n, char quote);
std::string escaped(const char* data, size_t n, char quote);

// `bytes` in single quotes, escaped so: how a message quotes what it read.
std::string quoted(const std::string& bytes);

}  // namespace hwsim

#endif
