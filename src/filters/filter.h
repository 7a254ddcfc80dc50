// The filter chain: every conversion is a TFilter, and a file is converted by
// pushing its bytes through a singly linked chain of them into a TFileOutput.
#ifndef QUORVEL_FILTERS_FILTER_H_
#define QUORVEL_FILTERS_FILTER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel {

/// Where a sink writes. Write returns how many bytes were taken.
class OutputStream {
 public:
  virtual ~OutputStream() = default;
  virtual size_t Write(const char* data, size_t size) = 0;
  /// Room for at least `size` bytes, where the caller may write what its
  /// next Commit hands over instead of a Write that would copy it; null when
  /// the stream lends none. Nothing else is written before that Commit.
  virtual char* Lend(size_t /*size*/) { return nullptr; }
  /// Takes the first `size` bytes of the room lent, as Write takes bytes.
  virtual size_t Commit(size_t /*size*/) { return 0; }
};

/// An output stream that grows in memory; for tests and small outputs.
class MemoryOutput : public OutputStream {
 public:
  size_t Write(const char* data, size_t size) override;
  const std::string& data() const { return data_; }
  void clear() { data_.clear(); }

 private:
  std::string data_;
};

/// Base of every filter. Process hands one piece of text downstream per call
/// (empty when the filter holds everything back) and returns what the
/// downstream returned; Reset starts a file; Flush ends one and releases what
/// is still held. The result never depends on how the input is cut.
///
/// Memory stays bounded whatever the input: a filter whose output would grow
/// past its input by more than pieceLimit() (text it held back, a prefix,
/// expanded tabs, replacements) hands it on in several pieces instead, each
/// call stopping at the first refusal.
class TFilter {
 public:
  explicit TFilter(TFilter* next) : Next(next) {}
  virtual ~TFilter() = default;
  TFilter(const TFilter&) = delete;
  TFilter& operator=(const TFilter&) = delete;

  virtual bool Process(std::string_view text);
  virtual void Reset();
  virtual bool Flush();

  /// Downstream filter; null at the end of a chain until a sink is attached.
  TFilter* Next;

  /// The usual bound of what goes downstream in one call.
  static constexpr size_t kPieceLimit = size_t{1} << 20;
  size_t pieceLimit() const { return pieceLimit_; }
  /// A smaller bound (at least 1), so that tests reach the paths of long
  /// input with short ones.
  void setPieceLimit(size_t bytes) { pieceLimit_ = bytes < 1 ? 1 : bytes; }

  /// The memory this filter holds between calls: its output buffer and what
  /// it keeps back. For tests and diagnostics.
  virtual size_t heldBytes() const { return out_.capacity(); }

  /// Room from the stream after the last filter (OutputStream::Lend), for
  /// the filter before it; null for any other filter.
  virtual char* LendOutput(size_t /*size*/) { return nullptr; }
  /// Process of the first `size` bytes written to the room lent.
  virtual bool ProcessLent(size_t /*size*/) { return false; }

  /// Why Process or Flush returned false when the text itself is at fault
  /// (such as invalid input); empty when the output refused it, and after
  /// Reset.
  virtual std::string failure() const { return {}; }

 protected:
  /// A buffer of at least `size` bytes owned by this filter and reused from
  /// call to call, so that steady-state processing allocates nothing.
  char* OutputBuffer(size_t size) {
    lent_ = false;
    if (out_.size() < size) out_.resize(size);
    return out_.data();
  }
  /// OutputBuffer, or where this is the last filter and its stream lends
  /// room, that room: the output is written once, where it goes. For a
  /// Process that fills it and hands it on with EmitBuffer, calling nothing
  /// downstream in between.
  char* OutputBufferInPlace(size_t size) {
    if (char* lent = Next != nullptr ? Next->LendOutput(size) : nullptr) {
      lent_ = true;
      return lent;
    }
    return OutputBuffer(size);
  }
  /// Hands the first `size` bytes of the output buffer downstream.
  bool EmitBuffer(size_t size) {
    if (lent_) {
      lent_ = false;
      return Next->ProcessLent(size);
    }
    return Next->Process(std::string_view(out_.data(), size));
  }
  /// Flush for a filter that holds text back: hands `held` downstream, then
  /// ends the file downstream; false when either fails.
  bool FlushHeld(std::string_view held);
  /// Hands `text` downstream in pieces of at most pieceLimit() (an empty
  /// text as one empty call), then empties it; false once a piece fails.
  bool EmitInPieces(std::string& text);

