/*
 * Runs HTTP requests and downloads through one libcurl multi handle, and adds an MD5 helper, a
 * line splitter and a non-blocking TCP line socket. A request becomes a Transfer that sits in the
 * active map while curl works on it, then in the ready map until its callback has run. update(),
 * hooked into the frame loop, moves the transfers forward and is the one place where callbacks are
 * called, so starting or cancelling a request never calls back directly. Refused requests take the
 * same route through ready. The socket keeps apart from this: it queues outgoing bytes and passes
 * incoming ones to a LineFramer.
 */
#include "platform/network.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/app.h"
#include "platform/log.h"

namespace platform::network {

namespace {

// Bound in bytes on what a Socket holds for a peer that reads slowly: 1 << 20 is 1048576.
constexpr std::size_t kMaxQueuedSend = 1 << 20;

// One request with all that curl points into while it runs: the error buffer, the body, the header
// list and the object itself as callback data. It is held by unique_ptr, so moving it between the
// maps leaves these addresses unchanged.
struct Transfer {
  RequestId id = 0;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  ResponseFn onResponse;
  DownloadFn onDownload;
  bool isDownload = false;
  std::string requestBody;
  Response response;
  char errbuf[CURL_ERROR_SIZE] = {0};
  // Text replies and downloads.
  bool tooBig = false;
  bool badStatus = false;  // a download whose reply is no 2xx
  // Downloads.
  std::FILE* file = nullptr;
  std::filesystem::path tmpPath, finalPath;
  std::int64_t bytes = 0;
  // Stays -1 while the length of the reply is unknown.
  std::int64_t estimated = -1;
  // Set by update() once the Began event is out, not when the first bytes arrive.
  bool began = false;
  // The byte count last given in a Progress event; update() compares it with bytes, so a frame
  // without new data sends no event.
  std::int64_t reported = 0;

  ~Transfer() {
    if (file) std::fclose(file);
    // A path still set here means the download was not stored, so its partial file goes.
    // settleDownload() clears the path after the rename.
    if (!tmpPath.empty()) {
      std::error_code ec;
      std::filesystem::remove(tmpPath, ec);
    }
    if (headers) curl_slist_free_all(headers);
    if (easy) curl_easy_cleanup(easy);
  }
};

struct State {
  CURLM* multi = nullptr;
  std::map<RequestId, std::unique_ptr<Transfer>> active;   // running in the multi handle
  std::map<RequestId, std::unique_ptr<Transfer>> ready;    // ended or refused, callback not yet called
  RequestId nextId = 1;
  // Expires when the frame hook that owns the token is destroyed, which is how ensureHooked()
  // notices that the loop was shut down.
  std::weak_ptr<int> hookToken;
  bool hooked = false;
  Limits limits;

  ~State() {
    // Easy handles must leave the multi handle before ~Transfer cleans them up, and the multi
    // handle itself goes last.
    for (auto& [id, t] : active)
      if (multi && t->easy) curl_multi_remove_handle(multi, t->easy);
    active.clear();
    ready.clear();
    if (multi) curl_multi_cleanup(multi);
  }
};

State& state() {
  static State s;
  return s;
}

CURLM* multi() {
  auto& st = state();
  if (!st.multi) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    st.multi = curl_multi_init();
  }
  return st.multi;
}

// Registers the per-frame pump once per run of the loop. When the loop was shut down (its hooks are gone),
// requests of that run are dropped: their callbacks belong to a world that no longer exists.
void ensureHooked() {
  auto& st = state();
  if (!st.hookToken.expired()) return;
  // On the very first call nothing was hooked yet, so there is nothing to drop.
  if (st.hooked) cancelAll();
  auto token = std::make_shared<int>(0);
  st.hookToken = token;
  st.hooked = true;
  // The hook's copy of the token is the only strong reference left after this function returns.
  app().addFrameHook([token](double) { update(); });
}

std::unique_ptr<Transfer> newTransfer() {
  auto t = std::make_unique<Transfer>();
  t->id = state().nextId++;
  return t;
}

// Turns a request that cannot start into an ended one: the caller gets a normal id now, and the
// callback reports the error in a later pass of update(). The caller thus knows the id before its
// callback runs.
RequestId refuse(std::unique_ptr<Transfer> t, const std::string& why) {
  log("network: request refused: " + why);
  t->response = Response{};
  t->response.error = why;
  RequestId id = t->id;
  state().ready[id] = std::move(t);
  return id;
}

size_t onText(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t len = size * n;
  // Checked before appending, so the body never grows past the limit. Returning less than len
  // makes curl abort the transfer, and tooBig lets finish() name the real cause.
  if (t->response.body.size() + len > state().limits.maxReplyBytes) {
    t->tooBig = true;
    return 0;
  }
  t->response.body.append(data, len);
  return len;
}

size_t onFileData(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t len = size * n;
  // The status is checked before anything is written, so the page of a 404 does not end up in the
  // file. The check repeats for each chunk until update() has announced the start.
  if (!t->began) {
    long code = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
    if (code < 200 || code >= 300) {
      t->badStatus = true;
      return 0;
    }
    curl_off_t cl = -1;
    curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &cl);
    t->estimated = cl;
  }
  if (t->bytes + std::int64_t(len) > state().limits.maxDownloadBytes) {
    t->tooBig = true;
    return 0;
  }
  if (std::fwrite(data, 1, len, t->file) != len) return 0;
  t->bytes += std::int64_t(len);
  return len;
}

