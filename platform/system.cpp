/*
 * Opens web addresses through xdg-open, writes mails to an outbox folder and records events and
 * popups in memory. openURL first passes the address through isWebAddress and showPopup first asks
 * canShowPopup; a refused request leaves no record. All state sits in the one System object, whose
 * constructor calls reset to fill in the starting values. Processes started by openURL are
 * remembered and collected on a later openURL call, so the program doesn't wait for them.
 */
#include "platform/system.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/log.h"
#include "platform/storage.h"

// POSIX leaves this declaration to the program; posix_spawnp gets it so that the child inherits
// the environment.
extern char** environ;

namespace platform {
namespace {

// The lambda takes unsigned char because tolower is undefined for negative char values.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// A variable that is set but empty counts as no display.
bool hasDesktop() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

// Keeps log lines readable and short.
std::string forLog(const std::string& s) {
  std::string out;
  for (char c : s.substr(0, 200)) out.push_back(std::isprint(static_cast<unsigned char>(c)) ? c : '?');
  return out;
}

std::string joinList(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) {
    if (!out.empty()) out += ", ";
    out += s;
  }
  return out;
}

}  // namespace

bool isWebAddress(const std::string& url) {
  if (url.size() > 4096) return false;
  std::string l = lower(url);
  std::size_t rest;
  if (l.rfind("http://", 0) == 0) rest = 7;
  else if (l.rfind("https://", 0) == 0) rest = 8;
  else return false;
  if (rest >= url.size() || url[rest] == '/') return false;  // no host
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  return true;
}

System& System::instance() {
  static System s;
  return s;
}

void System::reset() {
  opened_.clear();
  launchEnabled_ = true;
  exitRequested_ = false;
  analyticsKey_.clear();
  analyticsStarted_ = false;
  events_.clear();
  shareAvailable_ = {{"mail", true}, {"sms", false}, {"social", false}};
  popups_.clear();
  idleTimer_ = true;
  idleTimerCalls_ = 0;
  statusBarHidden_ = false;
  statusBarCalls_ = 0;
  networkReachable_ = true;
}

// WNOHANG makes waitpid return 0 while a child still runs, which keeps it listed; an ended child
// or an error drops the pid.
void System::reapChildren() {
  children_.erase(std::remove_if(children_.begin(), children_.end(),
                                 [](int pid) {
                                   int status = 0;
                                   return ::waitpid(pid, &status, WNOHANG) != 0;
                                 }),
                  children_.end());
}

bool System::openURL(const std::string& url) {
  if (!isWebAddress(url)) {
    log("Refused to open address: " + forLog(url));
    return false;
  }
  reapChildren();
  bool launched = false;
  if (launchEnabled_ && hasDesktop()) {
    std::string prog = "xdg-open";
    std::string arg = url;
    // argv needs writable char pointers, hence the local string copies.
    char* argv[] = {prog.data(), arg.data(), nullptr};
    pid_t pid = 0;
    // The error comes back as the return value, not in errno.
    int rc = ::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
    if (rc == 0) {
      children_.push_back(pid);
      launched = true;
    } else {
      log("Could not start xdg-open: " + std::string(std::strerror(rc)));
    }
  }
  opened_.push_back({url, launched});
  log(std::string(launched ? "Opened " : "Open URL (no desktop): ") + forLog(url));
  return true;
}

void System::startAnalytics(const std::string& key) {
  analyticsKey_ = key;
  analyticsStarted_ = !key.empty();
  if (!analyticsStarted_) log("Analytics not started: no key");
}

void System::logEvent(const std::string& name) { events_.push_back(name); }

bool System::canShowPopup(const std::string& kind) const {
  auto it = shareAvailable_.find(kind);
  return it != shareAvailable_.end() && it->second;
}

void System::setShareAvailable(const std::string& kind, bool available) {
  shareAvailable_[kind] = available;
}

bool System::showPopup(const std::string& kind, const SharePopup& content) {
  if (!canShowPopup(kind)) return false;
  ShownPopup shown{kind, content, {}};
  if (kind == "mail") {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    // The popup count keeps names apart when two mails fall in the same millisecond: the first
    // ends in "-1.txt", the next in "-2.txt".
    std::string name = "outbox/mail-" + std::to_string(ms) + "-" + std::to_string(popups_.size() + 1) + ".txt";
    std::string text = "To: " + joinList(content.to) + "\nSubject: " + content.subject + "\n\n" + content.body + "\n";
    if (!storage().writeFile(name, Dir::Documents, text)) {
      log("Could not write the mail to the outbox");
      return false;
    }
    shown.file = storage().path(name, Dir::Documents).string();
  }
  popups_.push_back(std::move(shown));
  return true;
}

}  // namespace platform
