// A command-line target that records what the arguments did.
#ifndef QUORVEL_CONFIG_COMMAND_LINE_TESTUTIL_H_
#define QUORVEL_CONFIG_COMMAND_LINE_TESTUTIL_H_

#include <map>
#include <string>
#include <vector>

#include "config/command_line.h"

namespace quorvel {

class FakeCommandLineTarget : public CommandLineTarget {
 public:
  struct Job {
    std::vector<std::string> files;
    ConversionSettings settings;
  };

  ConversionSettings& settings() override { return current; }
  void settingsChanged() override { ++changes; }
  void processFile(const std::string& listFileName) override;
  void testThenAdd(const std::string& entry) override { fileList.push_back(entry); }
  bool startJob() override;
  void clearFileList() override {
    fileList.clear();
    ++clears;
  }
  void setExitWhenDone() override { exitWhenDone = true; }
  void statusBarText(const std::string& text) override { status.push_back(text); }

  ConversionSettings current;
  std::vector<std::string> fileList;
  std::vector<Job> jobs;
  std::vector<std::string> status;
  /// Lines of the list files that processFile knows; others cannot be opened.
  std::map<std::string, std::vector<std::string>> listFiles;
  /// Whether startJob finds a filter.
  bool haveFilters = true;
  bool exitWhenDone = false;
  int changes = 0;
  int clears = 0;
};

}  // namespace quorvel

#endif  // QUORVEL_CONFIG_COMMAND_LINE_TESTUTIL_H_
