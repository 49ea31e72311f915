#pragma once
// A small HTTP/1.1 server: one thread watches every connection with epoll, complete requests are
// handled on a pool of worker threads. Every request has a deadline for its head and for its whole
// body, idle keep-alive connections are closed, and the number of connections, the body bytes held in
// memory (as they arrive) and the bodies under way for one client are capped.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw::server::http {

struct Request {
  std::string method;
  std::string target;  // as sent
  std::string path;    // decoded, without the query
  std::string query;   // the raw text after '?'
  int minorVersion = 1;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;
  bool keepAlive = true;
  bool expectContinue = false;

  const std::string* header(std::string_view lowerName) const;
};

struct ParserLimits {
  std::size_t maxHead = 16 * 1024;  // request line and headers; trailers of a chunked body too
  std::size_t maxTarget = 8 * 1024;
  std::size_t maxHeaders = 100;
  std::size_t maxBody = 1024 * 1024;
};

// Reads one request from bytes given in pieces of any size.
class RequestParser {
 public:
  explicit RequestParser(ParserLimits limits = {}) : limits_(limits) {}

  // Takes bytes from the front of `data` and returns how many it used; it stops at the end of a
  // request, so bytes of the next one stay with the caller.
  std::size_t feed(std::string_view data);
  bool headDone() const { return state_ != State::Head && state_ != State::Failed; }
  bool done() const { return state_ == State::Done; }
  bool failed() const { return state_ == State::Failed; }
  // The status to answer a failed request with: 400, 413, 414, 417, 431, 501 or 505.
  int errorStatus() const { return error_; }
  // The body's announced length; 0 for a chunked one.
  std::size_t contentLength() const { return contentLength_; }
  // Whether the head announced a body: a length above 0, or a chunked one.
  bool hasBody() const { return hasBody_; }
  // Body bytes received so far. The body's memory grows with them, never past the announced length
  // (for a chunked body, the largest one taken).
  std::size_t bodyBytes() const { return req_.body.size(); }
  const Request& request() const { return req_; }
  Request take() { return std::move(req_); }
  void reset() { *this = RequestParser(limits_); }

 private:
  enum class State { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailers, Done, Failed };
  std::size_t fail(int status, std::size_t used) {
    state_ = State::Failed;
    error_ = status;
    return used;
  }
  // Collects one line of a chunked body's framing; true once it is complete (without its line end).
  bool takeLine(std::string_view data, std::size_t& used, std::size_t cap);
  // Takes body bytes of the body or the current chunk; true once all of it has come.
  bool takeBody(std::string_view data, std::size_t& used);
  bool requestLine(std::string_view line);
  bool headerLine(std::string_view line);
  void finishHead();

  ParserLimits limits_;
  State state_ = State::Head;
  int error_ = 0;
  Request req_;
  std::string head_;
  std::size_t lineStart_ = 0;
  bool sawRequestLine_ = false;
  int blankLines_ = 0;
  std::string line_;
  std::size_t trailerBytes_ = 0;
  std::size_t contentLength_ = 0;
  bool hasBody_ = false;
  std::size_t left_ = 0;  // bytes still to come of the body or of the current chunk
};

// The path of a request target, percent-decoded ('+' stays as it is).
std::string decodePath(std::string_view path);
const char* reason(int status);

struct Response {
  int status = 200;
  std::string body;
  std::string type = "text/plain; charset=utf-8";
};

// The reply's bytes; a HEAD request gets the head alone.
std::string serialize(const Response& r, bool keepAlive, bool headOnly, int keepAliveSeconds);

struct Limits {
  int idleMs = 5000;       // a connection with no request under way is closed after this
  int headMs = 10000;      // from a request's first byte to the end of its head
  int requestMs = 60000;   // from a request's first byte to the end of its body
  int writeMs = 30000;     // to send a reply
  int lingerMs = 2000;     // reading what a client still sends after a closing error reply
  std::size_t maxConnections = 4096;          // the oldest waiting connection makes room beyond this
  std::size_t maxBufferedBody = 64u << 20;    // body bytes received and held, over all connections
  std::size_t maxBodiesPerKey = 4;            // requests with a body under way at once for one key
  std::size_t maxQueuedReplies = 64u << 20;   // replies not yet wholly sent, over all connections
  int workers = 0;                            // 0: by the number of processors, 2 to 8
  ParserLimits parser;
};

using Handler = std::function<Response(const Request& req, const std::string& peer)>;
// The keys a request with a body counts against for Limits::maxBodiesPerKey, from its head and the
// peer's address; the address alone when none is given. Called on the connection thread.
using BodyKeys = std::function<std::vector<std::string>(const Request& head, const std::string& peer)>;

class Server {
 public:
  Server(Limits limits, Handler handler, BodyKeys bodyKeys = nullptr);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds host:port (port 0 picks a free one); serving begins with start().
  bool listen(const std::string& host, int port, std::string& error);
  void start();
  void stop();
  int port() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tw::server::http
