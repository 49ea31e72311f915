#pragma once
// File downloads into one of the program's directories, with a log line for each step; the adverts and
// the network client both use them.
#include <functional>
#include <string>

#include "platform/storage.h"

namespace tw::client {

void downloadFile(const std::string& url, platform::Dir baseDir, const std::string& fileName,
                  std::function<void()> onDone = {});
// downloadFile for a picture: the file counts only when its header reads as a PNG or JPEG within
// platform::kMaxPictureSide on each side, and then it decodes whole. One that does not (an error page, an
// empty or cut-off reply, a picture too large) is removed with a log line, and onDone is not called.
void downloadPicture(const std::string& url, platform::Dir baseDir, const std::string& fileName,
                     std::function<void()> onDone);
// True when fileName in baseDir is a picture to take (platform::pictureFault: its header, and with decode
// the whole file); otherwise it is removed with a log line that says why. False for a missing file.
bool keepIfPicture(const std::string& fileName, platform::Dir baseDir, bool decode = true);

}  // namespace tw::client
