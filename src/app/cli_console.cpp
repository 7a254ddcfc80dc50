/*
 * Writes a job's progress, messages and questions to standard error, reads answers from standard
 * input, and queues the jobs a command line asks for. ConsoleJobView turns job events into calls
 * on Console: on a terminal, render rebuilds one progress line in place, and elsewhere texts
 * become separate lines. Console's mutex_ covers each write to standard error and is held for the
 * whole of a question, so other output waits for the answer. An interrupt comes through its own
 * state, two atomics, stopMutex_ and a pipe, because it must get through while a question holds
 * mutex_. ConsoleTarget gathers list entries and settings and freezes them into a QueuedJob at
 * each startJob.
 */
#include "app/cli_console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "config/list_file.h"
#include "job/path_shortening.h"

namespace quorvel::cli {
namespace {

// Loops because write may take just part of the text, as on a pipe; `done` marks where the next
// try starts. Empty text succeeds without a system call.
bool writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A result of 0 counts as failure too, since retrying it could loop forever.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

const char* answerName(Answer answer) {
  switch (answer) {
    case Answer::Yes: return "Yes";
    case Answer::No: return "No";
    case Answer::Cancel: break;
  }
  return "Cancel";
}

// Columns a text takes on a UTF-8 terminal: every byte but continuation bytes.
int columns(std::string_view text) {
  int n = 0;
  for (char c : text) {
    // Continuation bytes have the form 10xxxxxx, so masking with 0xC0 gives 0x80 for them. "é" is
    // C3 A9: C3 counts, A9 does not, giving 1. Every code point counts as one column, double-width
    // ones included.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

// The longest front of `text` that takes at most `room` columns.
std::string fitColumns(const std::string& text, int room) {
  int used = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // `used` grows at the first byte of a character only, because && skips the increment for
    // continuation bytes. The cut therefore falls between characters: "aéb" with room 2 reaches 3
    // at 'b', index 3, and yields the three bytes of "aé". A room of 0 or less yields an empty
    // string.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && ++used > room) return text.substr(0, i);
  }
  return text;
}

}  // namespace

// ---------------------------------------------------------------- Console

bool discardsOutput(int fd) {
  struct stat given {}, null {};
  // Compares device numbers, so the name by which the descriptor was opened does not matter.
  // st_rdev has a meaning for device files, hence the S_ISCHR tests. A failing fstat or stat, as
  // on a closed descriptor, gives false and output is still tried.
  return ::fstat(fd, &given) == 0 && S_ISCHR(given.st_mode) && ::stat("/dev/null", &null) == 0 &&
         S_ISCHR(null.st_mode) && given.st_rdev == null.st_rdev;
}

// discarded_ reads inPlace_, so inPlace_ must stay declared before it in the class: members are
// initialised in order of declaration.
Console::Console()
    : inPlace_(::isatty(STDERR_FILENO) == 1),
      discarded_(!inPlace_ && discardsOutput(STDERR_FILENO)),
      canAsk_(::isatty(STDIN_FILENO) == 1) {
  int fds[2];
  // If no pipe can be made, both ends stay -1: questions still work, but an interrupt cannot wake
  // one that is waiting. O_CLOEXEC keeps the ends out of programs this process starts.
  if (::pipe2(fds, O_CLOEXEC) == 0) {
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
  }
}

// Asks anew at each call, so a resized terminal is noticed at the next render. A reported width of
// 0 counts as unknown; then COLUMNS is tried, and text that is no positive number there, which
// atoi turns into 0, ends at 80.
int Console::width() const {
  struct winsize size;
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  const char* env = std::getenv("COLUMNS");
  int n = env ? std::atoi(env) : 0;
  return n > 0 ? n : 80;
}

// The caller must hold mutex_. The carriage return goes to column one and the escape sequence
// erases to the end of the line, so the next text starts on an empty one.
void Console::clearProgressLocked() {
  if (!progressShown_) return;
  writeAll(STDERR_FILENO, "\r\x1b[K");
  progressShown_ = false;
}

void Console::line(const std::string& text) { writeLine(inPlace_ ? terminalText(text) : text); }

// Takes text that is already fit for the output. ask calls this rather than line, which would
// escape its question a second time.
void Console::writeLine(const std::string& shown) {
  // A line per file would cost a system call each for nobody.
  if (discarded_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  clearProgressLocked();
  writeAll(STDERR_FILENO, shown + "\n");
}

void Console::progress(const std::string& shown) {
  if (!inPlace_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // The new text overwrites the old, and the erase comes last to remove what a longer earlier line
  // left behind. No newline follows, so the cursor stays on this line and later output has to
  // clear it first.
  writeAll(STDERR_FILENO, "\r" + shown + "\x1b[K");
  progressShown_ = true;
}

void Console::endProgress() {
  std::lock_guard<std::mutex> lock(mutex_);
  clearProgressLocked();
}

// Reads one line from standard input, byte by byte so that nothing beyond
// it is taken; stops early when Ctrl-C wakes the wait.
std::string Console::readAnswerLine(bool& woken, bool& ended) {
  std::string answer;
  while (true) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    // Waits without a time limit. Without a wake pipe the count of 1 leaves the second entry out.
    int ready = ::poll(fds, wakeRead_ >= 0 ? 2 : 1, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      ended = true;
      return answer;
    }
    // Tested before standard input, so an interrupt wins over an answer typed at the same time.
    // The wake byte is not read out: the pipe stays readable and later waits end at once too.
    if (wakeRead_ >= 0 && (fds[1].revents & POLLIN)) {
      woken = true;
      return answer;
    }
    char c;
    // Reached for a hang-up or error on standard input as well; read then reports it as 0 or -1,
    // which ends the answer. Characters typed before the end without a newline are returned along
    // with `ended`.
    ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended = true;
      return answer;
    }
    if (c == '\n') return answer;
    answer.push_back(c);
  }
}

Answer Console::ask(const std::string& question) {
  // The question as the log on standard error shows it, and as the terminal
  // of the answer does (standard input is one whenever the question is asked).
  const std::string logged = inPlace_ ? terminalText(question) : withoutCarriageReturns(question);
  const std::string text = terminalText(question);
  // An interrupt that arrives just after this test is not lost: its byte waits in the pipe and
  // ends the first poll.
  if (interrupted()) return Answer::Cancel;
  if (!canAsk_) {
    // Must come before the lock below, because writeLine takes mutex_ itself and the mutex is not
    // recursive.
    writeLine(logged + "\n(no terminal to answer on: No)");
    return Answer::No;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  clearProgressLocked();
  // The prompt goes where the answer is typed: to standard error when that
  // is the terminal; else to the terminal of standard input, while the log
  // on standard error keeps the question and the answer.
  const bool inLog = !inPlace_;
  if (inLog) writeAll(STDERR_FILENO, logged + "\n");
  auto show = [inLog](const std::string& prompt) {
    // Writing to the standard input descriptor works when the terminal was opened for both reading
    // and writing; if it fails, the prompt goes to standard error instead.
    if (!inLog || !writeAll(STDIN_FILENO, prompt)) writeAll(STDERR_FILENO, prompt);
  };
  auto answered = [&](Answer answer) {
    if (inLog) writeAll(STDERR_FILENO, std::string("(answered ") + answerName(answer) + ")\n");
    return answer;
  };
  std::string prompt = text + " [y]es, [n]o, [c]ancel: ";
  while (true) {
    show(prompt);
    bool woken = false, ended = false;
    std::string reply = readAnswerLine(woken, ended);
    // End of input counts as Cancel; asking again would meet the same end and never finish.
    if (woken || ended) {
      show("\n");
      return answered(Answer::Cancel);
    }
    // The first character after blanks decides alone: "  yes" and "Y" both mean Yes. An empty or
    // blank line gives '\0', which matches no answer and leads to the shorter prompt.
    size_t first = reply.find_first_not_of(" \t\r");
    char c = first == std::string::npos ? '\0' : reply[first];
    if (c == 'y' || c == 'Y') return answered(Answer::Yes);
    if (c == 'n' || c == 'N') return answered(Answer::No);
    if (c == 'c' || c == 'C') return answered(Answer::Cancel);
    prompt = "Please answer y, n or c: ";
  }
}

void Console::interrupt(int signal) {
  int none = 0;
  // Succeeds while signal_ is still 0, so the first signal stays recorded when others follow. It
  // is stored before interrupted_ is set: whoever sees the flag also finds a signal number.
  signal_.compare_exchange_strong(none, signal);
  bool first = !interrupted_.exchange(true);
  {
    std::lock_guard<std::mutex> lock(stopMutex_);
    // Runs for repeated signals too, and may run in addition to the call in setStopAction, so the
    // action must bear being called more than once. It must not call setStopAction, which would
    // lock stopMutex_ again.
    if (stop_) stop_();
  }
  // Has to precede the message below. A waiting question holds mutex_, which line needs; the byte
  // makes ask return Cancel and release it. In the other order, this call would wait for an
  // answer.
  if (wakeWrite_ >= 0) writeAll(wakeWrite_, "x");
  if (!first) return;
  const char* name = signal == SIGTERM ? " by SIGTERM" : signal == SIGHUP ? " by SIGHUP" : "";
  line(std::string("Interrupted") + name + ": stopping; the file in work keeps its old content (a second signal ends at once)...");
}

void Console::setStopAction(std::function<void()> stop) {
  std::lock_guard<std::mutex> lock(stopMutex_);
  stop_ = std::move(stop);
  // Covers an interrupt that came before the job's action was set, for instance between two jobs:
  // the new job is told to stop at once. Because actions run under stopMutex_, passing an empty
  // function also waits until a running one has returned.
  if (stop_ && interrupted()) stop_();
}

// ---------------------------------------------------------------- job view

void ConsoleJobView::showStatus(const std::string& statusText) {
  // Kept for render, which shows it while file_ is empty; once a file has started, its path takes
  // that place.
  status_ = statusText;
  if (console_.inPlace()) {
    render();
  } else {
    console_.line(statusText);
  }
}

void ConsoleJobView::pathNotFound(const std::string& /*folder*/, const std::string& statusText) {
  ++pathsNotFound_;
  console_.line(statusText);
}

void ConsoleJobView::entryMatchedNothing(const std::string& entry) {
  ++matchedNothing_;
  console_.line("No file matches " + entry);
}

// The final status goes into the summary line.
void ConsoleJobView::jobFinished(const JobEnd& end) {
  finished_ = true;
  end_ = end;
}

// Draws nothing by itself; the path appears with the next render.
void ConsoleJobView::fileStarted(const std::string& path, int /*index*/, int /*count*/) { file_ = path; }

void ConsoleJobView::showProgress(const std::string& progressText, int percent) {
  percent_ = percent;
  // Without a terminal the percent is not printed, and a text equal to the last one printed is
  // dropped. Progress at 0 and 100 percent with the same text thus gives one line per file instead
  // of two.
  if (console_.inPlace()) {
    render();
  } else if (!progressText.empty() && progressText != lastLinedFile_) {
    lastLinedFile_ = progressText;
    console_.line(progressText);
  }
}

void ConsoleJobView::showSkipped(int skippedFiles) {
  skipped_ = skippedFiles;
  // Does nothing without a terminal, so in a log the counter is seen in the summary alone.
  render();
}

void ConsoleJobView::showProcessed(int processedFiles) {
  processed_ = processedFiles;
  render();
}

void ConsoleJobView::showFailed(int failedFiles) {
  failed_ = failedFiles;
  render();
}

void ConsoleJobView::reportFailure(const std::string& message) { console_.line(message); }

Answer ConsoleJobView::askUser(const std::string& question) { return console_.ask(question); }

void ConsoleJobView::jobDone() { console_.endProgress(); }

void ConsoleJobView::threadEnded(std::function<void()> threadDone) { threadDone_ = std::move(threadDone); }

void ConsoleJobView::runThreadDone() {
  if (!threadDone_) return;
  // Taken out before the call, so a second call, even one made from inside the callback, finds
  // nothing to run. The explicit nullptr is needed because a moved-from std::function has no
  // specified content.
  std::function<void()> done = std::move(threadDone_);
  threadDone_ = nullptr;
  done();
}

// The counts are the last ones passed to the show methods, not those in end_. A job that never
// reported its end reads "Ended.".
std::string ConsoleJobView::summary() const {
  return "Job " + std::to_string(jobNumber_) + ": " + (finished_ ? end_.statusText : std::string("Ended.")) +
         " " + std::to_string(processed_) + " processed, " + std::to_string(skipped_) + " skipped, " +
         std::to_string(failed_) + " failed";
}

// One line: percent, counters, then the file or the status, shortened to
// what is left of the terminal's width by the label's rule.
void ConsoleJobView::render() {
  if (!console_.inPlace()) return;
  char head[96];
  std::snprintf(head, sizeof head, "[%3d%%] %d processed, %d skipped, %d failed  ", percent_, processed_, skipped_,
                failed_);
  // A file's path alone: the counters already say that files are being
  // processed. A status ("Processing files...") is shown whole.
  const std::string text = terminalText(file_.empty() ? status_ : file_);
  // One column stays free, since filling the last one can make a terminal wrap. At 80 columns, "[
  // 50%] 3 processed, 0 skipped, 0 failed  " takes 41, so 79 - 41 = 38 remain for the path. On a
  // very narrow terminal room is 0 or less, the path is dropped and fitColumns cuts the counters.
  const int width = console_.width() - 1;
  const int room = width - columns(head);
  std::string shown =
      room <= 0 ? std::string()
                : UpdateCaption(text, "/", TDirection::drFromLeft, room, [](std::string_view t) { return columns(t); });
  // A line that wraps could not be replaced in place: never wider than the terminal.
  console_.progress(fitColumns(head + shown, width));
}

// ---------------------------------------------------------------- target

void ConsoleTarget::processFile(const std::string& listFileName) {
  // A list file that cannot be processed does not stop the command line: the message is printed
  // and the flag stays set for the rest of the run.
  ListFileRead read = processListFile(*this, listFileName);
  if (!read.status().ok()) {
    console_.line("  " + read.status().message());
    listFileFailed_ = true;
  }
}

bool ConsoleTarget::startJob() {
  FilterChain chain = build_(settings_);
  // The chain is built now, from the settings as they stand at this point of the command line. A
  // chain without a head has no filter; such a job is not queued, and noFilters_ remembers it.
  if (chain.head() == nullptr) {
    noFilters_ = true;
    return false;
  }
  // List and settings are copied, so later options and clearFileList leave this job as it was. The
  // chain is moved, as it belongs to this one job.
  jobs_.push_back(QueuedJob{fileList_, settings_, std::move(chain)});
  return true;
}

}  // namespace quorvel::cli


namespace quorvel::cli {

std::string usageText(const std::string& settingsFile) {
  // The raw string ends at the first closing parenthesis followed by a double quote, so the help
  // text must not contain that pair. The parenthesis opened before the settings path is closed by
  // the literal after it.
  return R"(Usage: quorvel-cli --settings [OPTION | ENTRY | -G]...

Converts text files in batch with the options and the stored settings of the
Quorvel window (the window's own command line, after "--settings"). Arguments are applied from left to right: options change the
settings, every other argument is a file-list entry as typed (a file, a
folder's files as "dir/*.*", a wildcard such as "*.txt"), and -G starts a job
over the list with the settings as they stand, then empties the list. The
jobs run one after the other once the whole command line is applied. Changed
settings are stored for the next run, of this program or of the window.
A file whose name begins with "-" is given as "./-name".

Options (letters in any case; text values are cut to 255 characters):
  -Atext        replacement text for search and replace
  -B            skip binary files
  -C<x>         case: U UPPERCASE, L lowercase, T Title Case, S Sentence case,
                I tOGGLE cASE, any other letter: no change
  -D            translate line-drawing characters
  -E            end when the jobs are done (this program always does)
  -F=file       add every line of a list file as an entry
  -G            start a job over the file list
  -H<x>         A ASCII to EBCDIC, E EBCDIC to ASCII, other: no change
  -I[+|-]       recurse into subfolders: on, off, or toggle without a sign
  -K[+|-]       case-sensitive search
  -LF<i>[n]<o>  line ends, switches end-of-line conversion on: input U Unix,
                M Macintosh, D DOS, A automatic, F fixed length n (1-99999);
                output U Unix, M Macintosh, D DOS, N none
  -P<x>         A ANSI to OEM, O OEM to ANSI, other: no change
  -Qtext        put text in front of every line
  -R<x>         remove: A ANSI colour codes, B binary characters, E blanks at
                line ends, S blanks at line starts, L blank lines, H HTML and
                SGML tags, O bad line ends, K backspaces, T terminal control
                sequences; F applies backspaces, C applies lone carriage returns
  -Stext        search text; switches search and replace on
  -T[+|-]       test mode: write "name.qRv" beside each file, not over it
  -Xfrom[:to]   character sets: the files are in "from" (such as UTF-8,
                UTF-16LE, windows-1252, ISO-8859-15, CP437; auto: UTF-16 found
                by its byte order mark), written in "to" (default: "from"
                again); the other options see UTF-8 in between. -X:to sets the
                target alone, -X- converts none
  -XB<x>        byte order mark: K keep as the file has it, R remove, A add
  -uninstall    as the first argument: after a question, remove the stored
                settings and the uninstall entry
  --help        this text
  --version     the program's version

Examples:
  quorvel-cli --settings -LFAU -T- "notes/*.txt" -G  Unix line ends, in place
                (-LFDU reads DOS line ends: with "Remove bad EOLs", on at
                first, it deletes a lone LF)
  quorvel-cli --settings -F=daily.lst -CU -G         upper-case every listed file
  quorvel-cli --settings "*.txt" -G -CL "*.doc" -G   two jobs, the second in lowercase

Progress goes to standard error; on a terminal, control characters in file
names are shown escaped (\e, \t, \xNN; a backslash as \\), in a log or a pipe
they stay as they are. Questions are asked on the terminal (answer y, n or
c); without a terminal the answer is No. Ctrl-C, SIGTERM and SIGHUP act as
Cancel: the file in work is left as it was, then the program stops. A second one
ends the program at once; the file in work keeps its old content.

Exit status:
  0    every job completed and no file failed
  1    a file failed, a path or a list file was not found, an entry matched
       no file ("No file matches ENTRY"), or a job was cancelled by an answer
  2    a -G found no filters, or entries had no -G after them
  130  interrupted by Ctrl-C (SIGINT); 143 by SIGTERM, 129 by SIGHUP

Settings file: $QUORVEL_REGISTRY, else
  ${XDG_CONFIG_HOME:-$HOME/.config}/quorvel/registry.reg
  (in use now: )" +
         settingsFile + ")\n";
}

}  // namespace quorvel::cli
