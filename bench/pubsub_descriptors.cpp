// The socket server's CPU time while every descriptor is taken: a server in a child process with a low
// descriptor limit, five connection attempts that it must refuse, then half a second of quiet.
// Goal: "server_cpu_s" stays far below the stretch's wall time (no busy loop on the listening
// socket while accept fails); "served" stays 0.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "unit/server/limited_server.h"

namespace {

using tw::server::testing::LimitedServer;
using tw::server::testing::LineClient;

// CPU seconds a process has used.
double cpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream rest(s.substr(s.rfind(')') + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoll(field);
    if (i == 15) stime = std::stoll(field);
  }
  return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

void BM_OutOfDescriptors(benchmark::State& state) {
  LimitedServer s;
  if (s.pid <= 0 || s.port <= 0 || !s.order('x')) {
    state.SkipWithError("the limited server did not start");
    return;
  }
  double cpu = 0;
  int served = 0, rounds = 0;
  for (auto _ : state) {
    double before = cpuSeconds(s.pid);
    for (int i = 0; i < 5; ++i) {
      LineClient late(s.port);
      served += tw::server::testing::answersKeep(late, 300);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    cpu += cpuSeconds(s.pid) - before;
    ++rounds;
  }
  state.counters["server_cpu_s"] = cpu / rounds;
  state.counters["served"] = served;
}
BENCHMARK(BM_OutOfDescriptors)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