 private:
  std::string out_;
  bool lent_ = false;  // the output buffer is the stream's room
  size_t pieceLimit_ = kPieceLimit;
};

/// Base of the filters that carry a small per-file position (inside a word,
/// at the start of a line, a column) from one Process call to the next in
/// State. Reset sets State back to 0 before it reaches the rest of the chain.
class StatefulFilter : public TFilter {
 public:
  explicit StatefulFilter(TFilter* next) : TFilter(next) {}
  void Reset() override;

  int32_t State = 0;
};

/// Why the chain at `head` refused its text: the first failure() along it,
/// or empty when none of its filters blames the text (the output refused it).
std::string chainFailure(const TFilter* head);

/// The terminal filter: appends everything to `Stream`, which it does not own.
class TFileOutput : public TFilter {
 public:
  explicit TFileOutput(OutputStream* stream) : TFilter(nullptr), Stream(stream) {}
  bool Process(std::string_view text) override;
  char* LendOutput(size_t size) override { return Stream != nullptr ? Stream->Lend(size) : nullptr; }
  bool ProcessLent(size_t size) override { return Stream != nullptr && Stream->Commit(size) == size; }
  void Reset() override;  // forgets the stream; does not propagate
  bool Flush() override;  // nothing to release

  OutputStream* Stream;
};

/// `count` copies of `ch`.
std::string RepeatChar(uint8_t count, char ch);

/// Owns the filters of one chain. Filters are added back to front, as the
/// chain assembly builds them: each new filter gets the previous head as its
/// Next and becomes the head.
class FilterChain {
 public:
  FilterChain() = default;
  FilterChain(FilterChain&&) = default;
  FilterChain& operator=(FilterChain&&) = default;

  template <class T, class... Args>
  T* Add(Args&&... args) {
    auto filter = std::make_unique<T>(head(), std::forward<Args>(args)...);
    T* raw = filter.get();
    filters_.push_back(std::move(filter));
    return raw;
  }

  TFilter* head() const { return filters_.empty() ? nullptr : filters_.back().get(); }
  bool empty() const { return filters_.empty(); }
  size_t size() const { return filters_.size(); }
  /// The filter created `i`-th: 0 is the tail, size() - 1 the head.
  TFilter* at(size_t i) const { return filters_[i].get(); }

  /// Puts `filter` in place of the `count` filters created from `first` on
  /// (at least one), which it stands for: it leads to where they led, and the
  /// filter created after them leads to it. For passes over a built chain.
  void replace(size_t first, size_t count, std::unique_ptr<TFilter> filter);

 private:
  std::vector<std::unique_ptr<TFilter>> filters_;  // creation order: [0] is the tail
};

/// The last filter reached from `head` along Next.
TFilter* ChainTail(TFilter* head);

/// Attaches a sink on `out` to the tail of the chain for one file and
/// detaches it again when destroyed, also when the conversion fails.
class AttachedSink {
 public:
  AttachedSink(TFilter* head, OutputStream* out);
  ~AttachedSink();
  AttachedSink(const AttachedSink&) = delete;
  AttachedSink& operator=(const AttachedSink&) = delete;

 private:
  TFilter* tail_;
  TFileOutput sink_;
};

}  // namespace quorvel

#endif  // QUORVEL_FILTERS_FILTER_H_
