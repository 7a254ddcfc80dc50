#include "filters/utf8_case_filters.h"

#include <unicode/stringoptions.h>
#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "filters/utf8_case_runs.h"

namespace quorvel {

namespace {

bool isBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

void appendAscii(std::string& out, std::string_view text, bool upper) {
  const size_t at = out.size();
  out.resize(at + text.size());
  char* o = out.data() + at;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool letter = upper ? (c >= 'a' && c <= 'z') : (c >= 'A' && c <= 'Z');
    o[i] = letter ? static_cast<char>(c ^ 0x20) : c;
  }
}

// The full upper or lower case of one code point, in UTF-8.
void appendFullCase(std::string& out, UChar32 c, bool upper) {
  UChar src[2];
  int32_t n = 0;
  U16_APPEND_UNSAFE(src, n, c);
  UChar dst[8];
  UErrorCode err = U_ZERO_ERROR;
  const int32_t len = upper ? u_strToUpper(dst, 8, src, n, "", &err) : u_strToLower(dst, 8, src, n, "", &err);
  char utf8[32];
  int32_t written = 0;
  if (U_SUCCESS(err)) u_strToUTF8(utf8, sizeof utf8, &written, dst, len, &err);
  if (U_FAILURE(err)) {
    written = 0;
    U8_APPEND_UNSAFE(utf8, written, c);
  }
  out.append(utf8, static_cast<size_t>(written));
}

}  // namespace

Utf8CaseFilter::Utf8CaseFilter(TFilter* next, Utf8CaseMode mode) : TFilter(next), mode_(mode) {
  UErrorCode err = U_ZERO_ERROR;
  const uint32_t options = mode == Utf8CaseMode::Sentence ? U_TITLECASE_SENTENCES : 0;
  map_ = ucasemap_open("", options, &err);
  if (U_FAILURE(err)) throw std::runtime_error(std::string("case mapping: ") + u_errorName(err));
}

Utf8CaseFilter::~Utf8CaseFilter() { ucasemap_close(map_); }

void Utf8CaseFilter::Reset() {
  held_.clear();
  out_.clear();
  scan_ = 0;
  context_ = 0;
  TFilter::Reset();
}

bool Utf8CaseFilter::isCutPoint(std::string_view text, size_t p) const {
  const auto prev = static_cast<uint8_t>(text[p - 1]);
  const auto next = static_cast<uint8_t>(text[p]);
  switch (mode_) {
    // No word boundary, title case or final sigma looks across a blank,
    // whatever character follows it (a mark that ICU joins to the blank
    // leaves the blank's word without a letter); no sentence boundary looks
    // across a line end.
    case Utf8CaseMode::Lower: return isBlank(prev);
    case Utf8CaseMode::Title:
      return isBlank(prev) && (next & 0xC0) != 0x80;
    case Utf8CaseMode::Sentence:
      return (prev == '\n' || prev == '\r') && (next & 0xC0) != 0x80;
    default: return (next & 0xC0) != 0x80;
  }
}

size_t Utf8CaseFilter::forcedCut(std::string_view all, size_t pos, size_t limit, size_t* context) {
  // After the last plain letter in the second half of the stretch: each cut
  // advances by half kMaxHeld at least, so that the search stays linear.
  for (size_t p = limit; p > pos + kMaxHeld / 2; --p) {
    if (const size_t letter = plainLetterBefore(all.data(), p)) {
      *context = letter;
      return p;
    }
  }
  *context = 0;
  size_t p = limit;
  for (int k = 0; k < 3 && p > pos + 1 && (static_cast<uint8_t>(all[p]) & 0xC0) == 0x80; ++k) --p;
  return p;
}

