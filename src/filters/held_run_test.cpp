/*
 * Checks that HeldRun returns its bytes unchanged whether they stay in memory or pass through a
 * spill file. Small run bounds force the spill with short input, and the default bound covers the
 * path in memory. Other cases check the memory cost of one long run, a release that is refused
 * midway, and the errors raised when spilling fails.
 */
#include "filters/held_run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "filters/cut_check_testutil.h"

namespace quorvel {
namespace {

using testing::randomText;

// The held bytes handed out in pieces of `capacity`, joined again.
std::string released(const HeldRun& held, size_t capacity, std::vector<size_t>* pieces = nullptr) {
  std::string buffer(capacity, '\0');
  std::string all;
  held.release(buffer.data(), capacity, [&](size_t n) {
    // The next piece overwrites the buffer, so each one is copied out before the callback returns.
    all.append(buffer.data(), n);
    if (pieces != nullptr) pieces->push_back(n);
    return true;
  });
  return all;
}

// Whatever the bound of the run list (and so however much goes to the spill
// file), the bytes come back in order, in pieces no larger than asked.
TEST(HeldRunTest, GivesBackWhatWasAppendedInPiecesOfAnySize) {
  // The empty append sits between tabs, which must still join into one run across it.
  const std::vector<std::string> appends = {" ", "  \t", "", "\t\t\t", randomText(1, 5000, " \t"),
                                            std::string(70000, ' '), "\t", randomText(2, 3, " \t")};
  std::string all;
  for (const std::string& a : appends) all += a;
  for (size_t maxRuns : {size_t{1}, size_t{3}, HeldRun::kMaxRuns}) {
    SCOPED_TRACE(maxRuns);
    HeldRun held(OpenTemporarySpillFile, maxRuns);
    for (const std::string& a : appends) held.append(a);
    EXPECT_EQ(held.size(), all.size());
    EXPECT_EQ(held.spilled(), maxRuns < HeldRun::kMaxRuns);
    for (size_t capacity : {size_t{1}, size_t{7}, size_t{65536}, all.size()}) {
      std::vector<size_t> pieces;
      ASSERT_EQ(released(held, capacity, &pieces), all) << "pieces of " << capacity;
      for (size_t n : pieces) ASSERT_LE(n, capacity);
    }
    std::string copied(all.size(), '\0');
    held.copyTo(copied.data());
    EXPECT_EQ(copied, all);
    // Where a Run takes 16 bytes this allows four entries per run of the bound, which leaves room
    // for the vector's spare capacity.
    EXPECT_LE(held.heldBytes(), 64 * maxRuns);
    held.clear();
    EXPECT_TRUE(held.empty());
    EXPECT_FALSE(held.spilled());
    // Reuses the cleared object; with a bound of 1 the tab goes to a new spill file and the blank
    // stays in memory.
    held.append("\t ");
    EXPECT_EQ(held, "\t ");
  }
}

TEST(HeldRunTest, ALongRunOfOneByteIsACount) {
  HeldRun held;
  // Each append extends the same run, so 1000 times 100000 tabs cost a single entry.
  for (int i = 0; i < 1000; ++i) held.append(std::string(100000, '\t'));
  EXPECT_EQ(held.size(), 100000000u);
  EXPECT_FALSE(held.spilled());
  EXPECT_LE(held.heldBytes(), 64u);
}

TEST(HeldRunTest, ReleaseStopsAtTheFirstRefusal) {
  for (size_t maxRuns : {size_t{1}, HeldRun::kMaxRuns}) {
    HeldRun held(OpenTemporarySpillFile, maxRuns);
    // These are seven runs of one byte. With a bound of 1, six are in the file and one in memory,
    // so the refusal stops the file loop; with the default bound it stops the loop over the runs.
    held.append(" \t \t \t ");
    char buffer[2];
    int calls = 0;
    EXPECT_FALSE(held.release(buffer, sizeof buffer, [&](size_t) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2);
    // The comparison releases everything again from the start, which shows that the refused
    // release consumed nothing.
    EXPECT_EQ(held, " \t \t \t ");  // still held
  }
}

class BrokenSpillFile : public SpillFile {
 public:
  void Append(const char*, size_t) override {
    throw std::system_error(ENOSPC, std::generic_category(), "cannot write held text to a temporary file");
  }
  // Not reached in the test below, since Append throws first.
  void ReadAt(uint64_t, char*, size_t) override {}
};

// A spill file that cannot be made or written fails with its reason.
TEST(HeldRunTest, SpillFailuresThrowWithTheirReason) {
  struct Case {
    SpillFileFactory factory;
    std::string message;
  };
  const Case cases[] = {
      {[]() -> std::unique_ptr<SpillFile> {
         throw std::system_error(EMFILE, std::generic_category(), "cannot make a temporary file for held text");
       },
       "cannot make a temporary file for held text: Too many open files"},
      {[] { return std::make_unique<BrokenSpillFile>(); },
       "cannot write held text to a temporary file: No space left on device"},
  };
  for (const Case& c : cases) {
    HeldRun held(c.factory, 2);
    // Two runs fill the bound of 2 without spilling, so the factory is first called by the append
    // inside the try.
    held.append(" \t");
    try {
      held.append(" ");
      ADD_FAILURE() << "no exception";
    } catch (const std::system_error& e) {
      // what() joins the given text and the system's wording for the error code, so the expected
      // strings rely on the platform's messages for EMFILE and ENOSPC.
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace quorvel