void commonOptions(Transfer& t, const std::string& url, long timeoutMs, bool follow) {
  const auto& lim = state().limits;
  CURL* e = t.easy;
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // Without this a redirect could lead to another protocol than the one isHttpUrl() checked.
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
  // Keeps curl from using signals for its timeouts, which would affect the whole process.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, lim.connectTimeoutMs);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errbuf);
  // Lets update() get from a finished curl handle back to its Transfer.
  curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
  curl_easy_setopt(e, CURLOPT_USERAGENT, "Tarnwick");
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
  if (t.isDownload) {
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onFileData);
    // This stops a reply whose announced length is too big; onFileData() counts the bytes for
    // replies that announce none.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(lim.maxDownloadBytes));
  } else {
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onText);
  }
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
}

RequestId launch(std::unique_ptr<Transfer> t) {
  RequestId id = t->id;
  // A failed add leaves the Transfer with its easy handle set, so update() treats it as ended with
  // an error and still closes its file.
  if (curl_multi_add_handle(multi(), t->easy) != CURLM_OK) return refuse(std::move(t), "cannot start the transfer");
  state().active[id] = std::move(t);
  return id;
}

enum class Method { Get, Post };

RequestId startText(const std::string& url, Method method, std::optional<std::string> body,
                    const std::string& contentType, ResponseFn onDone, long timeoutMs) {
  ensureHooked();
  auto t = newTransfer();
  t->onResponse = std::move(onDone);
  if (!isHttpUrl(url)) return refuse(std::move(t), "not an http(s) address");
  if (body && body->size() > state().limits.maxUploadBytes) return refuse(std::move(t), "request body too large");
  t->easy = curl_easy_init();
  if (!t->easy) return refuse(std::move(t), "cannot create the transfer");
  // Only GET follows redirects here; a POST hands the 3xx reply to its callback instead of sending
  // its body elsewhere.
  commonOptions(*t, url, timeoutMs, method == Method::Get);
  if (method == Method::Post) {
    curl_easy_setopt(t->easy, CURLOPT_POST, 1L);
    t->requestBody = body ? std::move(*body) : std::string();
    // curl does not copy this data, so the body is first moved into the Transfer, which outlives
    // the request. It is set for an empty body too, since curl would otherwise ask its read
    // callback for data. The explicit size lets the body contain zero bytes.
    curl_easy_setopt(t->easy, CURLOPT_POSTFIELDS, t->requestBody.data());
    curl_easy_setopt(t->easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t->requestBody.size()));
    if (!contentType.empty()) t->headers = curl_slist_append(t->headers, ("Content-Type: " + contentType).c_str());
    // A header name with nothing after the colon removes that header. Otherwise curl may send
    // "Expect: 100-continue" with larger bodies and wait for the server's answer first.
    t->headers = curl_slist_append(t->headers, "Expect:");
    curl_easy_setopt(t->easy, CURLOPT_HTTPHEADER, t->headers);
  }
  return launch(std::move(t));
}

