#pragma once
// Splits a byte stream into lines at "\n"; a "\r" right before it belongs to the line end. A line longer
// than maxLine (its ending not counted) is dropped whole, up to its "\n".
#include <cstddef>
#include <string>
#include <string_view>

namespace tw::server {

class LineReader {
 public:
  explicit LineReader(std::size_t maxLine) : max_(maxLine) {}

  // Calls onLine(std::string_view) for every complete line and onOverlong() once for every dropped one.
  // A line's view is valid only during its call, which must not feed this reader.
  template <class OnLine, class OnOverlong>
  void feed(std::string_view data, OnLine&& onLine, OnOverlong&& onOverlong) {
    while (!data.empty()) {
      auto nl = data.find('\n');
      if (discarding_) {
        if (nl == std::string_view::npos) return;
        discarding_ = false;
        data.remove_prefix(nl + 1);
        continue;
      }
      if (nl == std::string_view::npos) {
        // A last "\r" may still turn out to be the line end's, so it is not counted yet.
        std::size_t len = buf_.size() + data.size() - (data.back() == '\r' ? 1 : 0);
        if (len > max_) {
          drop();
          onOverlong();
        } else {
          buf_.append(data);
        }
        return;
      }
      std::string_view piece = data.substr(0, nl);
      data.remove_prefix(nl + 1);
      std::string_view line = piece;
      if (!buf_.empty()) {
        if (buf_.size() + piece.size() > max_ + 1) {  // + 1: a "\r" of the ending
          drop();
          discarding_ = false;
          onOverlong();
          continue;
        }
        buf_.append(piece);
        line = buf_;
      }
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line.size() > max_) onOverlong();
      else onLine(line);
      buf_.clear();
    }
  }

  std::size_t pending() const { return buf_.size(); }

 private:
  void drop() {
    buf_.clear();
    if (buf_.capacity() > 4 * 1024) std::string().swap(buf_);
    discarding_ = true;
  }

  std::size_t max_;
  std::string buf_;         // the start of a line whose end has not come yet
  bool discarding_ = false;  // inside an over-long line, waiting for its end
};

}  // namespace tw::server
