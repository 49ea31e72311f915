#pragma once
// Plain log lines to standard error; tests can redirect them.
#include <functional>
#include <string>

namespace platform {

using LogSink = std::function<void(const std::string&)>;

// Writes one line (a newline is added) to the current sink, standard error by default.
void log(const std::string& line);

// Replaces the sink; an empty function restores standard error. Returns the previous sink.
LogSink setLogSink(LogSink sink);

}  // namespace platform
