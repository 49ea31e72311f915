/*
 * Fetches a file over the network with a log line per phase, and runs the caller's callback only
 * after a successful end. The picture variant wraps that callback in a check of the stored file,
 * so a reply that is no picture is deleted and the caller's callback stays silent.
 */
#include "core/download.h"

#include "platform/image_io.h"
#include "platform/log.h"
#include "platform/network.h"

namespace tw::client {

namespace net = platform::network;
using platform::log;

void downloadFile(const std::string& url, platform::Dir baseDir, const std::string& fileName,
                  std::function<void()> onDone) {
  // The event handler takes ownership of onDone, so it holds no reference to this function's
  // parameters.
  net::download(url, baseDir, fileName, [onDone = std::move(onDone)](const net::DownloadEvent& e) {
    using Phase = net::DownloadEvent::Phase;
    switch (e.phase) {
      case Phase::Began:
        // An estimate of zero or less means the size is unknown; the progress lines then leave it
        // out too.
        if (e.estimated <= 0) log("Download starting, size unknown");
        else log("Download starting, estimated size: " + std::to_string(e.estimated));
        break;
      case Phase::Progress:
        log("Download progress: " + std::to_string(e.bytes) +
            (e.estimated > 0 ? " of estimated: " + std::to_string(e.estimated) : std::string()));
        break;
      case Phase::Ended:
        if (!e.ok) {
          log("Network error!");
          return;
        }
        log("Download complete, total bytes transferred: " + std::to_string(e.bytes));
        if (onDone) onDone();
        break;
    }
  });
}

void downloadPicture(const std::string& url, platform::Dir baseDir, const std::string& fileName,
                     std::function<void()> onDone) {
  downloadFile(url, baseDir, fileName, [baseDir, fileName, onDone = std::move(onDone)] {
    // The check comes first because it also removes a bad file: with the operands swapped, an
    // empty onDone would leave that file in place.
    if (keepIfPicture(fileName, baseDir) && onDone) onDone();
  });
}

bool keepIfPicture(const std::string& fileName, platform::Dir baseDir, bool decode) {
  auto& s = platform::storage();
  if (!s.fileExists(fileName, baseDir)) return false;
  auto fault = platform::pictureFault(s.path(fileName, baseDir).string(), decode);
  if (fault.empty()) return true;
  log(fileName + " is not a picture (" + fault + "), removed");
  s.removeFile(fileName, baseDir);
  return false;
}

}  // namespace tw::client
