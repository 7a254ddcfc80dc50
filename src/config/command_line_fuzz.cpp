// Random arguments (the input cut at NUL bytes) applied to a target that
// checks what no argument may do: leave an option out of its control's
// range, keep a text value longer than 255 characters, or lose an entry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/command_line.h"
#include "config/settings_store.h"

namespace {

using namespace quorvel;

class CheckingTarget : public CommandLineTarget {
 public:
  ConversionSettings& settings() override { return s; }
  void settingsChanged() override { check(); }
  void processFile(const std::string& name) override {
    if (name.size() > kMaxOptionText) std::abort();
  }
  void testThenAdd(const std::string& entry) override { list.push_back(entry); }
  bool startJob() override { return (++jobs % 2) == 0; }
  void clearFileList() override { list.clear(); }
  void setExitWhenDone() override {}
  void statusBarText(const std::string&) override {}

  void check() const {
    auto in = [](int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; };
    if (!in(s.convertFrom, -1, 4) || !in(s.convertTo, -1, 3) || !in(s.caseConvert, 0, 5) ||
        !in(s.representation, 0, 2) || !in(s.OEM, 0, 2) || !in(s.backspaces, 0, 2) || !in(s.skipBinary, 0, 2) ||
        !in(s.fixedLength, kFixedLengthMin, kFixedLengthMax)) {
      std::abort();
    }
    if (s.searchString.size() > kMaxOptionText || s.replaceString.size() > kMaxOptionText ||
        s.linePrefix.size() > kMaxOptionText) {
      std::abort();
    }
  }

  ConversionSettings s;
  std::vector<std::string> list;
  int jobs = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back().push_back(static_cast<char>(data[i]));
    }
  }
  CheckingTarget target;
  for (const std::string& arg : args) {
    size_t before = target.list.size();
    applyArgument(arg, target);
    // An argument that is no option is added unchanged.
    bool added = target.list.size() == before + 1;
    if (added && target.list.back() != arg) std::abort();
  }
  target.check();
  return 0;
}
