// The request parser and the reply's bytes.
#include <algorithm>
#include <cstring>

#include "server/http.h"

namespace tw::server::http {

namespace {

// strchr also finds the zero that ends its string, so without the last test a zero byte would pass
// as a token character.
bool isTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

// An empty string is no token, which is what refuses an empty method or a header line that starts
// with ':'.
bool isToken(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!isTokenChar(c)) return false;
  return true;
}

// Changes ASCII letters only, whatever the locale. Header names are stored through it, so
// Request::header can compare them byte for byte.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The result points into the caller's bytes and lives no longer than they do; a blank value comes
// out empty.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Calls fn for each comma-separated, trimmed, lower-cased element of a header's value.
template <class Fn>
void eachElement(std::string_view value, Fn fn) {
  // "Close, ,TE" calls fn with "close" and then "te": empty pieces are skipped. The last piece has
  // no comma, so substr takes all that is left and the loop ends after it.
  while (true) {
    auto comma = value.find(',');
    std::string_view piece = trim(value.substr(0, comma));
    if (!piece.empty()) fn(lower(piece));
    if (comma == std::string_view::npos) return;
    value.remove_prefix(comma + 1);
  }
}

}  // namespace

// Gives the first of several headers with the same name, or null. The name must already be in
// lower case, and the pointer holds only while the headers stay unchanged.
const std::string* Request::header(std::string_view lowerName) const {
  for (const auto& [k, v] : headers)
    if (k == lowerName) return &v;
  return nullptr;
}

std::string decodePath(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // An escape is decoded only when both digits are there and valid, so "%zz" or a "%4" at the
    // end stays as sent. The text is gone over once: "%252F" becomes "%2F", not "/".
    if (s[i] == '%' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
      out += static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Returns false in two ways: with the state already Failed when a particular status applies (414,
// 505), or with the state untouched, in which case feed answers 400.
bool RequestParser::requestLine(std::string_view line) {
  auto sp1 = line.find(' ');
  auto sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  // Exactly two spaces may occur; "GET  / HTTP/1.1" has three and is refused.
  if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) return false;
  std::string_view method = line.substr(0, sp1), target = line.substr(sp1 + 1, sp2 - sp1 - 1),
                   version = line.substr(sp2 + 1);
  if (!isToken(method) || method.size() > 32) return false;
  if (target.size() > limits_.maxTarget) {
    fail(414, 0);
    return false;
  }
  if (target.empty() || target.front() != '/') return false;
  for (char c : target) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) return false;
  }
  // A malformed version ends as a 400, while a well-formed one with another major number, such as
  // HTTP/2.0, gets 505 below. Any minor digit passes.
  if (version.size() != 8 || version.substr(0, 5) != "HTTP/" || version[6] != '.' || version[5] < '0' ||
      version[5] > '9' || version[7] < '0' || version[7] > '9')
    return false;
  if (version[5] != '1') {
    fail(505, 0);
    return false;
  }
  req_.method = std::string(method);
  req_.target = std::string(target);
  req_.minorVersion = version[7] - '0';
  std::string_view path = target;
  // The fragment is cut before the query is looked for, so "/a?x=1#f?y" gives path "/a" and query
  // "x=1". Decoding comes last, so an escaped "%3F" stays part of the path.
  if (auto hash = path.find('#'); hash != std::string_view::npos) path = path.substr(0, hash);
  if (auto q = path.find('?'); q != std::string_view::npos) {
    req_.query = std::string(path.substr(q + 1));
    path = path.substr(0, q);
  }
  req_.path = decodePath(path);
  return true;
}

// Needs a non-empty line, as front() is read at once; feed sends the empty one to finishHead
// instead. A space before the colon makes the name no token, so it is refused too.
bool RequestParser::headerLine(std::string_view line) {
  if (line.front() == ' ' || line.front() == '\t') return false;  // folded lines are refused
  auto colon = line.find(':');
  if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) return false;
  std::string_view value = trim(line.substr(colon + 1));
  for (char c : value) {
    auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u == 0x7F) return false;
  }
  if (req_.headers.size() >= limits_.maxHeaders) {
    fail(431, 0);
    return false;
  }
  req_.headers.emplace_back(lower(line.substr(0, colon)), std::string(value));
  return true;
}

