#include "filters/stage_pipeline.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

namespace quorvel {

std::vector<size_t> balancedCuts(const std::vector<double>& costs, size_t groups) {
  const size_t n = costs.size();
  if (n == 0) return {0};
  groups = std::clamp<size_t>(groups, 1, n);
  // A stage measured at nothing still costs a little, so that ties go to
  // even runs rather than to empty-looking ones.
  double total = 0;
  for (double c : costs) total += std::max(c, 0.0);
  const double floor = total > 0 ? total / static_cast<double>(n) / 100 : 1;
  std::vector<double> prefix(n + 1, 0);
  for (size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + std::max(costs[i], floor);
  // best[k][i]: the dearest run when the first i stages form k runs, at its
  // least; from[k][i]: where the last of those runs starts.
  constexpr double kNone = std::numeric_limits<double>::infinity();
  std::vector<std::vector<double>> best(groups + 1, std::vector<double>(n + 1, kNone));
  std::vector<std::vector<size_t>> from(groups + 1, std::vector<size_t>(n + 1, 0));
  best[0][0] = 0;
  for (size_t k = 1; k <= groups; ++k) {
    for (size_t i = k; i <= n; ++i) {
      for (size_t p = k - 1; p < i; ++p) {
        const double dearest = std::max(best[k - 1][p], prefix[i] - prefix[p]);
        if (dearest < best[k][i]) {
          best[k][i] = dearest;
          from[k][i] = p;
        }
      }
    }
  }
  std::vector<size_t> firsts(groups);
  for (size_t k = groups, i = n; k > 0; --k) {
    firsts[k - 1] = from[k][i];
    i = from[k][i];
  }
  return firsts;
}

// --- The queue between two groups ------------------------------------------

namespace {

/// A fixed pool of blocks and the queue of what the upstream group handed
/// on: filled blocks, and the two marks that the downstream group answers
/// (Sync: everything before has passed every group; Flush: end the file).
class Handoff {
 public:
  enum class Kind { Data, Sync, Flush };
  struct Item {
    Kind kind = Kind::Data;
    size_t block = 0;
    size_t size = 0;
  };

  explicit Handoff(size_t blockBytes) : blockBytes_(blockBytes), blocks_(StagePipeline::kBlocksPerQueue) {
    for (size_t i = 0; i < blocks_.size(); ++i) {
      blocks_[i].resize(blockBytes);
      free_.push_back(i);
    }
  }

  char* data(size_t block) { return blocks_[block].data(); }
  size_t blockBytes() const { return blockBytes_; }
  size_t heldBytes() const { return blocks_.size() * blockBytes_; }
  size_t peakInFlight() const {
    std::lock_guard lock(mu_);
    return peak_;
  }

  // The upstream side.
  /// A free block to fill; false once the pipeline is abandoned.
  bool acquire(size_t* block) {
    std::unique_lock lock(mu_);
    changed_.wait(lock, [&] { return !free_.empty() || cancelled_; });
    if (cancelled_) return false;
    *block = free_.back();
    free_.pop_back();
    peak_ = std::max(peak_, blocks_.size() - free_.size());
    return true;
  }
  void send(size_t block, size_t size) { put(Item{Kind::Data, block, size}); }
  void giveBack(size_t block) {
    std::lock_guard lock(mu_);
    free_.push_back(block);
    changed_.notify_all();
  }
  /// Queues a mark and waits for the downstream group's answer.
  bool mark(Kind kind) {
    std::unique_lock lock(mu_);
    const uint64_t ticket = ++marks_;
    queue_.push_back(Item{kind, 0, 0});
    changed_.notify_all();
    changed_.wait(lock, [&] { return answered_ >= ticket || cancelled_; });
    return answered_ >= ticket && answer_;
  }
  /// Whether the downstream group has refused text.
  bool refused() const { return refused_.load(std::memory_order_acquire); }

  // The downstream side.
  /// The next item; false once told to quit and nothing is left.
  bool take(Item* item) {
    std::unique_lock lock(mu_);
    changed_.wait(lock, [&] { return !queue_.empty() || quit_; });
    if (queue_.empty()) return false;
    *item = queue_.front();
    queue_.pop_front();
    return true;
  }
  void answer(bool ok) {
    std::lock_guard lock(mu_);
    answer_ = ok;
    ++answered_;
    changed_.notify_all();
  }
  void refuse() { refused_.store(true, std::memory_order_release); }
  bool cancelled() const {
    std::lock_guard lock(mu_);
    return cancelled_;
  }

  // The pipeline's.
  void cancel() {
    std::lock_guard lock(mu_);
    cancelled_ = true;
    changed_.notify_all();
  }
  void quit() {
    std::lock_guard lock(mu_);
    quit_ = true;
    changed_.notify_all();
  }

 private:
  void put(Item item) {
    std::lock_guard lock(mu_);
    queue_.push_back(item);
    changed_.notify_all();
  }

  const size_t blockBytes_;
  mutable std::mutex mu_;
  std::condition_variable changed_;
  std::vector<std::vector<char>> blocks_;
  std::vector<size_t> free_;
  std::deque<Item> queue_;
  size_t peak_ = 0;
  uint64_t marks_ = 0;
  uint64_t answered_ = 0;
  bool answer_ = false;
  bool cancelled_ = false;
  bool quit_ = false;
  std::atomic<bool> refused_{false};
};

/// The end of a group: gathers what its last stage hands on into blocks and
/// queues them for the next group. Refuses once that group has refused.
class CutWriter : public TFilter {
 public:
  explicit CutWriter(Handoff* to) : TFilter(nullptr), to_(to) {}

  bool Process(std::string_view text) override {
    if (to_->refused()) return false;
    while (!text.empty()) {
      if (!holding_) {
        if (!to_->acquire(&block_)) return false;
        holding_ = true;
        filled_ = 0;
      }
      const size_t n = std::min(text.size(), to_->blockBytes() - filled_);
      std::memcpy(to_->data(block_) + filled_, text.data(), n);
      filled_ += n;
      text.remove_prefix(n);
      if (filled_ == to_->blockBytes()) sendHeld();
    }
    return !to_->refused();
  }
  bool Flush() override {
    sendHeld();
    return to_->mark(Handoff::Kind::Flush);
  }
  void Reset() override {}  // the next group is reset by the chain's own Reset, joined
  size_t heldBytes() const override { return to_->heldBytes(); }

  /// Sends what is gathered and waits until it has passed every group.
  bool sync() {
    sendHeld();
    return to_->mark(Handoff::Kind::Sync);
  }

 private:
  void sendHeld() {
    if (!holding_) return;
    holding_ = false;
    if (filled_ > 0) {
      to_->send(block_, filled_);
    } else {
      to_->giveBack(block_);
    }
  }

  Handoff* to_;
  bool holding_ = false;
  size_t block_ = 0;
  size_t filled_ = 0;
};

}  // namespace

// --- The pipeline ------------------------------------------------------------

struct StagePipeline::Group {
  TFilter* head = nullptr;       // its first stage
  TFilter* last = nullptr;       // its last stage, whose Next is cut (null in the last group)
  TFilter* joinedNext = nullptr;  // where `last` led before the cut
  std::unique_ptr<Handoff> in;   // from the group before; null in the first
  std::unique_ptr<CutWriter> out;  // to the group after; null in the last
  std::thread thread;
  std::atomic<bool> failed{false};
  std::exception_ptr thrown;  // set by its thread before it answers a mark or ends
};

StagePipeline::StagePipeline(TFilter* entry, const std::vector<size_t>& firsts, size_t blockBytes)
    : entry_(entry) {
  std::vector<TFilter*> chain;
  for (TFilter* f = entry; f != nullptr; f = f->Next) chain.push_back(f);
  const size_t stages = chain.empty() ? 0 : chain.size() - 1;  // the sink is no stage
  std::vector<size_t> starts;
  for (size_t first : firsts) {
    if (first < stages && (starts.empty() ? first == 0 : first > starts.back())) starts.push_back(first);
  }
  if (starts.empty()) starts.push_back(0);
  for (size_t g = 0; g < starts.size(); ++g) {
    auto group = std::make_unique<Group>();
    group->head = chain[starts[g]];
    if (g > 0) group->in = std::make_unique<Handoff>(std::max<size_t>(blockBytes, 1));
    groups_.push_back(std::move(group));
  }
  for (size_t g = 0; g + 1 < groups_.size(); ++g) {
    Group& group = *groups_[g];
    group.last = chain[starts[g + 1] - 1];
    group.joinedNext = group.last->Next;
    group.out = std::make_unique<CutWriter>(groups_[g + 1]->in.get());
    group.last->Next = group.out.get();
  }
  try {
    for (size_t g = 1; g < groups_.size(); ++g) groups_[g]->thread = std::thread([this, g] { worker(g); });
  } catch (...) {
    stop(/*drop=*/true);
    throw;
  }
}

StagePipeline::~StagePipeline() {
  if (!ended_) stop(/*drop=*/true);
}

void StagePipeline::worker(size_t g) {
  Group& group = *groups_[g];
  Handoff& in = *group.in;
  auto failWith = [&](std::exception_ptr thrown) {
    if (thrown) group.thrown = thrown;
    group.failed.store(true, std::memory_order_release);
    in.refuse();
  };
  Handoff::Item item;
  while (in.take(&item)) {
    switch (item.kind) {
      case Handoff::Kind::Data: {
        if (!group.failed.load(std::memory_order_relaxed) && !in.cancelled()) {
          bool ok = false;
          std::exception_ptr thrown;
          try {
            ok = group.head->Process(std::string_view(in.data(item.block), item.size));
          } catch (...) {
            thrown = std::current_exception();
          }
          if (!ok) failWith(thrown);
        }
        in.giveBack(item.block);
        break;
      }
      case Handoff::Kind::Sync:
        in.answer(group.out == nullptr || group.out->sync());
        break;
      case Handoff::Kind::Flush: {
        bool ok = false;
        if (!group.failed.load(std::memory_order_relaxed)) {
          std::exception_ptr thrown;
          try {
            ok = group.head->Flush();
          } catch (...) {
            thrown = std::current_exception();
          }
          if (!ok) failWith(thrown);
        }
        in.answer(ok);
        break;
      }
    }
  }
}

bool StagePipeline::anyWorkerFailed() const {
  for (size_t g = 1; g < groups_.size(); ++g) {
    if (groups_[g]->failed.load(std::memory_order_acquire)) return true;
  }
  return false;
}

bool StagePipeline::syncAll() { return groups_.size() < 2 || groups_[0]->out->sync(); }

size_t StagePipeline::mostDownstreamFailure() const {
  for (size_t g = groups_.size(); g > 0; --g) {
    if (groups_[g - 1]->failed.load(std::memory_order_acquire)) return g - 1;
  }
  return 0;
}

bool StagePipeline::Process(std::string_view text) {
  if (refused_ || ended_) return false;
  const bool ok = entry_->Process(text);
  if (!ok) groups_[0]->failed.store(true, std::memory_order_release);
  if (ok && !anyWorkerFailed()) return true;
  settleRefusal();
  return false;
}

bool StagePipeline::settleRefusal() {
  refused_ = true;
  refusedBeforeEnd_ = true;
  // Let everything in flight pass, so that the refusal that stands is the
  // earliest in the text: a group refuses only text that the groups before it
  // had handed on, so the last group that refused refused first. A group
  // before it ran ahead on later text; if it refused that too, it is reset,
  // so that it does not take the blame.
  syncAll();
  const size_t first = mostDownstreamFailure();
  for (size_t g = 0; g < first; ++g) {
    if (!chainFailure(groups_[g]->head).empty()) groups_[g]->head->Reset();
  }
  std::exception_ptr thrown = groups_[first]->thrown;
  stop(/*drop=*/false);
  if (thrown) std::rethrow_exception(thrown);
  return false;
}

bool StagePipeline::Flush() {
  if (refused_ || ended_) return false;
  // Everything before the end passes first: a refusal there is one of the
  // text, not of its end.
  if (anyWorkerFailed() || !syncAll() || anyWorkerFailed()) return settleRefusal();
  const bool ok = entry_->Flush();
  std::exception_ptr thrown;
  for (const auto& group : groups_) {
    if (group->thrown && !thrown) thrown = group->thrown;
  }
  stop(/*drop=*/false);
  if (thrown) std::rethrow_exception(thrown);
  return ok;
}

void StagePipeline::Abandon() {
  if (!ended_) stop(/*drop=*/true);
}

void StagePipeline::stop(bool drop) {
  ended_ = true;
  for (size_t g = 1; g < groups_.size(); ++g) {
    if (drop) groups_[g]->in->cancel();
  }
  for (size_t g = 1; g < groups_.size(); ++g) groups_[g]->in->quit();
  for (size_t g = 1; g < groups_.size(); ++g) {
    if (groups_[g]->thread.joinable()) groups_[g]->thread.join();
  }
  for (const auto& group : groups_) {
    if (group->last != nullptr) group->last->Next = group->joinedNext;
  }
}

size_t StagePipeline::heldBytes() const {
  size_t held = 0;
  for (const auto& group : groups_) held += group->in ? group->in->heldBytes() : 0;
  return held;
}

size_t StagePipeline::peakBlocksInFlight() const {
  size_t peak = 0;
  for (const auto& group : groups_) peak = std::max(peak, group->in ? group->in->peakInFlight() : 0);
  return peak;
}

// --- Feeding a file ----------------------------------------------------------

/// Stands in front of one stage (or the sink) while the costs are measured:
/// the time spent in its Next, and so in the rest of the chain.
class ChainFeed::Probe : public TFilter {
 public:
  explicit Probe(TFilter* next) : TFilter(next) {}
  bool Process(std::string_view text) override {
    const auto start = std::chrono::steady_clock::now();
    const bool ok = Next->Process(text);
    spent += std::chrono::steady_clock::now() - start;
    return ok;
  }
  std::chrono::steady_clock::duration spent{};
};

size_t ChainFeed::threadsFor(size_t stages, const FeedOptions& options) {
  const size_t threads = std::min({options.maxThreads, options.cores, stages});
  return threads < 2 ? 1 : threads;
}

size_t ChainFeed::maxAheadBytes(const TFilter* head, const FeedOptions& options) {
  size_t stages = 0;
  for (const TFilter* f = head; f != nullptr; f = f->Next) {
    if (f->Next != nullptr || dynamic_cast<const TFileOutput*>(f) == nullptr) ++stages;
  }
  return (threadsFor(stages, options) - 1) * StagePipeline::kBlocksPerQueue * StagePipeline::kBlockSize;
}

ChainFeed::ChainFeed(TFilter* entry, FeedOptions options) : entry_(entry), options_(options) {
  for (TFilter* f = entry; f != nullptr && f->Next != nullptr; f = f->Next) ++stages_;
  if (threadsFor(stages_, options_) < 2) stages_ = std::min<size_t>(stages_, 1);
}

ChainFeed::~ChainFeed() {
  pipeline_.reset();
  removeProbes();
}

bool ChainFeed::Process(std::string_view block) {
  if (!pipeline_ && stages_ >= 2 && fed_ >= options_.syncBytes) startPipeline();
  if (pipeline_) return pipeline_->Process(block);
  // The costs are measured from the second block on: a file of one block
  // pays nothing.
  if (stages_ >= 2 && calls_ == 1 && probes_.empty()) startProbes();
  for (auto& probe : probes_) probe->spent = {};
  const bool ok = (probes_.empty() ? entry_ : probes_.front().get())->Process(block);
  if (!probes_.empty()) {
    if (!block.empty()) {
      // The filters' own cost: a slow sink (a write of each block) is no
      // reason to hand blocks between threads, which only moves the bytes
      // it writes away from the core that made them.
      const double filters = std::chrono::duration<double>(probes_.front()->spent - probes_.back()->spent).count();
      perBlock_.push_back(filters * static_cast<double>(StagePipeline::kBlockSize) / static_cast<double>(block.size()));
    }
    for (size_t i = 0; i < stages_; ++i) {
      // The last stage carries the sink's cost: the sink runs in its group.
      const auto after = i + 1 < stages_ ? probes_[i + 1]->spent : decltype(probes_[i]->spent){};
      samples_[i].push_back(std::chrono::duration<double>(probes_[i]->spent - after).count());
    }
  }
  fed_ += block.size();
  ++calls_;
  if (!ok) refusedBeforeEnd_ = true;
  return ok;
}

bool ChainFeed::Flush() {
  if (pipeline_) return pipeline_->Flush();
  removeProbes();
  return entry_->Flush();
}

void ChainFeed::Abandon() {
  if (pipeline_) pipeline_->Abandon();
  removeProbes();
}

void ChainFeed::startProbes() {
  std::vector<TFilter*> chain;
  for (TFilter* f = entry_; f != nullptr; f = f->Next) chain.push_back(f);
  samples_.assign(stages_, {});
  // One in front of each stage, and one in front of what follows the last
  // (the sink).
  for (size_t i = 0; i <= stages_; ++i) probes_.push_back(std::make_unique<Probe>(chain[i]));
  for (size_t i = 1; i <= stages_; ++i) chain[i - 1]->Next = probes_[i].get();
}

void ChainFeed::removeProbes() {
  if (probes_.empty()) return;
  for (size_t i = 1; i < probes_.size(); ++i) {
    TFilter* before = probes_[i - 1]->Next;  // stage i - 1
    before->Next = probes_[i]->Next;
  }
  probes_.clear();
}

void ChainFeed::startPipeline() {
  removeProbes();
  if (!perBlock_.empty()) {
    std::nth_element(perBlock_.begin(), perBlock_.begin() + static_cast<std::ptrdiff_t>(perBlock_.size() / 2),
                     perBlock_.end());
    if (perBlock_[perBlock_.size() / 2] < options_.minBlockCost) {
      stages_ = 1;  // cheap: the file goes on here
      return;
    }
  }
  std::vector<double> costs(stages_, 1.0);  // by count when nothing was measured
  for (size_t i = 0; i < stages_ && !samples_.empty(); ++i) {
    std::vector<double>& s = samples_[i];
    if (s.empty()) continue;
    std::nth_element(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(s.size() / 2), s.end());
    costs[i] = s[s.size() / 2];
  }
  try {
    pipeline_ = std::make_unique<StagePipeline>(entry_, balancedCuts(costs, threadsFor(stages_, options_)));
  } catch (const std::system_error&) {
    stages_ = 1;  // no thread to be had: the file goes on here
  }
}

}  // namespace quorvel
