// The HTTP request parser: whole requests, requests in pieces, and the refusals.
#include <gtest/gtest.h>

#include <sstream>

#include "server/http.h"

namespace tw::server::http {
namespace {

// What one run leaves behind: `used` counts the bytes the parser accepted, `error` stays 0 unless
// it failed, and `req` is filled only when `done` is set.
struct Outcome {
  bool done = false;
  int error = 0;
  std::size_t used = 0;
  Request req;
};

// Feeds `text` in pieces of `piece` bytes (0: whole) until the parser finishes or the text ends.
Outcome parse(const std::string& text, std::size_t piece = 0, ParserLimits limits = {}) {
  RequestParser p(limits);
  Outcome o;
  // Piece 0 turns into one step of the full length. An empty text gives step 0 as well, but then
  // the loop below does not run.
  std::size_t step = piece == 0 ? text.size() : piece;
  while (o.used < text.size() && !p.done() && !p.failed()) {
    std::size_t end = std::min(text.size(), o.used + step);
    std::string_view chunk(text.data() + o.used, end - o.used);
    std::size_t n = p.feed(chunk);
    // Only accepted bytes count. A request of 40 bytes with more behind it, fed in sevens, ends at
    // 40: the sixth piece starts at byte 35 and the parser takes 5 of its 7.
    o.used += n;
    if (n < chunk.size()) break;  // the parser stopped at the end of a request or at a fault
  }
  o.done = p.done();
  o.error = p.failed() ? p.errorStatus() : 0;
  // The request is taken last, so the flags above do not depend on the state in which take()
  // leaves the parser.
  if (o.done) o.req = p.take();
  return o;
}

// The path comes out percent-decoded and without its fragment, with dots left as they are
// ("..%2Fx" becomes "../x"), while the query stays raw, so "Ann+Lee" keeps its plus. Chunk
// extensions and trailers are consumed but do not show up in the body.
TEST(HttpParser, ReadsRequestsWholeAndInPieces) {
  struct Case {
    std::string text;
    std::string method, path, query, body;
    bool keepAlive;
  } cases[] = {
      {"GET /api/pm.php?device_id=d&uid=Ann+Lee HTTP/1.1\r\nHost: x\r\n\r\n", "GET", "/api/pm.php",
       "device_id=d&uid=Ann+Lee", "", true},
      {"GET /chat/files/..%2Fx%0A HTTP/1.1\r\n\r\n", "GET", "/chat/files/../x\n", "", "", true},
      {"\r\nPOST /chat/upload.php HTTP/1.1\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello", "POST",
       "/chat/upload.php", "", "hello", false},
      {"POST /u HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3;ext=1\r\nabc\r\n2\r\nde\r\n0\r\nX-T: 1\r\n\r\n",
       "POST", "/u", "", "abcde", true},
      {"GET / HTTP/1.0\n\n", "GET", "/", "", "", false},  // bare line feeds; 1.0 closes by default
      {"GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", "GET", "/", "", "", true},
      {"HEAD /promo/icon1.png#frag HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "HEAD", "/promo/icon1.png", "", "", true},
  };
  for (const auto& c : cases) {
    // Single bytes put a feed boundary inside every line end and chunk size; sevens put boundaries
    // at places that differ from case to case.
    for (std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
      // A second request after the first stays unread.
      Outcome o = parse(c.text + "GET /next HTTP/1.1\r\n\r\n", piece);
      ASSERT_TRUE(o.done) << c.text << " in pieces of " << piece << ", error " << o.error;
      // The count must stop exactly behind the request, with a leading blank line and trailers
      // included. One byte more would eat into the next request on the connection.
      EXPECT_EQ(o.used, c.text.size()) << c.text;
      EXPECT_EQ(o.req.method, c.method);
      EXPECT_EQ(o.req.path, c.path);
      EXPECT_EQ(o.req.query, c.query);
      EXPECT_EQ(o.req.body, c.body);
      EXPECT_EQ(o.req.keepAlive, c.keepAlive) << c.text;
    }
  }
}

// The limits are lowered so that short texts can pass them, each by its own route, and every
// refusal must carry its own status.
TEST(HttpParser, RefusesMalformedAndOversizedRequests) {
  ParserLimits small;
  small.maxHead = 256;
  // The long target has 101 bytes in a head of 118, so it breaks this limit but not the head's
  // 256, which keeps 414 apart from 431.
  small.maxTarget = 64;
  // The five headers of `many` take only 40 bytes, so their number is what is refused.
  small.maxHeaders = 4;
  // A declared length of 11 fails on the head alone, before any body byte. Two chunks of 8 fail at
  // the second size line, since 8 + 8 is over 10.
  small.maxBody = 10;
  const std::string many = "X-A: 1\r\nX-B: 1\r\nX-C: 1\r\nX-D: 1\r\nX-E: 1\r\n";
  struct Case {
    std::string text;
    int status;
  } cases[] = {
      {"GET\r\n\r\n", 400},
      {"GET  / HTTP/1.1\r\n\r\n", 400},
      {"GET relative HTTP/1.1\r\n\r\n", 400},
      {"GET / HTTP/2.0\r\n\r\n", 505},
      {"GET / HTCPCP/1.0\r\n\r\n", 400},
      {"G(T / HTTP/1.1\r\n\r\n", 400},
      {"GET /" + std::string(100, 'a') + " HTTP/1.1\r\n\r\n", 414},
      {"GET / HTTP/1.1\r\nX: " + std::string(300, 'a') + "\r\n\r\n", 431},
      {"GET / HTTP/1.1\r\n" + many + "\r\n", 431},
      {"GET / HTTP/1.1\r\nNo colon\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nBad name: 1\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nX: 1\r\n folded\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nX: a\x01z\r\n\r\n", 400},
      {"POST / HTTP/1.1\r\nContent-Length: 11\r\n\r\n", 413},
      {"POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
      {"POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n", 400},
      {"POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", 400},
      {"POST / HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", 501},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcX\r\n", 400},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n8\r\n12345678\r\n8\r\n", 413},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nfffffffffffffffffff\r\n", 400},
      {"POST / HTTP/1.1\r\nExpect: something\r\nContent-Length: 1\r\n\r\n", 417},
  };
  for (const auto& c : cases) {
    // The status must not depend on how the bytes were split on their way.
    for (std::size_t piece : {std::size_t{0}, std::size_t{1}}) {
      Outcome o = parse(c.text, piece, small);
      EXPECT_FALSE(o.done) << c.text;
      // An error of 0 here would mean that the parser still waits for more instead of refusing.
      EXPECT_EQ(o.error, c.status) << c.text << " in pieces of " << piece;
    }
  }
}

TEST(HttpParser, WaitsForTheRestAndTellsOfAnExpectedContinue) {
  RequestParser p;
  std::string head = "POST /chat/upload.php HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n";
  // The cut falls inside "upload.php": all 20 bytes are taken, yet the head stays open.
  EXPECT_EQ(p.feed(head.substr(0, 20)), 20u);
  EXPECT_FALSE(p.headDone());
  EXPECT_EQ(p.feed(head.substr(20)), head.size() - 20);
  ASSERT_TRUE(p.headDone());
  // This has to be known before any body byte comes, as a client that sends Expect may hold its
  // body back until it is told to go on.
  EXPECT_TRUE(p.request().expectContinue);
  EXPECT_EQ(p.contentLength(), 4u);
  EXPECT_FALSE(p.done());
  // Four of the nine bytes complete the body; "EXTRA" is left to the caller.
  EXPECT_EQ(p.feed("abcdEXTRA"), 4u);
  EXPECT_TRUE(p.done());
  EXPECT_EQ(p.take().body, "abcd");
}

// A body's memory follows the bytes that have come, whatever its head declares, and never passes the
// length it may reach.
TEST(HttpParser, TheBodyGrowsWithWhatHasCome) {
  const std::size_t length = 1 << 20;
  std::ostringstream hex;
  // Chunk sizes are written in hexadecimal, so this length becomes "100000".
  hex << std::hex << length;
  struct Case {
    std::string head;
    std::string end;
  } cases[] = {
      {"POST /u HTTP/1.1\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n", ""},
      {"POST /u HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" + hex.str() + "\r\n", "\r\n0\r\n\r\n"},
  };
  for (const auto& c : cases) {
    RequestParser p;  // takes bodies up to 1 MiB
    ASSERT_EQ(p.feed(c.head), c.head.size()) << c.head;
    ASSERT_TRUE(p.headDone() && p.hasBody()) << c.head;
    std::size_t fed = 0;
    // The totals fed are 10, 1010, 61010 and then the full length, as the last step is cut to what
    // remains.
    for (std::size_t step : {std::size_t{10}, std::size_t{1000}, std::size_t{60000}, length}) {
      std::size_t n = std::min(step, length - fed);
      ASSERT_EQ(p.feed(std::string(n, 'b')), n);
      fed += n;
      EXPECT_EQ(p.bodyBytes(), fed);
      // After 10 bytes the bound is 64, after 1010 it is 2020. A buffer reserved from the declared
      // length would fail at the first step.
      EXPECT_LE(p.request().body.capacity(), std::max<std::size_t>(2 * fed, 64)) << c.head << " after " << fed;
      // This is the tighter bound only after the last step, when twice the bytes fed would allow 2
      // MiB.
      EXPECT_LE(p.request().body.capacity(), length) << c.head;
    }
    // With a declared length the body is already complete and this feeds nothing; a chunked one
    // still needs its closing line end and the zero chunk.
    p.feed(c.end);
    EXPECT_TRUE(p.done()) << c.head;
  }
}

// With both flags off the reply closes the connection and carries its body; with both on it keeps
// the connection and sends the head alone, whose Content-Length still gives the 3 bytes of the
// body left out.
TEST(HttpReply, CarriesLengthTypeAndConnection) {
  Response r{429, "error"};
  EXPECT_EQ(serialize(r, false, false, 5),
            "HTTP/1.1 429 Too Many Requests\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 5\r\n"
            "Connection: close\r\n\r\nerror");
  std::string head = serialize(Response{200, "abc", "image/png"}, true, true, 5);
  EXPECT_NE(head.find("Content-Length: 3\r\n"), std::string::npos);
  EXPECT_NE(head.find("Connection: keep-alive\r\n"), std::string::npos);
  EXPECT_EQ(head.substr(head.size() - 4), "\r\n\r\n");  // no body for HEAD
}

}  // namespace
}  // namespace tw::server::http