bool Utf8CaseFilter::Process(std::string_view text) {
  // Converted straight from the caller's text when nothing is held back.
  const bool holding = !held_.empty();
  if (holding) held_.append(text);
  const std::string_view all = holding ? std::string_view(held_) : text;
  const size_t n = all.size();
  size_t pos = 0;  // always a cut point, or a letter kept as context: what is before it is converted
  if (mode_ == Utf8CaseMode::Upper || mode_ == Utf8CaseMode::Toggle) {
    pos = n - CutUtf8Tail(all);
    convert(all.substr(0, pos));
  } else {
    while (n > 0) {
      // The last cut point within kMaxHeld bytes of pos; a cut point at p
      // needs the byte at p, so none is known at n.
      const size_t limit = pos + kMaxHeld;
      const size_t top = std::min(limit, n - 1);
      const size_t checked = std::max(pos, scan_);  // no cut point in (pos, checked]
      size_t p = top;
      while (p > checked && !isCutPoint(all, p)) --p;
      if (p == checked) p = pos;
      size_t context = 0;
      if (p == pos) {
        if (n <= limit) {
          scan_ = std::max(checked, top);
          break;
        }
        p = forcedCut(all, pos, limit, &context);
      }
      convert(all.substr(pos, p - pos), context_);
      context_ = context;
      pos = p - context;
    }
  }
  if (holding) {
    held_.erase(0, pos);
  } else {
    held_.assign(text.substr(pos));
  }
  scan_ = scan_ > pos ? scan_ - pos : 0;
  return EmitInPieces(out_);
}

bool Utf8CaseFilter::Drain() {
  convert(held_, context_);
  held_.clear();
  scan_ = 0;
  context_ = 0;
  return EmitInPieces(out_);
}

bool Utf8CaseFilter::Flush() {
  const bool passed = Drain();
  const bool flushed = Next->Flush();
  return passed && flushed;
}

void Utf8CaseFilter::convert(std::string_view text, size_t context) {
  const size_t at = out_.size();
  convert(text);
  // A plain letter converts to as many bytes as it has.
  if (context > 0) out_.erase(at, context);
}

void Utf8CaseFilter::convert(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  switch (mode_) {
    case Utf8CaseMode::Toggle:
      toggle(text);
      return;
    case Utf8CaseMode::Upper:
      // Upper case looks at no context: ICU takes the run of characters
      // that the table lacks, up to the next ASCII byte or mapped character.
      convertRuns(
          text, [](const char* in, size_t size, char* out) { return mapCaseRun(in, size, out, twoByteUpper(), true); },
          [&](size_t stop) {
            size_t j = stop + 1;
            while (j < n && s[j] >= 0x80 && twoByteUpper()[twoByteAt(text.data() + j, n - j)] == 0) ++j;
            return std::pair{stop, j};
          });
      return;
    case Utf8CaseMode::Lower:
      // A final sigma looks across no blank: ICU takes the blank-delimited
      // word around what the table lacks.
      convertRuns(
          text, [](const char* in, size_t size, char* out) { return mapCaseRun(in, size, out, twoByteLower(), false); },
          [&](size_t stop) {
            size_t from = stop;
            while (from > 0 && !isBlank(s[from - 1])) --from;
            size_t to = stop + 1;
            while (to < n && !isBlank(s[to])) ++to;
            return std::pair{from, to};
          });
      return;
    case Utf8CaseMode::Title:
      // ICU takes the text between the cut points around what the runs lack.
      convertRuns(text, titleCaseRun, [&](size_t stop) {
        size_t from = stop;
        while (from > 0 && !isCutPoint(text, from)) --from;
        size_t to = stop + 1;
        while (to < n && !isCutPoint(text, to)) ++to;
        return std::pair{from, to};
      });
      return;
    default:
      out_.append(convertWithIcu(text));
      return;
  }
}

template <class Run, class Stretch>
void Utf8CaseFilter::convertRuns(std::string_view text, Run run, Stretch stretch) {
  // out_ is written past its logical end `w`: a run writes as many bytes
  // as it reads, and out_ is cut to `w` at the end.
  size_t w = out_.size();
  const size_t n = text.size();
  auto room = [&](size_t bytes) {
    if (out_.size() < w + bytes) out_.resize(std::max(w + bytes, 2 * out_.size()));
  };
  room(n);
  size_t i = 0;
  while (i < n) {
    const size_t done = run(text.data() + i, n - i, out_.data() + w);
    if (i + done == n) {
      w += done;
      break;
    }
    // [from, to) around the character at `stop` goes to ICU; from is not
    // before i.
    const auto [from, to] = stretch(i + done);
    w += from - i;
    const std::string_view converted = convertWithIcu(text.substr(from, to - from));
    room(converted.size() + (n - to));
    std::memcpy(out_.data() + w, converted.data(), converted.size());
    w += converted.size();
    i = to;
  }
  out_.resize(w);
}

