// A small driver for timing the conversion job: converts the given files and
// wildcards in place, by default from DOS to Unix line ends, the way a job of
// the window would, and prints failures and the final status.
//
//   quorvel_convert [-r] [-t] [-m] [-f FILTER,...] FILE-OR-WILDCARD...
//     -r  also search subfolders     -t  test mode (write NAME.qRv)
//     -m  print the peak resident memory of this process ("peak-kib N")
//     -f  the filters, in the order the text meets them (see kFilters)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "filters/case_filters.h"
#include "filters/charset_filters.h"
#include "filters/eol_filters.h"
#include "filters/line_filters.h"
#include "filters/markup_filters.h"
#include "filters/search_replace.h"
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

using quorvel::FilterChain;

struct NamedFilter {
  const char* name;
  void (*add)(FilterChain&);
};

// One per option, with the arguments a user might choose.
const NamedFilter kFilters[] = {
    {"dos", [](FilterChain& c) { c.Add<quorvel::TFromDOSConversion>("\n", false); }},
    {"auto", [](FilterChain& c) { c.Add<quorvel::TAutoConversion>("\r\n"); }},
    {"fixed", [](FilterChain& c) { c.Add<quorvel::TFromFixedLineLengthConversion>("\n", 80); }},
    {"fix-bs", [](FilterChain& c) { c.Add<quorvel::TFixBackspaces>(); }},
    {"remove-bs", [](FilterChain& c) { c.Add<quorvel::TRemoveBackspaces>(); }},
    {"prefix", [](FilterChain& c) { c.Add<quorvel::TAddQuotesToSOL>(std::string("> ")); }},
    {"tags", [](FilterChain& c) { c.Add<quorvel::TRemoveHTML>(); }},
    {"colour", [](FilterChain& c) { c.Add<quorvel::TRemoveANSIcolour>(); }},
    {"sol-blanks", [](FilterChain& c) { c.Add<quorvel::TRemoveBlanksFromSOL>(); }},
    {"eol-blanks", [](FilterChain& c) { c.Add<quorvel::TRemoveBlanksFromEOL>(); }},
    {"blank-lines", [](FilterChain& c) { c.Add<quorvel::TRemoveBlankLines>(); }},
    {"search", [](FilterChain& c) { c.Add<quorvel::TSearchAndReplace>("fox", "cat", false); }},
    {"tabs", [](FilterChain& c) { c.Add<quorvel::TTabsToSpaces>(8); }},
    {"upper", [](FilterChain& c) { c.Add<quorvel::TConvertToUpperCase>(); }},
    {"ebcdic", [](FilterChain& c) { c.Add<quorvel::TASCIItoEBCDIC>(); }},
};

// The chain for a comma-separated list of names; false at an unknown name.
bool buildChain(const std::string& list, FilterChain* chain) {
  std::vector<std::string> names;
  for (size_t start = 0;;) {
    size_t comma = list.find(',', start);
    names.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // Built back to front: the last filter the text meets comes first.
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    const NamedFilter* found = nullptr;
    for (const NamedFilter& f : kFilters) {
      if (*it == f.name) found = &f;
    }
    if (found == nullptr) {
      std::fprintf(stderr, "quorvel_convert: no filter \"%s\"\n", it->c_str());
      return false;
    }
    found->add(*chain);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool recursion = false, testMode = false, peak = false;
  std::string filters = "dos";
  std::vector<std::string> list;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-r") == 0) {
      recursion = true;
    } else if (std::strcmp(argv[i], "-t") == 0) {
      testMode = true;
    } else if (std::strcmp(argv[i], "-m") == 0) {
      peak = true;
    } else if (std::strcmp(argv[i], "-f") == 0 && i + 1 < argc) {
      filters = argv[++i];
    } else {
      list.emplace_back(argv[i]);
    }
  }
  if (list.empty()) {
    std::fprintf(stderr, "usage: quorvel_convert [-r] [-t] [-m] [-f FILTER,...] FILE-OR-WILDCARD...\n");
    return 2;
  }
  FilterChain chain;
  if (!buildChain(filters, &chain)) return 2;
  PrintingView view;
  int failed = 0;
  {
    // Several files at a time, as the window's jobs convert them.
    auto moreChains = [&filters] {
      FilterChain more;
      buildChain(filters, &more);
      return more;
    };
    quorvel::ProcessingThread job(quorvel::JobOptions{.fileList = list, .recursion = recursion, .testMode = testMode},
                                  std::move(chain), &view, nullptr, nullptr, moreChains);
    job.join();
    if (view.done) view.done();
    failed = job.failedFiles();
  }
  std::fprintf(stderr, "%s %d files converted.\n", view.status.c_str(), view.processed);
  if (peak) std::printf("peak-kib %ld\n", PeakKiB());
  return failed == 0 ? 0 : 1;
}