// Settles from all headers together how the body is framed, and sets the next state. The checks
// run in order, so a request with several faults gets the status of the first that matches.
void RequestParser::finishHead() {
  bool close = false, keep = false, chunked = false, otherCoding = false, haveLength = false, badLength = false,
       haveCoding = false;
  std::size_t length = 0;
  bool expect = false, otherExpect = false;
  for (const auto& [k, v] : req_.headers) {
    if (k == "connection") {
      eachElement(v, [&](const std::string& e) {
        close |= e == "close";
        keep |= e == "keep-alive";
      });
    } else if (k == "transfer-encoding") {
      haveCoding = true;
      eachElement(v, [&](const std::string& e) {
        if (e == "chunked" && !chunked)
          chunked = true;
        else
          otherCoding = true;  // anything else, or chunked twice
      });
    } else if (k == "content-length") {
      eachElement(v, [&](const std::string& e) {
        // At most 18 digits always fit in 64 bits, so stoull cannot throw here.
        if (e.empty() || e.size() > 18 || e.find_first_not_of("0123456789") != std::string::npos) {
          badLength = true;
          return;
        }
        std::size_t n = std::stoull(e);
        // Repeated lengths must agree: "5, 5" is taken as 5, "5, 6" is refused, whether they come
        // in one header or in two.
        if (haveLength && n != length) badLength = true;
        haveLength = true;
        length = n;
      });
      if (trim(v).empty()) badLength = true;
    } else if (k == "expect") {
      eachElement(v, [&](const std::string& e) { (e == "100-continue" ? expect : otherExpect) = true; });
    }
  }
  // From HTTP/1.1 on, a connection stays open unless "close" is sent; HTTP/1.0 has to ask with
  // "keep-alive". "close" wins when both are sent.
  req_.keepAlive = req_.minorVersion >= 1 ? !close : keep && !close;
  // A length and a transfer coding together would give two answers to where the body ends, so the
  // request is refused.
  if (badLength || (haveCoding && haveLength)) {
    fail(400, 0);
    return;
  }
  if (haveCoding && (otherCoding || !chunked)) {
    fail(501, 0);
    return;
  }
  if (otherExpect) {
    fail(417, 0);
    return;
  }
  if (haveLength && length > limits_.maxBody) {
    fail(413, 0);
    return;
  }
  contentLength_ = length;
  hasBody_ = chunked || length > 0;
  // The headers are copies by now, so the raw head can be freed before the body comes. The line
  // view held by feed points into it and must not be read after this call.
  head_.clear();
  head_.shrink_to_fit();
  if (chunked) {
    state_ = State::ChunkSize;
  } else if (length > 0) {
    state_ = State::Body;
    left_ = length;
  } else {
    state_ = State::Done;
  }
  // Must come after the state is set: a request without a body has nothing to wait for, so its
  // expectation is dropped.
  req_.expectContinue = expect && req_.minorVersion >= 1 && state_ != State::Done;
}

// Keeps an unfinished line in line_ between calls, so the caller must clear line_ once it has used
// a whole one. The cap counts the line end as well.
bool RequestParser::takeLine(std::string_view data, std::size_t& used, std::size_t cap) {
  const char* p = data.data() + used;
  std::size_t n = data.size() - used;
  const void* nl = std::memchr(p, '\n', n);
  std::size_t take = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - p) + 1 : n;
  if (line_.size() + take > cap) {
    fail(state_ == State::Trailers ? 431 : 400, used);
    return false;
  }
  line_.append(p, take);
  used += take;
  if (!nl) return false;
  line_.pop_back();
  if (!line_.empty() && line_.back() == '\r') line_.pop_back();
  return true;
}

bool RequestParser::takeBody(std::string_view data, std::size_t& used) {
  std::size_t take = std::min(left_, data.size() - used);
  // The body grows with what has come, by doubling, but never past the length it may still reach
  // (reserve() on the body itself could double past it).
  std::string& body = req_.body;
  if (body.size() + take > body.capacity()) {
    // With 1000 bytes held in a full buffer, 100 more coming and 1500 announced, doubling would
    // give 2000 and the bound makes it 1500. The bound is never below what is needed, as left_ was
    // checked against it beforehand.
    std::size_t bound = state_ == State::Body ? contentLength_ : limits_.maxBody;
    std::string grown;
    grown.reserve(std::min(bound, std::max(body.size() + take, 2 * body.capacity())));
    grown.append(body);
    body.swap(grown);
  }
  body.append(data.data() + used, take);
  used += take;
  left_ -= take;
  return left_ == 0;
}

