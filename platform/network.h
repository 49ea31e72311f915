#pragma once
// Web requests polled from the frame loop, file downloads, MD5 digests and a line-framed TCP socket.
// Every callback runs on the frame loop's thread, from update(), never inside the call that started it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/storage.h"

namespace platform::network {

// ---------------------------------------------------------------- web requests

struct Response {
  bool completed = false;    // the exchange ran to its end (any status)
  long status = 0;           // HTTP status, 0 when no reply came
  std::string body;          // the reply text (bounded by Limits::maxReplyBytes)
  std::string error;         // why the exchange failed; empty when it completed
  std::int64_t bytesReceived = 0;
  std::int64_t bytesSent = 0;
  bool isSuccess() const { return completed && status >= 200 && status < 300; }
};

using RequestId = std::uint64_t;
using ResponseFn = std::function<void(const Response&)>;

struct Limits {
  std::size_t maxReplyBytes = 1 << 20;          // text replies
  std::int64_t maxDownloadBytes = 16 << 20;     // files
  std::size_t maxUploadBytes = 8 << 20;         // request bodies
  long timeoutMs = 30000;                       // whole exchange, GET and plain POST
  long connectTimeoutMs = 10000;
  long uploadTimeoutMs = 60000;                 // POST with a body
};
// The limits in force; tests may lower them.
Limits& limits();

// True for an absolute http:// or https:// address with a host and no blanks or control characters.
bool isHttpUrl(std::string_view url);
// True for a plain file name: not empty, not "." or "..", no '/', '\\' or control characters, at most
// 255 bytes. Names that come from the network must pass this before they touch the disk.
bool isSafeFileName(std::string_view name);

// GET with a text reply.
RequestId get(const std::string& url, ResponseFn onDone);
// POST without a body.
RequestId post(const std::string& url, ResponseFn onDone);
// POST of raw bytes with a content type; the time-out is Limits::uploadTimeoutMs unless one is given.
RequestId postBody(const std::string& url, std::string body, const std::string& contentType, ResponseFn onDone,
                   long timeoutMs = 0);
// POST of a file's whole content; refused (reported through onDone) when the file cannot be read.
RequestId postFile(const std::string& url, const std::string& fileName, Dir dir, const std::string& contentType,
                   ResponseFn onDone, long timeoutMs = 0);

struct DownloadEvent {
  enum class Phase { Began, Progress, Ended };
  Phase phase = Phase::Began;
  std::int64_t bytes = 0;       // received so far
  std::int64_t estimated = 0;   // announced size, 0 or less when unknown
  // Ended only:
  bool ok = false;              // 2xx, complete, within the size bound, and renamed into place
  Response response;            // status and error; the body stays empty (it went to the file)
};
using DownloadFn = std::function<void(const DownloadEvent&)>;

// GET whose reply goes to fileName in dir: written to a temporary file beside it and renamed once complete
// and checked; a failed download leaves any earlier file of that name as it was. Began comes once when the
// reply starts, Progress whenever more bytes have arrived (at most once a frame), Ended always last.
// A refused address or file name gives Ended with ok false (and no Began).
RequestId download(const std::string& url, Dir dir, const std::string& fileName, DownloadFn onEvent);

// Drops a request without calling its callback; unknown ids are ignored.
void cancel(RequestId id);
// Drops every request without callbacks.
void cancelAll();
std::size_t activeCount();

// Drives the transfers and calls the callbacks of those that ended. The frame loop calls it every frame
// once any request has been made; tests without a loop may call it themselves.
void update();

// ---------------------------------------------------------------- digests

// Lower-case hexadecimal MD5 of the bytes of text.
std::string md5Hex(std::string_view text);

// ---------------------------------------------------------------- line framing

// Splits a byte stream into lines at "\n", without the ending and a "\r" before it. A line longer than
// maxLength is dropped whole (the bytes up to its "\n" are skipped) and counted.
class LineFramer {
public:
  explicit LineFramer(std::size_t maxLength = 64 * 1024) : maxLength_(maxLength) {}
  void feed(std::string_view bytes);
  std::optional<std::string> next();
  bool hasLine() const;
  std::size_t pendingBytes() const { return buffer_.size() - start_; }
  std::size_t droppedLines() const { return dropped_; }
  void clear();

private:
  std::size_t maxLength_;
  std::string buffer_;
  std::size_t start_ = 0;       // first unread byte of buffer_
  bool skipping_ = false;       // inside an over-long line, waiting for its "\n"
  std::size_t dropped_ = 0;
};

// ---------------------------------------------------------------- TCP socket

class Socket {
public:
  explicit Socket(std::size_t maxLineLength = 64 * 1024) : framer_(maxLineLength) {}
  ~Socket();
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  // Connects, waiting at most timeoutMs for the connection to be made or refused. Reads never wait
  // afterwards. False (with the socket closed) on failure.
  bool connect(const std::string& host, const std::string& port, int timeoutMs = 3000);
  bool isOpen() const { return fd_ >= 0; }
  // The peer closed the connection or it broke; the socket stays open until close().
  bool broken() const { return broken_; }
  void close();

  // Without waiting: true when a whole line is buffered or bytes are waiting to be read.
  bool readable();
  // Without waiting: reads what has arrived and gives the next whole line, if any.
  std::optional<std::string> readLine();
  // Queues bytes and writes what the connection takes now; the rest goes out on later calls. False when
  // the socket is closed or broken, or too much is already queued.
  bool send(std::string_view bytes);
  bool sendLine(std::string_view line) { return send(std::string(line) + "\r\n"); }
  std::size_t droppedLines() const { return framer_.droppedLines(); }

private:
  void flush();
  void fill();
  int fd_ = -1;
  bool broken_ = false;
  LineFramer framer_;
  std::string outgoing_;
};

}  // namespace platform::network
