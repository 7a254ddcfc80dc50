/*
 * Scripts list files and job starts from the fake's own fields, so tests need neither a file
 * system nor real filters.
 */
#include "config/command_line_testutil.h"

namespace quorvel {

void FakeCommandLineTarget::processFile(const std::string& listFileName) {
  status.push_back("Processing " + listFileName);
  auto it = listFiles.find(listFileName);
  if (it == listFiles.end()) {
    status.push_back("Couldn't open " + listFileName);
    return;
  }
  // Empty lines become entries too.
  for (const std::string& line : it->second) testThenAdd(line);
}

bool FakeCommandLineTarget::startJob() {
  if (!haveFilters) return false;
  // Copies, so later arguments cannot alter a recorded job.
  jobs.push_back(Job{fileList, current});
  return true;
}

}  // namespace quorvel