// Each pass handles one line or one run of body bytes and leaves the rest to the next state. A
// state set to Done or Failed inside the loop ends it at the top of the next pass.
std::size_t RequestParser::feed(std::string_view data) {
  std::size_t used = 0;
  while (used < data.size()) {
    switch (state_) {
      case State::Done:
      case State::Failed:
        return used;
      case State::Head: {
        const char* p = data.data() + used;
        std::size_t n = data.size() - used;
        const void* nl = std::memchr(p, '\n', n);
        std::size_t take = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - p) + 1 : n;
        if (head_.size() + take > limits_.maxHead)
          return fail(sawRequestLine_ ? 431 : 414, used);
        head_.append(p, take);
        used += take;
        if (!nl) return used;
        // lineStart_ is an offset, not a pointer, because append may move head_ while a line is
        // still incomplete.
        std::string_view line(head_.data() + lineStart_, head_.size() - 1 - lineStart_);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lineStart_ = head_.size();
        if (!sawRequestLine_) {
          if (line.empty()) {  // blank lines before the request line are passed over
            head_.clear();
            lineStart_ = 0;
            // Eight blank lines pass, the ninth fails. head_ is emptied for each, so maxHead alone
            // would not bound them.
            if (++blankLines_ > 8) return fail(400, used);
            continue;
          }
          if (!requestLine(line)) return failed() ? used : fail(400, used);
          sawRequestLine_ = true;
        } else if (line.empty()) {
          finishHead();
        } else if (!headerLine(line)) {
          return failed() ? used : fail(400, used);
        }
        break;
      }
      case State::Body:
        if (takeBody(data, used)) state_ = State::Done;
        break;
      case State::ChunkSize: {
        if (!takeLine(data, used, 1024)) return used;
        std::string_view l = line_;
        std::size_t size = 0, digits = 0;
        while (digits < l.size() && hexDigit(l[digits]) >= 0) {
          size = size * 16 + static_cast<std::size_t>(hexDigit(l[digits]));
          // Fifteen hex digits are 60 bits, so size cannot overflow 64 bits; a sixteenth digit
          // fails, leading zeros included.
          if (++digits > 15) return fail(400, used);
        }
        std::string_view rest = trim(l.substr(digits));
        // "1a;name=x" is a chunk of 26 bytes: whatever follows ';' is ignored.
        if (digits == 0 || (!rest.empty() && rest.front() != ';')) return fail(400, used);
        // l and rest point into line_, so it is cleared only after both have been read.
        line_.clear();
        // Refused before any of the chunk is taken: with maxBody 1000 and 900 bytes held, size
        // "64" (100) fits and "65" (101) gives 413.
        if (size > limits_.maxBody || req_.body.size() + size > limits_.maxBody) return fail(413, used);
        left_ = size;
        state_ = size == 0 ? State::Trailers : State::ChunkData;
        break;
      }
      case State::ChunkData:
        if (takeBody(data, used)) state_ = State::ChunkEnd;
        break;
      case State::ChunkEnd: {
        // Two bytes are room for "\r\n" or a lone "\n", and nothing else may follow a chunk's
        // data.
        if (!takeLine(data, used, 2)) return used;
        if (!line_.empty()) return fail(400, used);
        state_ = State::ChunkSize;
        break;
      }
      case State::Trailers: {
        std::size_t before = used;
        bool whole = takeLine(data, used, limits_.maxHead);
        // takeLine bounds one line; this sum bounds all trailer lines together, across calls.
        trailerBytes_ += used - before;
        if (trailerBytes_ > limits_.maxHead) return fail(431, used);
        if (!whole) return used;
        if (line_.empty()) state_ = State::Done;  // trailer fields are read and dropped
        line_.clear();
        break;
      }
    }
  }
  return used;
}

const char* reason(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 417: return "Expectation Failed";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    case 507: return "Insufficient Storage";
    default: return "Unknown";
  }
}

std::string serialize(const Response& r, bool keepAlive, bool headOnly, int keepAliveSeconds) {
  std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " + reason(r.status) + "\r\n";
  out += "Content-Type: " + r.type + "\r\n";
  // Counts the whole body even when headOnly leaves it out, so a HEAD reply names the length a GET
  // would have.
  out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
  if (keepAlive) {
    out += "Connection: keep-alive\r\nKeep-Alive: timeout=" + std::to_string(keepAliveSeconds) + "\r\n\r\n";
  } else {
    out += "Connection: close\r\n\r\n";
  }
  if (!headOnly) out += r.body;
  return out;
}

}  // namespace tw::server::http
