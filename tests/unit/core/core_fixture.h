/*
 * Points the documents directory at a temporary folder and collects log lines in lines_ for the
 * tests to search. The log sink captures this, so TearDown must restore the previous one before
 * the fixture is destroyed.
 */
#pragma once
// A fresh documents directory per test and a capture of the log lines.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/storage.h"
#include "support/harness.h"

class CoreFiles : public ::testing::Test {
protected:
  void SetUp() override {
    platform::storage().setDocumentsDir(docs_.path());
    previous_ = platform::setLogSink([this](const std::string& l) { lines_.push_back(l); });
  }
  void TearDown() override { platform::setLogSink(previous_); }

  std::filesystem::path doc(const std::string& name) const { return docs_.path() / name; }
  void write(const std::string& name, const std::string& bytes) const {
    // The temporary stream closes at the end of the statement, so the bytes are written before the
    // caller reads them.
    std::ofstream(doc(name), std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(doc(name), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool logged(const std::string& part) const {
    for (const auto& l : lines_)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  tw::test::TempDir docs_;
  std::vector<std::string> lines_;
  platform::LogSink previous_;
};
