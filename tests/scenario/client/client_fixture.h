/*
 * Each test starts from a reset client and fresh saved data, with log lines and clientEvent params
 * collected in logs and events for the lookup helpers to search. TearDown empties the log sink and
 * resets the client before it destroys the harness. A derived fixture has to call both base
 * methods first, as its own setup builds on the state made here.
 */
#pragma once
// Shared fixture of the client tests: a headless app, captured log lines and client events.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/savedData.h"
#include "core/setupFile.h"
#include "online/client.h"
#include "platform/events.h"
#include "platform/log.h"
#include "support/harness.h"

struct ClientFixture : ::testing::Test {
  std::unique_ptr<tw::test::Harness> h;
  std::vector<nlohmann::json> events;
  std::vector<std::string> logs;

  void SetUp() override {
    h = std::make_unique<tw::test::Harness>();
    tw::client::reset();
    tw::myDeviceID = "dev-1";
    tw::clientState.reset();
    tw::battleId.reset();
    tw::savedData::existData = tw::savedData::defaults();
    // Without a saved name the test begins as a new player.
    tw::savedData::existData.erase("userName");
    platform::setLogSink([this](const std::string& l) { logs.push_back(l); });
    platform::runtime::addEventListener("clientEvent", [this](platform::Event& e) {
      events.push_back(e.params);
      return false;
    });
  }
  void TearDown() override {
    tw::client::reset();
    tw::client::setHttpGet({});
    platform::network::cancelAll();
    // The sink captures this, so it must not outlive the fixture.
    platform::setLogSink({});
    h.reset();
  }
  bool logged(const std::string& line) const {
    for (const auto& l : logs)
      if (l == line) return true;
    return false;
  }
  int countLogged(const std::string& line) const {
    int n = 0;
    for (const auto& l : logs) n += l == line;
    return n;
  }
  std::vector<nlohmann::json> eventsOf(const std::string& type) const {
    std::vector<nlohmann::json> out;
    for (const auto& e : events)
      if (e.value("type", "") == type) out.push_back(e);
    return out;
  }
};