void finish(Transfer& t, CURLcode res) {
  Response& r = t.response;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &r.status);
  curl_off_t up = 0;
  curl_easy_getinfo(t.easy, CURLINFO_SIZE_UPLOAD_T, &up);
  r.bytesSent = up;
  r.bytesReceived = t.isDownload ? t.bytes : std::int64_t(r.body.size());
  // The flags come before the curl code, because an abort by a write function reaches us only as a
  // general write error.
  if (t.tooBig || res == CURLE_FILESIZE_EXCEEDED) {
    r.error = "reply too large";
  } else if (t.badStatus) {
    r.error = "HTTP status " + std::to_string(r.status);
  } else if (res != CURLE_OK) {
    r.error = t.errbuf[0] ? std::string(t.errbuf) : std::string(curl_easy_strerror(res));
  } else {
    r.completed = true;
  }
  // A failed request never shows part of a body, though bytesReceived above still counts what
  // came.
  if (!r.completed) r.body.clear();
}

// Closes the temporary file and renames it into place. False on any failure (the file is then removed).
bool settleDownload(Transfer& t) {
  bool ok = t.response.isSuccess() && t.file;
  if (ok && t.estimated >= 0 && t.bytes != t.estimated) {
    ok = false;
    t.response.error = "incomplete download";
  }
  if (t.file) {
    // The data is pushed to disk before the rename, so the final name does not appear ahead of its
    // contents.
    if (std::fflush(t.file) != 0 || fsync(fileno(t.file)) != 0) ok = false;
    if (std::fclose(t.file) != 0) ok = false;
    t.file = nullptr;
  }
  if (!ok) return false;
  std::error_code ec;
  std::filesystem::rename(t.tmpPath, t.finalPath, ec);
  if (ec) {
    t.response.error = "cannot store the file: " + ec.message();
    return false;
  }
  // The temporary name is gone; clearing it tells ~Transfer that there is nothing to remove.
  t.tmpPath.clear();
  return true;
}

}  // namespace

Limits& limits() { return state().limits; }

bool isHttpUrl(std::string_view url) {
  if (url.size() > 8192) return false;
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  // The prefix p must be in lower case, as only the address is lowered.
  auto startsWithNoCase = [&](std::string_view p) {
    if (url.size() < p.size()) return false;
    for (std::size_t i = 0; i < p.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != p[i]) return false;
    return true;
  };
  std::size_t rest;
  if (startsWithNoCase("http://")) rest = 7;
  else if (startsWithNoCase("https://")) rest = 8;
  else return false;
  std::string_view authority = url.substr(rest);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  return !authority.empty() && authority.front() != ':';
}

bool isSafeFileName(std::string_view name) {
  if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') return false;
  // Two dots in a row are refused anywhere, so "a..b" fails while "a.b" passes.
  return name.find("..") == std::string_view::npos;
}

RequestId get(const std::string& url, ResponseFn onDone) {
  return startText(url, Method::Get, std::nullopt, "", std::move(onDone), state().limits.timeoutMs);
}

RequestId post(const std::string& url, ResponseFn onDone) {
  return startText(url, Method::Post, std::nullopt, "", std::move(onDone), state().limits.timeoutMs);
}

// A timeoutMs of zero or less selects the upload timeout from the limits.
RequestId postBody(const std::string& url, std::string body, const std::string& contentType, ResponseFn onDone,
                   long timeoutMs) {
  return startText(url, Method::Post, std::move(body), contentType, std::move(onDone),
                   timeoutMs > 0 ? timeoutMs : state().limits.uploadTimeoutMs);
}

RequestId postFile(const std::string& url, const std::string& fileName, Dir dir, const std::string& contentType,
                   ResponseFn onDone, long timeoutMs) {
  auto bytes = storage().readFile(fileName, dir);
  if (!bytes) {
    // This path does not reach startText(), so it hooks the pump itself; otherwise nothing would
    // deliver the error.
    ensureHooked();
    auto t = newTransfer();
    t->onResponse = std::move(onDone);
    return refuse(std::move(t), "cannot read the file to send");
  }
  return postBody(url, std::move(*bytes), contentType, std::move(onDone), timeoutMs);
}