std::string_view Utf8CaseFilter::convertWithIcu(std::string_view text) {
  if (text.empty()) return text;
  const auto len = static_cast<int32_t>(text.size());
  size_t capacity = text.size() * 3 + 16;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (scratch_.size() < capacity) scratch_.resize(capacity);
    UErrorCode err = U_ZERO_ERROR;
    const auto cap = static_cast<int32_t>(scratch_.size());
    int32_t written = 0;
    switch (mode_) {
      case Utf8CaseMode::Upper: written = ucasemap_utf8ToUpper(map_, scratch_.data(), cap, text.data(), len, &err); break;
      case Utf8CaseMode::Lower: written = ucasemap_utf8ToLower(map_, scratch_.data(), cap, text.data(), len, &err); break;
      default: written = ucasemap_utf8ToTitle(map_, scratch_.data(), cap, text.data(), len, &err); break;
    }
    if (err == U_BUFFER_OVERFLOW_ERROR) {
      capacity = static_cast<size_t>(written) + 1;
      continue;
    }
    if (U_FAILURE(err)) break;
    return std::string_view(scratch_.data(), static_cast<size_t>(written));
  }
  return text;  // ICU failed: the text stays as it is
}

void Utf8CaseFilter::toggle(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto n = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < n) {
    if (s[i] < 0x80) {
      const char c = static_cast<char>(s[i]);
      const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      out_.push_back(letter ? static_cast<char>(c ^ 0x20) : c);
      ++i;
      continue;
    }
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, n, c);
    if (c < 0) {
      out_.append(text.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
    } else if (u_isULowercase(c)) {
      appendFullCase(out_, c, true);
    } else if (u_isUUppercase(c) || u_istitle(c)) {
      appendFullCase(out_, c, false);
    } else {
      out_.append(text.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
    }
  }
}

namespace {

// Whether `filter`, alone, maps every ASCII byte as the UTF-8 filter does:
// letters to the other case (upper, lower or either), every other byte kept.
bool mapsAsciiAsUsual(TFilter& filter, Utf8CaseMode mode) {
  std::string ascii;
  for (int b = 0; b < 0x80; ++b) ascii.push_back(static_cast<char>(b));
  std::string expected;
  if (mode == Utf8CaseMode::Toggle) {
    for (char c : ascii) expected.push_back(((c | 0x20) >= 'a' && (c | 0x20) <= 'z') ? static_cast<char>(c ^ 0x20) : c);
  } else {
    appendAscii(expected, ascii, mode == Utf8CaseMode::Upper);
  }
  MemoryOutput out;
  TFileOutput sink(&out);
  filter.Next = &sink;
  filter.Reset();
  sink.Stream = &out;
  const bool ok = filter.Process(ascii) && filter.Flush();
  filter.Next = nullptr;
  return ok && out.data() == expected;
}

}  // namespace

EncodingCaseSwitch::EncodingCaseSwitch(TFilter* next, Utf8CaseMode mode, std::unique_ptr<TFilter> eight_bit)
    : EncodingSwitch(next, std::make_unique<Utf8CaseFilter>(nullptr, mode), std::move(eight_bit),
                     (mode == Utf8CaseMode::Upper || mode == Utf8CaseMode::Lower || mode == Utf8CaseMode::Toggle) &&
                         mapsAsciiAsUsual(*eight_bit, mode)) {}

bool EncodingCaseSwitch::finishAsciiStart(TFilter& utf8, TFilter& /*eightBit*/) {
  // What the UTF-8 filter still holds of the ASCII start maps the same.
  return static_cast<Utf8CaseFilter&>(utf8).Drain();
}

}  // namespace quorvel
