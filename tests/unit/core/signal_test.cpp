/*
 * Checks a subject that keeps listeners per event name and calls them in order of registration. A
 * listener is a function with an optional context, both held weakly, so the local shared pointers
 * in each test decide how long it can be called. Listeners record what they receive in captured
 * variables, which the tests read after notify().
 */
#include "core/signal.h"

#include <gtest/gtest.h>

#include <string>

using namespace tw::signal;

namespace {
struct Recorder {
  std::vector<std::string> calls;
};
}  // namespace

TEST(CoreSignal, NotifyInOrderWithAndWithoutContext) {
  auto subject = create();
  auto rec = std::make_shared<Recorder>();
  auto ctx = std::make_shared<int>(7);
  // any_cast needs the exact stored type, which is why notify() below is given a std::string and
  // not a bare literal; a const char* would throw here.
  auto plain = makeFunction([rec](const std::shared_ptr<void>& c, Subject&, const Args& a) {
    rec->calls.push_back("plain:" + std::string(c ? "ctx" : "none") + ":" + std::any_cast<std::string>(a.at(0)));
  });
  auto withCtx = makeFunction([rec](const std::shared_ptr<void>& c, Subject&, const Args& a) {
    rec->calls.push_back("ctx:" + std::to_string(*std::static_pointer_cast<int>(c)) + ":" +
                         std::any_cast<std::string>(a.at(0)));
  });
  subject->reg("ev", nullptr, plain);
  subject->reg("ev", ctx, withCtx);
  subject->notify("ev", {std::string("x")});
  subject->notify("other", {std::string("y")});
  EXPECT_EQ(rec->calls, (std::vector<std::string>{"plain:none:x", "ctx:7:x"}));
}

TEST(CoreSignal, WeakRegistrationsSkippedOnceGone) {
  auto subject = create();
  int hits = 0;
  auto ctx = std::make_shared<int>(1);
  auto fn = makeFunction([&hits](const std::shared_ptr<void>&, Subject&, const Args&) { ++hits; });
  // Adding 100 instead of 1 makes a wrong call visible: hits would read 101 after the first
  // notify.
  auto gone = makeFunction([&hits](const std::shared_ptr<void>&, Subject&, const Args&) { hits += 100; });
  subject->reg("ev", ctx, fn);
  subject->reg("ev", nullptr, gone);
  gone.reset();  // the function is held weakly too
  subject->notify("ev");
  EXPECT_EQ(hits, 1);
  ctx.reset();
  // fn is still alive, but its context has expired, so it is skipped and not called with a null
  // context as a plain registration would be.
  subject->notify("ev");
  EXPECT_EQ(hits, 1);
  EXPECT_EQ(subject->count("ev"), 2u);  // kept, only skipped
}

TEST(CoreSignal, Deregister) {
  auto subject = create();
  std::string got;
  auto a = makeFunction([&got](const std::shared_ptr<void>&, Subject&, const Args&) { got += "a"; });
  auto b = makeFunction([&got](const std::shared_ptr<void>&, Subject&, const Args&) { got += "b"; });
  auto c1 = std::make_shared<int>(1), c2 = std::make_shared<int>(2);

  subject->reg("ev", c1, a);
  subject->reg("ev", c2, a);
  subject->reg("ev", c1, b);
  subject->reg("ev", nullptr, b);
  subject->dereg("ev", c1, a);  // both given: only that pair
  // Left in order are (c2, a), (c1, b) and (none, b), hence "abb".
  subject->notify("ev");
  EXPECT_EQ(got, "abb");

  got.clear();
  subject->dereg("ev", nullptr, b);  // function only: with or without context
  subject->notify("ev");
  EXPECT_EQ(got, "a");

  got.clear();
  subject->dereg("ev", c2);  // context only
  subject->notify("ev");
  EXPECT_EQ(got, "");

  subject->reg("ev", nullptr, a);
  subject->reg("ev", c1, b);
  subject->dereg("ev");  // neither: the whole list
  EXPECT_EQ(subject->count("ev"), 0u);
  subject->dereg("never");  // an unknown name is fine
}

TEST(CoreSignal, ListenerMayDeregisterDuringNotify) {
  auto subject = create();
  int hits = 0;
  FunctionPtr self;
  // self is captured by reference: a copy taken here would still be empty, and a stored copy would
  // keep the function alive through itself. The entry is removed while notify() is still running.
  self = makeFunction([&](const std::shared_ptr<void>&, Subject& s, const Args&) {
    ++hits;
    s.dereg("ev", nullptr, self);
  });
  subject->reg("ev", nullptr, self);
  subject->notify("ev");
  subject->notify("ev");
  EXPECT_EQ(hits, 1);
}

TEST(CoreSignal, BindsObjectAndArgument) {
  // The object comes first, then the bound 40, then the call's own 2, giving "obj" plus 42.
  auto f = signal(std::string("obj"), [](const std::string& o, int arg, int extra) { return o + std::to_string(arg + extra); }, 40);
  EXPECT_EQ(f(2), "obj42");
}
