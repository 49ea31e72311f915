#pragma once
// A socket server in a child process with a low descriptor limit (the descriptor tests and their
// benchmark).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "server/pubsub.h"

namespace tw::server::testing {

// A socket server in a child process whose descriptor limit is low: soft 32, hard 64. Commands on a
// pipe: 'x' takes every free descriptor, 'f' gives them back.
struct LimitedServer {
  pid_t pid = -1;
  int cmd = -1, ack = -1;
  int port = 0, cap = 0, soft = 0;

  LimitedServer() {
    int down[2], up[2];
    if (::pipe(down) != 0 || ::pipe(up) != 0) return;
    pid = ::fork();
    if (pid == 0) child(down[0], up[1]);
    ::close(down[0]);
    ::close(up[1]);
    cmd = down[1];
    ack = up[0];
    int info[3] = {0, 0, 0};
    if (::read(ack, info, sizeof info) == sizeof info) port = info[0], cap = info[1], soft = info[2];
  }
  ~LimitedServer() {
    ::close(cmd);
    int status = 0;
    if (pid > 0) ::waitpid(pid, &status, 0);
    ::close(ack);
  }
  bool order(char c) {
    char back = 0;
    return ::write(cmd, &c, 1) == 1 && ::read(ack, &back, 1) == 1 && back == c;
  }

  [[noreturn]] static void child(int in, int out) {
    for (int fd = 3; fd < 4096; ++fd)
      if (fd != in && fd != out) ::close(fd);
    rlimit rl{32, 64};
    ::setrlimit(RLIMIT_NOFILE, &rl);
    PubSub ps;
    std::string err;
    if (!ps.start("127.0.0.1", 0, err)) ::_exit(1);
    ::getrlimit(RLIMIT_NOFILE, &rl);
    int info[3] = {ps.port(), static_cast<int>(ps.connectionCap()), static_cast<int>(rl.rlim_cur)};
    if (::write(out, info, sizeof info) != sizeof info) ::_exit(1);
    std::vector<int> hog;
    char c;
    while (::read(in, &c, 1) == 1) {
      if (c == 'x')
        for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) hog.push_back(fd);
      if (c == 'f') {
        for (int fd : hog) ::close(fd);
        hog.clear();
      }
      if (::write(out, &c, 1) != 1) break;
    }
    ps.stop();
    ::_exit(0);
  }
};

inline bool answersKeep(LineClient& c, int timeoutMs = 1000) {
  c.send("cmd=keep");
  return c.read(timeoutMs) == "cmd=keep&res=1";
}

}  // namespace tw::server::testing
