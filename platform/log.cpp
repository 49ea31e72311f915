/*
 * Sends each line to a replaceable sink, or to standard error when none is set, with one mutex
 * guarding both.
 */
#include "platform/log.h"

#include <cstdio>
#include <mutex>

namespace platform {
namespace {

std::mutex& logMutex() {
  static std::mutex m;
  return m;
}

LogSink& currentSink() {
  static LogSink sink;
  return sink;
}

}  // namespace

void log(const std::string& line) {
  LogSink sink;
  {
    std::lock_guard<std::mutex> lock(logMutex());
    // Copied so that the sink runs outside the lock; it may then log or replace the sink itself
    // without a deadlock.
    sink = currentSink();
  }
  if (sink) {
    sink(line);
    return;
  }
  std::lock_guard<std::mutex> lock(logMutex());
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

LogSink setLogSink(LogSink sink) {
  std::lock_guard<std::mutex> lock(logMutex());
  LogSink previous = std::move(currentSink());
  currentSink() = std::move(sink);
  return previous;
}

}  // namespace platform
