// Random arguments (the input cut at NUL bytes) applied to a target that
// checks what no argument may do: leave an option out of its control's
// range, keep a text value longer than 255 characters, or lose an entry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "config/command_line.h"
#include "config/settings_schema.h"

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
    // Every number within its control's range...
    for (const SettingInfo& setting : storedSettings()) {
      const auto* n = std::get_if<NumberSetting>(&setting.value);
      if (n && n->limit(n->get(s)) != n->get(s)) std::abort();
    }
    // ...and only the line-end groups can lose their choice.
    if (s.caseConvert == CaseConvert::NoChoice || s.representation == Representation::NoChoice ||
        s.OEM == OemConvert::NoChoice || s.backspaces == Backspaces::NoChoice ||
        s.skipBinary == SkipBinary::NoChoice) {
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