RequestId download(const std::string& url, Dir dir, const std::string& fileName, DownloadFn onEvent) {
  ensureHooked();
  auto t = newTransfer();
  t->isDownload = true;
  t->onDownload = std::move(onEvent);
  if (!isHttpUrl(url)) return refuse(std::move(t), "not an http(s) address");
  if (!isSafeFileName(fileName)) return refuse(std::move(t), "not a plain file name");
  t->finalPath = storage().path(fileName, dir);
  if (t->finalPath.empty()) return refuse(std::move(t), "not a plain file name");
  std::error_code ec;
  std::filesystem::create_directories(t->finalPath.parent_path(), ec);
  // The temporary file lies beside the final one so that the rename stays within one directory.
  // For "a.png" and id 7 it is ".a.png.part-7", so two downloads of the same name do not share a
  // file.
  auto tmp = t->finalPath.parent_path() / ("." + fileName + ".part-" + std::to_string(t->id));
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return refuse(std::move(t), "cannot create the file");
  // Set only once the file was created here, so that ~Transfer cannot delete a file that another
  // owner made. O_EXCL makes the open fail if the name exists.
  t->tmpPath = tmp;
  t->file = fdopen(fd, "wb");
  if (!t->file) {
    ::close(fd);
    return refuse(std::move(t), "cannot create the file");
  }
  t->easy = curl_easy_init();
  if (!t->easy) return refuse(std::move(t), "cannot create the transfer");
  commonOptions(*t, url, state().limits.timeoutMs * 4, true);
  return launch(std::move(t));
}

// Drops a request without calling its callback; an unknown id does nothing. The handle leaves the
// multi handle first, because erasing the entry cleans it up.
void cancel(RequestId id) {
  auto& st = state();
  if (auto it = st.active.find(id); it != st.active.end()) {
    if (it->second->easy) curl_multi_remove_handle(st.multi, it->second->easy);
    st.active.erase(it);
  }
  st.ready.erase(id);
}

void cancelAll() {
  auto& st = state();
  for (auto& [id, t] : st.active)
    if (t->easy) curl_multi_remove_handle(st.multi, t->easy);
  st.active.clear();
  st.ready.clear();
}

// Ended requests count until their callback is due, so zero means that no result is waiting
// either.
std::size_t activeCount() { return state().active.size() + state().ready.size(); }

