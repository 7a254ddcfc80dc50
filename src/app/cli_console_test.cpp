// The console's job view: what it prints, and the outcome it takes from the
// job's events for the exit status and the summary.
#include "app/cli_console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

namespace quorvel::cli {
namespace {

// Runs `feed` on a job view over a console whose standard error is captured
// (so it is no terminal: every step is a line); returns what it printed.
template <class Feed>
std::string printed(Feed feed) {
  ::testing::internal::CaptureStderr();
  {
    Console console;
    ConsoleJobView view(console, 2);
    feed(view);
  }
  return ::testing::internal::GetCapturedStderr();
}

// Texts in other words, or texts that read like an event, change neither
// the outcome nor the summary: both come from the events.
TEST(ConsoleJobViewTest, TheOutcomeComesFromTheEventsNotFromTheWording) {
  std::string out = printed([](ConsoleJobView& view) {
    view.showStatus("Path was not found: only a status");
    view.showStatus("Interrupted. only a status");
    view.pathNotFound("/x/", "Pfad nicht gefunden: /x/");
    view.entryMatchedNothing("/x/*.none");
    view.fileStarted("/x/a.txt", 0, 1);
    view.showProgress("Bearbeite /x/a.txt", 0);
    view.showProcessed(1);
    view.showProgress("Bearbeite /x/a.txt", 100);
    view.jobFinished(JobEnd{.files = 1, .processed = 1, .statusText = "Fertig."});
    view.jobDone();
    EXPECT_TRUE(view.completed());
    EXPECT_EQ(view.pathsNotFound(), 1);
    EXPECT_EQ(view.entriesMatchedNothing(), 1);
    EXPECT_EQ(view.failed(), 0);
    EXPECT_EQ(view.summary(), "Job 2: Fertig. 1 processed, 0 skipped, 0 failed");
  });
  // The end's text goes into the summary only; a progress text once.
  EXPECT_EQ(out,
            "Path was not found: only a status\n"
            "Interrupted. only a status\n"
            "Pfad nicht gefunden: /x/\n"
            "No file matches /x/*.none\n"
            "Bearbeite /x/a.txt\n");
}

TEST(ConsoleJobViewTest, AnInterruptedOrUnfinishedJobDidNotComplete) {
  printed([](ConsoleJobView& view) {
    view.showFailed(2);
    view.jobFinished(JobEnd{.failed = 2, .interrupted = true, .statusText = "Complete."});
    EXPECT_FALSE(view.completed());
    EXPECT_EQ(view.failed(), 2);
    EXPECT_EQ(view.summary(), "Job 2: Complete. 0 processed, 0 skipped, 2 failed");
  });
  printed([](ConsoleJobView& view) {
    view.showStatus("Complete.");
    EXPECT_FALSE(view.completed());
    EXPECT_EQ(view.summary(), "Job 2: Ended. 0 processed, 0 skipped, 0 failed");
  });
}

// Only /dev/null goes unread: a log file, a pipe or another character
// device still gets every line.
TEST(ConsoleTest, OnlyDevNullDiscardsTheOutput) {
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  FILE* log = std::tmpfile();
  ASSERT_NE(log, nullptr);
  struct Case {
    const char* name;
    int fd;
    bool discards;
  };
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const int zero = ::open("/dev/zero", O_WRONLY | O_CLOEXEC);
  const Case cases[] = {
      {"/dev/null", null, true},
      {"/dev/zero", zero, false},
      {"a pipe", pipeFds[1], false},
      {"a log file", ::fileno(log), false},
      {"a closed descriptor", -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(discardsOutput(c.fd), c.discards);
  }
  ::close(null);
  ::close(zero);
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
  std::fclose(log);
}

}  // namespace
}  // namespace quorvel::cli
