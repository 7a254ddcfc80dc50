// A chain of filters across cores: the chain is cut into a few groups of
// consecutive stages, each group runs on a thread of its own (the first on
// the caller's), and blocks of 64 KiB pass from group to group through
// bounded queues, in order. The output is the chain's, byte for byte: a filter
// never depends on how its input is cut, and every stage still sees the whole
// text in order. Memory stays flat: each queue owns a fixed number of blocks.
#ifndef QUORVEL_FILTERS_STAGE_PIPELINE_H_
#define QUORVEL_FILTERS_STAGE_PIPELINE_H_

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "filters/filter.h"

namespace quorvel {

/// Where to cut stages of these costs (in the order the text meets them) into
/// at most `groups` runs of consecutive stages so that the dearest run costs
/// least: the position of each run's first stage, 0 first.
std::vector<size_t> balancedCuts(const std::vector<double>& costs, size_t groups);

/// One file through a chain cut into groups, the groups after the first each
/// on a thread of its own. `entry` leads along Next to the sink (the filter
/// whose Next is null); `firsts` are the positions along Next (0 is `entry`)
/// where the groups start: ascending, 0 first, each before the sink. The
/// chain is joined again when the file ends (Flush, a refusal, Abandon or
/// the destructor); until then nothing but the pipeline may call it.
///
/// Process and Flush answer as the chain does, with one difference: a
/// refusal further down may reach the caller a few blocks later, at the
/// latest at Flush. Once it does, everything before it has passed every
/// stage, and a stage that ran ahead and refused later text has been reset,
/// so that chainFailure(entry) reads as it would on the plain chain. An
/// exception of a stage is thrown again on the caller's thread. No thread
/// outlives Flush, a refusal, Abandon or the destructor.
class StagePipeline {
 public:
  static constexpr size_t kBlockSize = 64 * 1024;
  /// The blocks each queue owns: the most that are in flight between two
  /// groups.
  static constexpr size_t kBlocksPerQueue = 4;

  /// `blockBytes` other than kBlockSize is for tests: short texts then
  /// cross many blocks.
  StagePipeline(TFilter* entry, const std::vector<size_t>& firsts, size_t blockBytes = kBlockSize);
  ~StagePipeline();  // abandons the file if it has not ended
  StagePipeline(const StagePipeline&) = delete;
  StagePipeline& operator=(const StagePipeline&) = delete;

  /// False once the chain has refused this text or text before it.
  bool Process(std::string_view text);
  /// Ends the file through every group; false when the chain refused.
  bool Flush();
  /// Drops what is in flight without ending the file (a stop).
  void Abandon();

  /// Whether the chain refused text before Flush: where the plain chain's
  /// Process would have returned false.
  bool refusedBeforeEnd() const { return refusedBeforeEnd_; }
  size_t groupCount() const { return groups_.size(); }
  /// The blocks the queues own (the pipeline's own memory).
  size_t heldBytes() const;
  /// The most blocks that were filled or queued at once, over every queue.
  size_t peakBlocksInFlight() const;

 private:
  struct Group;
  void worker(size_t g);
  bool syncAll();
  bool anyWorkerFailed() const;
  bool settleRefusal();
  void stop(bool drop);
  size_t mostDownstreamFailure() const;

  TFilter* entry_;
  std::vector<std::unique_ptr<Group>> groups_;
  bool ended_ = false;
  bool refused_ = false;
  bool refusedBeforeEnd_ = false;
};

/// Options of a ChainFeed.
struct FeedOptions {
  /// The bytes fed on the caller's thread before the threads start: files
  /// shorter than this never pay for them.
  size_t syncBytes = 4 * StagePipeline::kBlockSize;
  /// The most threads one file uses, the caller's included.
  size_t maxThreads = 8;
  /// The cores the caller may use; with one, no thread is started.
  size_t cores = 1;
  /// The threads start only for a chain that takes at least this long (in
  /// seconds, as measured) for 64 KiB: handing a block from thread to
  /// thread costs more than a chain that runs at memory speed spends on it.
  double minBlockCost = 40e-6;
};

/// One file fed to a chain block by block: on the caller's thread while it is
/// short, then, for a chain of two stages or more on a machine with cores to
/// spare, across a StagePipeline whose cuts balance the stages' costs as
/// measured on the file's first blocks. Answers as StagePipeline does.
class ChainFeed {
 public:
  /// `entry` leads to the sink, as for StagePipeline; it has been Reset.
  explicit ChainFeed(TFilter* entry, FeedOptions options = {});
  ~ChainFeed();
  ChainFeed(const ChainFeed&) = delete;
  ChainFeed& operator=(const ChainFeed&) = delete;

  /// The most bytes the threads of a feed of the chain at `head` (its sink
  /// attached or not yet) hold between its stages, beyond what the chain on
  /// one thread holds back: 0 where it never starts them.
  static size_t maxAheadBytes(const TFilter* head, const FeedOptions& options);

  bool Process(std::string_view block);
  bool Flush();
  /// Drops the file in work: the threads end without ending it.
  void Abandon();

  /// Whether the chain refused text before Flush (see StagePipeline).
  bool refusedBeforeEnd() const { return pipeline_ ? pipeline_->refusedBeforeEnd() : refusedBeforeEnd_; }
  /// Whether the file runs across threads.
  bool pipelined() const { return pipeline_ != nullptr; }
  const StagePipeline* pipeline() const { return pipeline_.get(); }

 private:
  class Probe;
  void startProbes();
  void removeProbes();
  void startPipeline();
  static size_t threadsFor(size_t stages, const FeedOptions& options);

  TFilter* entry_;
  FeedOptions options_;
  size_t stages_ = 0;
  size_t fed_ = 0;
  size_t calls_ = 0;
  bool refusedBeforeEnd_ = false;
  std::vector<std::unique_ptr<Probe>> probes_;   // while the costs are measured
  std::vector<std::vector<double>> samples_;     // per stage, one cost per call
  std::vector<double> perBlock_;                  // the whole chain, per 64 KiB, one per call
  std::unique_ptr<StagePipeline> pipeline_;
};

}  // namespace quorvel

#endif  // QUORVEL_FILTERS_STAGE_PIPELINE_H_