void update() {
  auto& st = state();
  if (!st.active.empty()) {
    int running = 0;
    curl_multi_perform(st.multi, &running);
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(st.multi, &left)) {
      if (m->msg != CURLMSG_DONE) continue;
      Transfer* raw = nullptr;
      curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&raw));
      // The result is read before the handle is removed, since removal makes the message invalid.
      CURLcode res = m->data.result;
      curl_multi_remove_handle(st.multi, m->easy_handle);
      if (!raw) continue;
      auto it = st.active.find(raw->id);
      if (it == st.active.end()) continue;
      finish(*it->second, res);
      st.ready[raw->id] = std::move(it->second);
      st.active.erase(it);
    }
  }

  // Progress of running downloads, then the callbacks of ended requests. A callback may start or cancel
  // requests, so each one is looked up again before it is called.
  std::vector<RequestId> ids;
  for (auto& [id, t] : st.active)
    if (t->isDownload && t->bytes > t->reported) ids.push_back(id);
  for (RequestId id : ids) {
    // On the first report a download gets Began with 0 bytes, then Progress with the real count.
    // The lookup repeats between the two because the Began callback may cancel the download.
    for (auto phase : {DownloadEvent::Phase::Began, DownloadEvent::Phase::Progress}) {
      auto it = st.active.find(id);
      if (it == st.active.end()) break;
      Transfer& t = *it->second;
      if (phase == DownloadEvent::Phase::Began && t.began) continue;
      DownloadEvent ev;
      ev.phase = phase;
      ev.estimated = t.estimated;
      ev.bytes = phase == DownloadEvent::Phase::Began ? 0 : t.bytes;
      if (phase == DownloadEvent::Phase::Began) t.began = true;
      else t.reported = t.bytes;
      // Called through a copy: a callback that cancels its own download destroys the Transfer and
      // the function stored in it.
      auto fn = t.onDownload;
      if (fn) fn(ev);
    }
  }

  // The ids are collected first, so a request refused inside a callback waits for the next frame.
  // The map is sorted, so callbacks run in the order in which the requests were made.
  std::vector<RequestId> done;
  for (auto& [id, t] : st.ready) done.push_back(id);
  for (RequestId id : done) {
    auto it = st.ready.find(id);
    if (it == st.ready.end()) continue;
    std::unique_ptr<Transfer> t = std::move(it->second);
    // Taken out before the callback runs, so cancelling its own id from there finds nothing.
    st.ready.erase(it);
    if (t->isDownload) {
      bool refused = !t->easy;
      // Runs even when there is no listener, so the file is stored either way.
      bool ok = !refused && settleDownload(*t);
      auto fn = t->onDownload;
      if (!fn) continue;
      // A reply that arrived within one frame still reports its start and its bytes before the end.
      if (ok && !t->began) {
        DownloadEvent b;
        b.phase = DownloadEvent::Phase::Began;
        b.estimated = t->estimated;
        fn(b);
      }
      if (ok && t->bytes > t->reported) {
        DownloadEvent p;
        p.phase = DownloadEvent::Phase::Progress;
        p.bytes = t->bytes;
        p.estimated = t->estimated;
        fn(p);
      }
      DownloadEvent e;
      e.phase = DownloadEvent::Phase::Ended;
      e.bytes = t->bytes;
      e.estimated = t->estimated;
      e.ok = ok;
      e.response = t->response;
      // The transfer may have completed while storing the file failed; the listener must not see
      // that as a completed reply.
      if (!ok) e.response.completed = false;
      // Released before the last event, so the temporary file is already gone and the callback may
      // start the same download again.
      t.reset();
      fn(e);
    } else {
      auto fn = t->onResponse;
      Response r = std::move(t->response);
      t.reset();
      if (fn) fn(r);
    }
  }
}

// ---------------------------------------------------------------- digests

std::string md5Hex(std::string_view text) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(text.data(), text.size(), md, &len, EVP_md5(), nullptr) != 1) return {};
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  for (unsigned int i = 0; i < len; ++i) {
    out += hex[md[i] >> 4];
    out += hex[md[i] & 15];
  }
  return out;
}

// ---------------------------------------------------------------- line framing

void LineFramer::feed(std::string_view bytes) {
  // The rest of an overlong line is thrown away up to its line end without being stored; the bytes
  // after it are handled normally.
  if (skipping_) {
    auto nl = bytes.find('\n');
    if (nl == std::string_view::npos) return;
    skipping_ = false;
    bytes.remove_prefix(nl + 1);
  }
  if (start_ > 0 && start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  } else if (start_ > 4096 && start_ * 2 > buffer_.size()) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  buffer_.append(bytes);
  auto nl = buffer_.rfind('\n');
  std::size_t partial = (nl == std::string::npos || nl < start_) ? start_ : nl + 1;
  // A last "\r" may be the start of the line end, which does not count against the bound.
  std::size_t pending = buffer_.size() - partial;
  if (pending > 0 && buffer_.back() == '\r') --pending;
  if (pending > maxLength_) {
    // Only the unfinished line is cut off. With a maximum of 10, "ok\n" followed by 11 more bytes
    // shrinks back to "ok\n", and that line can still be read.
    buffer_.resize(partial);
    skipping_ = true;
    ++dropped_;
  }
}

// Also true for a buffered line that is too long, so next() can still return nothing after this.
bool LineFramer::hasLine() const { return buffer_.find('\n', start_) != std::string::npos; }

