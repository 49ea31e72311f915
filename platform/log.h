#pragma once
// Plain log lines to standard error; tests can redirect them.
#include <functional>
#include <string>
#include <string_view>

namespace platform {

using LogSink = std::function<void(const std::string&)>;

// Writes one line (a newline is added) to the current sink, standard error by default. The line is
// escaped first (escapeForLog): text from peers, servers and files lands in it.
void log(const std::string& line);

// Replaces the sink; an empty function restores standard error. Returns the previous sink.
LogSink setLogSink(LogSink sink);

// The text with control characters (C0 but the tab, DEL, C1), the backslash and every byte that is not
// part of valid UTF-8 written as "\xHH", so that outside input can neither end a log line, move the
// terminal, nor pass for an escape of ours. Valid UTF-8 text and tabs stay as they are.
std::string escapeForLog(std::string_view s);

}  // namespace platform
