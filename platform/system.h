#pragma once
// Native services without a display: web addresses, exit, analytics, share popups,
// idle timer, status bar and network reachability. What they do is recorded for tests.
#include <map>
#include <string>
#include <vector>

namespace platform {

// What a share popup shows. Mail uses to/subject/body; sms uses to/body; social uses
// service/message/image/url.
struct SharePopup {
  std::vector<std::string> to;
  std::string subject;
  std::string body;
  std::string service;  // "facebook", "twitter" for the social popup
  std::string message;
  std::string image;
  std::string url;
};

struct ShownPopup {
  std::string kind;
  SharePopup content;
  std::string file;  // the outbox file a mail was written to
};

struct OpenedURL {
  std::string url;
  bool launched;  // handed to the desktop; false when only recorded
};

class System {
public:
  static System& instance();

  // http and https only; others are refused with a log line. With a desktop present the
  // address is handed to xdg-open (no shell), otherwise it is only recorded.
  bool openURL(const std::string& url);
  const std::vector<OpenedURL>& openedURLs() const { return opened_; }
  // Off: addresses are only recorded even with a desktop present (tests, scripts).
  void setLaunchEnabled(bool on) { launchEnabled_ = on; }

  void requestExit() { exitRequested_ = true; }
  bool exitRequested() const { return exitRequested_; }

  // The key is kept in memory only; it is never logged.
  void startAnalytics(const std::string& key);
  bool analyticsStarted() const { return analyticsStarted_; }
  void logEvent(const std::string& name);
  const std::vector<std::string>& analyticsEvents() const { return events_; }

  // kind: "mail", "sms", "social". Mail is available; the others only when enabled.
  bool canShowPopup(const std::string& kind) const;
  void setShareAvailable(const std::string& kind, bool available);
  // False when the popup is not available. A mail is written to the documents
  // directory's "outbox" folder as a text file.
  bool showPopup(const std::string& kind, const SharePopup& content);
  const std::vector<ShownPopup>& shownPopups() const { return popups_; }

  void setIdleTimer(bool enabled) { idleTimer_ = enabled; ++idleTimerCalls_; }
  bool idleTimer() const { return idleTimer_; }
  int idleTimerCalls() const { return idleTimerCalls_; }
  void setStatusBarHidden(bool hidden) { statusBarHidden_ = hidden; ++statusBarCalls_; }
  bool statusBarHidden() const { return statusBarHidden_; }
  int statusBarCalls() const { return statusBarCalls_; }

  bool isNetworkReachable() const { return networkReachable_; }
  void setNetworkReachable(bool v) { networkReachable_ = v; }

  // Back to the state at start (tests).
  void reset();

  System(const System&) = delete;
  System& operator=(const System&) = delete;

private:
  System() { reset(); }
  void reapChildren();

  std::vector<OpenedURL> opened_;
  bool launchEnabled_ = true;
  bool exitRequested_ = false;
  std::string analyticsKey_;
  bool analyticsStarted_ = false;
  std::vector<std::string> events_;
  std::map<std::string, bool> shareAvailable_;
  std::vector<ShownPopup> popups_;
  bool idleTimer_ = true;
  int idleTimerCalls_ = 0;
  bool statusBarHidden_ = false;
  int statusBarCalls_ = 0;
  bool networkReachable_ = true;
  std::vector<int> children_;
};

inline System& systemServices() { return System::instance(); }

// True when url is an http or https address fit to hand to another program.
bool isWebAddress(const std::string& url);

}  // namespace platform