std::optional<std::string> LineFramer::next() {
  for (;;) {
    auto nl = buffer_.find('\n', start_);
    if (nl == std::string::npos) return std::nullopt;
    std::size_t len = nl - start_;
    std::size_t from = start_;
    start_ = nl + 1;
    // Removes one "\r" before the length check, as feed() does: "ab\r\n" gives a length of 3, then
    // 2, and returns "ab".
    if (len > 0 && buffer_[from + len - 1] == '\r') --len;
    if (len > maxLength_) {
      ++dropped_;
      continue;
    }
    return buffer_.substr(from, len);
  }
}

// The count in dropped_ is kept; the rest starts afresh.
void LineFramer::clear() {
  buffer_.clear();
  start_ = 0;
  skipping_ = false;
}

// ---------------------------------------------------------------- TCP socket

Socket::~Socket() { close(); }

// Tries each address of the host in turn, IPv4 or IPv6, until one connects. All share one
// deadline, which starts after the name lookup. An earlier connection is closed first, even if the
// new one fails.
bool Socket::connect(const std::string& host, const std::string& port, int timeoutMs) {
  close();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &list) != 0 || !list) return false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (addrinfo* a = list; a && fd_ < 0; a = a->ai_next) {
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
    if (rc != 0 && errno == EINPROGRESS) {
      for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLOUT, 0};
        // The time left is worked out again after an interruption. It is held at zero or more,
        // because poll() takes a negative timeout as no limit.
        int n = ::poll(&p, 1, int(std::max<long long>(0, left.count())));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        int err = 0;
        socklen_t len = sizeof err;
        // A failed connect also makes the socket writable, so the pending error decides whether it
        // worked.
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) rc = 0;
        break;
      }
    }
    if (rc == 0) {
      int one = 1;
      // Small messages go out at once instead of being gathered into larger packets.
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      fd_ = fd;
    } else {
      ::close(fd);
    }
  }
  freeaddrinfo(list);
  broken_ = false;
  framer_.clear();
  outgoing_.clear();
  return fd_ >= 0;
}

void Socket::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  broken_ = false;
  framer_.clear();
  outgoing_.clear();
}

// Sends as much as the system takes without waiting. If 600 of 1000 queued bytes go, the other 400
// stay in order for the next try; a full system buffer ends the call, and other errors mark the
// connection broken and drop the queue.
void Socket::flush() {
  while (fd_ >= 0 && !broken_ && !outgoing_.empty()) {
    ssize_t n = ::send(fd_, outgoing_.data(), outgoing_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      outgoing_.erase(0, std::size_t(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return;
    } else {
      broken_ = true;
      outgoing_.clear();
    }
  }
}

void Socket::fill() {
  char buf[4096];
  // Stops at the first complete line or after 16 tries, at most 65536 bytes, so a fast sender
  // cannot hold up the caller.
  for (int i = 0; i < 16 && fd_ >= 0 && !broken_ && !framer_.hasLine(); ++i) {
    ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      framer_.feed(std::string_view(buf, std::size_t(n)));
    } else if (n == 0) {
      // Zero bytes mean that the peer closed its side. The descriptor stays open until close(), so
      // readLine() can still hand out buffered lines.
      broken_ = true;
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      return;
    } else {
      broken_ = true;
    }
  }
}

bool Socket::readable() {
  // Buffered lines come first, as poll() knows only of bytes still in the system.
  if (framer_.hasLine()) return true;
  if (fd_ < 0 || broken_) return false;
  pollfd p{fd_, POLLIN, 0};
  // A hang-up or error counts as readable, so that the caller goes on to readLine(), where fill()
  // notices the end.
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR));
}

// Never waits. Nothing is returned both when no full line has come and when the connection has
// ended. Each call also pushes out queued bytes, so polling for lines keeps sending alive.
std::optional<std::string> Socket::readLine() {
  if (fd_ < 0) return std::nullopt;
  flush();
  if (!framer_.hasLine()) fill();
  return framer_.next();
}

bool Socket::send(std::string_view bytes) {
  if (fd_ < 0 || broken_) return false;
  // The text is queued whole or not at all: with 1048000 bytes waiting, another 1000 are refused
  // and the connection stays usable.
  if (outgoing_.size() + bytes.size() > kMaxQueuedSend) return false;
  outgoing_.append(bytes);
  flush();
  // True means that the bytes were accepted, not that the peer has them.
  return !broken_;
}

}  // namespace platform::network
