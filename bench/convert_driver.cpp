// A small driver for timing the conversion job: converts the given files and
// wildcards in place from DOS to Unix line ends, the way a job of the window
// would, and prints failures and the final status.
//
//   quorvel_convert [-r] [-t] [-m] FILE-OR-WILDCARD...
//     -r  also search subfolders     -t  test mode (write NAME.qRv)
//     -m  print the peak resident memory of this process ("peak-kib N")
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "filters/eol_filters.h"
#include "job/job_view.h"
#include "job/processing_thread.h"

namespace {

class PrintingView : public quorvel::JobView {
 public:
  void showStatus(const std::string& text) override { status = text; }
  void showProgress(const std::string&, int) override {}
  void showSkipped(int) override {}
  void showProcessed(int n) override { processed = n; }
  void showFailed(int) override {}
  void reportFailure(const std::string& message) override { std::fprintf(stderr, "%s\n", message.c_str()); }
  quorvel::Answer askUser(const std::string&) override { return quorvel::Answer::No; }
  void jobDone() override {}
  void threadEnded(std::function<void()> threadDone) override { done = std::move(threadDone); }

  std::string status;
  int processed = 0;
  std::function<void()> done;
};

// The high-water mark of this program's own memory. (getrusage would also
// count what the process held before it was started by exec.)
long PeakKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  bool recursion = false, testMode = false, peak = false;
  std::vector<std::string> list;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-r") == 0) {
      recursion = true;
    } else if (std::strcmp(argv[i], "-t") == 0) {
      testMode = true;
    } else if (std::strcmp(argv[i], "-m") == 0) {
      peak = true;
    } else {
      list.emplace_back(argv[i]);
    }
  }
  if (list.empty()) {
    std::fprintf(stderr, "usage: quorvel_convert [-r] [-t] [-m] FILE-OR-WILDCARD...\n");
    return 2;
  }
  quorvel::FilterChain chain;
  chain.Add<quorvel::TFromDOSConversion>("\n", false);
  PrintingView view;
  int failed = 0;
  {
    quorvel::ProcessingThread job(quorvel::JobOptions{.fileList = list, .recursion = recursion, .testMode = testMode},
                                  std::move(chain), &view, nullptr);
    job.join();
    if (view.done) view.done();
    failed = job.failedFiles();
  }
  std::fprintf(stderr, "%s %d files converted.\n", view.status.c_str(), view.processed);
  if (peak) std::printf("peak-kib %ld\n", PeakKiB());
  return failed == 0 ? 0 : 1;
}
