#include "filters/charset_conversion.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "filters/byte_finder.h"  // QUORVEL_X86_SCANS and the intrinsics
#include "filters/byte_packer.h"
#include "filters/text_encoding.h"

namespace quorvel {

namespace {

constexpr size_t kUnits = 8192;

UConverter* openConverter(const std::string& name) {
  UErrorCode err = U_ZERO_ERROR;
  UConverter* c = ucnv_open(windowsCodePageName(name).c_str(), &err);
  if (U_FAILURE(err) || c == nullptr) throw std::invalid_argument("unknown character set: " + name);
  return c;
}

bool isUnicode(UConverter* c) {
  UErrorCode err = U_ZERO_ERROR;
  switch (ucnv_getType(c)) {
    case UCNV_UTF8: case UCNV_UTF16_BigEndian: case UCNV_UTF16_LittleEndian: case UCNV_UTF16:
    case UCNV_UTF32_BigEndian: case UCNV_UTF32_LittleEndian: case UCNV_UTF32:
      return true;
    default:
      (void)err;
      return false;
  }
}

// Stores the UTF-8 bytes of a byteUtf8_ entry at `out` (four bytes are
// written) and returns the end of them.
char* putUtf8(char* out, uint32_t entry) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &entry, 4);
  } else {
    for (int k = 0; k < 3; ++k) out[k] = static_cast<char>(entry >> (8 * k));
  }
  return out + (entry >> 24);
}

#if defined(QUORVEL_X86_SCANS)
// Bits 0 to 7 spread to the even bits 0 to 14.
constexpr std::array<uint16_t, 256> makeSpread() {
  std::array<uint16_t, 256> spread{};
  for (unsigned m = 0; m < 256; ++m) {
    for (unsigned b = 0; b < 8; ++b) spread[m] |= static_cast<uint16_t>((m >> b & 1) << (2 * b));
  }
  return spread;
}
constexpr std::array<uint16_t, 256> kSpread = makeSpread();

// The 16 bytes at `in` as UTF-8 when each stands for the code point of its
// own value (ASCII, and Latin-1 from `latinFrom` on): each byte becomes a
// lead and a trail byte, and the trail bytes of ASCII are packed away.
// Returns the end of what it wrote (32 bytes are stored), or null, with
// nothing written, when a byte from 80 (hex) on lies below `latinFrom`.
__attribute__((target("avx2"))) char* latinBlockToUtf8(const char* in, char* out, __m128i latinFrom) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  // Signed: the bytes from 80 (hex) on are negative, ASCII never counts.
  if (_mm_movemask_epi8(_mm_cmpgt_epi8(latinFrom, x)) != 0) return nullptr;
  const auto high = static_cast<unsigned>(_mm_movemask_epi8(x));
  const __m256i bytes = _mm256_cvtepu8_epi16(x);
  const __m256i lead = _mm256_or_si256(_mm256_srli_epi16(bytes, 6), _mm256_set1_epi16(0xC0));
  const __m256i trail = _mm256_or_si256(_mm256_and_si256(bytes, _mm256_set1_epi16(0x3F)), _mm256_set1_epi16(0x80));
  const __m256i pairs = _mm256_or_si256(lead, _mm256_slli_epi16(trail, 8));
  const __m256i isHigh = _mm256_cmpgt_epi16(bytes, _mm256_set1_epi16(0x7F));
  const __m256i words = _mm256_blendv_epi8(bytes, pairs, isHigh);
  const uint32_t keep = 0x55555555u | static_cast<uint32_t>(kSpread[high & 0xFF] | kSpread[high >> 8] << 16) << 1;
  return putKept(words, keep, out);
}
#endif

std::string codePointName(UChar32 c) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
  return name;
}

bool isWideMark(const std::string& mark) { return mark.starts_with("UTF-16") || mark.starts_with("UTF-32"); }

// `unit` in the target set, through a converter of its own.
std::string encodeOne(const std::string& set, char16_t unit) {
  UErrorCode err = U_ZERO_ERROR;
  UConverter* c = ucnv_open(windowsCodePageName(set).c_str(), &err);
  if (U_FAILURE(err)) return "?";
  ucnv_setFromUCallBack(c, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  char bytes[8];
  const UChar u = unit;
  const int32_t n = ucnv_fromUChars(c, bytes, sizeof bytes, &u, 1, &err);
  ucnv_close(c);
  if (U_FAILURE(err) || n <= 0) return "?";
  return std::string(bytes, static_cast<size_t>(n));
}

}  // namespace

bool CharsetConversion::knows(const std::string& name) {
  UErrorCode err = U_ZERO_ERROR;
  UConverter* c = ucnv_open(windowsCodePageName(name).c_str(), &err);
  if (c != nullptr) ucnv_close(c);
  return U_SUCCESS(err) && c != nullptr;
}

CharsetConversion::CharsetConversion(TFilter* next, CharsetConversionOptions options)
    : TFilter(next), options_(std::move(options)) {
  from_ = openConverter(options_.from);
  try {
    to_ = openConverter(options_.to);
  } catch (...) {
    ucnv_close(from_);
    throw;
  }
  // UTF-16 and UTF-32 without a byte order named begin with their mark,
  // written by ICU: one mark, however the input began. Without one they are
  // big-endian, as their standard reads them.
  const UConverterType toType = ucnv_getType(to_);
  const bool marksItself = toType == UCNV_UTF16 || toType == UCNV_UTF32;
  if (marksItself && options_.bom == BomPolicy::Remove) {
    ucnv_close(to_);
    to_ = openConverter(toType == UCNV_UTF16 ? "UTF-16BE" : "UTF-32BE");
  }
  writesMark_ = isUnicode(to_) && !(marksItself && options_.bom != BomPolicy::Remove);
  const UConverterType fromType = ucnv_getType(from_);
  readsOwnMark_ = fromType == UCNV_UTF16 || fromType == UCNV_UTF32;
  UErrorCode err = U_ZERO_ERROR;
  ucnv_setToUCallBack(from_, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  fromFixes_ = CodePageFixes::of(from_);
  toFixes_ = CodePageFixes::of(to_);
  fromFixes_.installOn(from_);
  ucnv_setFromUCallBack(to_, &CharsetConversion::onUnmappable, this, nullptr, nullptr, &err);
  // The substitute goes through the converter, so that a set with shift
  // states (ISO-2022-JP) writes it in the right one; U+FFFD where the set
  // has it, '?' otherwise.
  if (options_.substitution != CharsetSubstitution::None) {
    const UChar replacement = u'\uFFFD', question = u'?';
    err = U_ZERO_ERROR;
    if (options_.substitution == CharsetSubstitution::ReplacementCharacter) {
      ucnv_setSubstString(to_, &replacement, 1, &err);
    }
    if (options_.substitution != CharsetSubstitution::ReplacementCharacter || U_FAILURE(err)) {
      err = U_ZERO_ERROR;
      ucnv_setSubstString(to_, &question, 1, &err);
    }
  }
  units_.resize(kUnits);
  offsets_.resize(kUnits);
  buildByteTable();
}

void CharsetConversion::buildByteTable() {
  const UConverterType type = ucnv_getType(from_);
  const bool singleByte = (type == UCNV_SBCS || type == UCNV_LATIN_1 || type == UCNV_US_ASCII) &&
                          ucnv_getMaxCharSize(from_) == 1;
  if (!singleByte || ucnv_getType(to_) != UCNV_UTF8) return;
  UErrorCode err = U_ZERO_ERROR;
  UConverter* probe = ucnv_open(windowsCodePageName(options_.from).c_str(), &err);
  if (U_FAILURE(err)) return;
  ucnv_setToUCallBack(probe, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  fromFixes_.installOn(probe);
  for (int b = 0; b < 256; ++b) {
    const std::optional<char16_t> read = readSingleByte(probe, static_cast<uint8_t>(b));
    if (!read || U16_IS_SURROGATE(*read) || *read == u'\uFEFF') continue;
    const char16_t unit = fromFixes_.onRead(*read);
    uint8_t utf8[4];
    int32_t length = 0;
    U8_APPEND_UNSAFE(utf8, length, unit);
    uint32_t entry = static_cast<uint32_t>(length) << 24;
    for (int32_t k = 0; k < length; ++k) entry |= static_cast<uint32_t>(utf8[k]) << (8 * k);
    byteUtf8_[b] = entry;
  }
  ucnv_close(probe);
  byByte_ = true;
  asciiKept_ = true;
  for (int b = 0; b < 0x80; ++b) asciiKept_ = asciiKept_ && byteUtf8_[b] == (1u << 24 | static_cast<uint32_t>(b));
  // The Latin-1 stretch at the top: each byte its own code point.
  latinFrom_ = 0x100;
  while (latinFrom_ > 0x80 && byteUtf8_[latinFrom_ - 1] == (2u << 24 | 0xC0u | (latinFrom_ - 1) >> 6 |
                                                             (0x80u | ((latinFrom_ - 1) & 0x3F)) << 8)) {
    --latinFrom_;
  }
}

CharsetConversion::~CharsetConversion() {
  ucnv_close(from_);
  ucnv_close(to_);
}

void CharsetConversion::Reset() {
  ucnv_reset(from_);
  ucnv_reset(to_);
  atStart_ = true;
  rawStart_.clear();
  consumed_ = 0;
  out_.clear();
  failure_.clear();
  TFilter::Reset();
}

size_t CharsetConversion::heldBytes() const {
  return TFilter::heldBytes() + out_.capacity() + units_.capacity() * sizeof(char16_t) +
         offsets_.capacity() * sizeof(int32_t);
}

bool CharsetConversion::Process(std::string_view text) {
  if (!failure_.empty()) return false;
  const bool converted = byByte_ ? convertBytes(text) : convert(text, false);
  const bool passed = EmitInPieces(out_);
  return converted && passed;
}

bool CharsetConversion::Flush() {
  // A text with no character gets the mark it must always have: also a
  // UTF-16 file that held only its mark, whose bridge hid it.
  if (atStart_ && failure_.empty() && writesMark_ && options_.bom == BomPolicy::Add) {
    atStart_ = false;
    out_ += encodeOne(options_.to, u'\uFEFF');
  }
  bool ok = failure_.empty() && convert({}, true);
  ok = EmitInPieces(out_) && ok;
  const bool flushed = Next->Flush();
  return ok && flushed;
}

bool CharsetConversion::convertBytes(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const size_t done = mapBytes(text.substr(i));
    consumed_ += done;
    i += done;
    // A byte the table lacks, through ICU: a failure or a substitute.
    if (i < text.size() && !convert(text.substr(i++, 1), false)) return false;
  }
  return true;
}

size_t CharsetConversion::mapBytes(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  if (n == 0 || byteUtf8_[s[0]] == 0) return 0;
  if (atStart_) {
    atStart_ = false;  // a single-byte set has no byte order mark of its own
    if (writesMark_ && options_.bom == BomPolicy::Add) out_ += encodeOne(options_.to, u'\uFEFF');
  }
  // Written into the reused buffer, which needs no clearing, then appended:
  // each entry is stored as four bytes, a Latin-1 block as 32.
  char* const begin = OutputBuffer(3 * n + 32);
  char* o = begin;
  size_t i = 0;
#if defined(QUORVEL_X86_SCANS)
  const bool latin = latinFrom_ < 0x100 && bestScanPath() == ScanPath::kAvx2;
  const __m128i latinFrom = _mm_set1_epi8(static_cast<char>(latinFrom_ & 0xFF));
#endif
  while (i < n) {
#if defined(QUORVEL_X86_SCANS)
    if (asciiKept_ && i + 16 <= n) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      if (_mm_movemask_epi8(v) == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
        i += 16;
        o += 16;
        continue;
      }
      if (latin) {
        if (char* const end = latinBlockToUtf8(text.data() + i, o, latinFrom)) {
          i += 16;
          o = end;
          continue;
        }
      }
    }
#endif
    const size_t end = std::min(n, i + 16);
    for (; i < end; ++i) {
      const uint32_t entry = byteUtf8_[s[i]];
      if (entry == 0) break;
      o = putUtf8(o, entry);
    }
    if (i < end) break;
  }
  out_.append(begin, static_cast<size_t>(o - begin));
  return i;
}

bool CharsetConversion::convert(std::string_view text, bool flush) {
  // UTF-16 and UTF-32 with no byte order named take their mark away: the
  // first bytes tell whether there was one.
  if (atStart_ && readsOwnMark_ && rawStart_.size() < 4) rawStart_.append(text.substr(0, 4 - rawStart_.size()));
  const char* src = text.data();
  const char* const end = text.data() + text.size();
  for (;;) {
    const char* callSrc = src;
    UErrorCode pendingErr = U_ZERO_ERROR;
    const int32_t pending = ucnv_toUCountPending(from_, &pendingErr);
    UChar* t = reinterpret_cast<UChar*>(units_.data());
    UChar* const begin = t;
    UErrorCode err = U_ZERO_ERROR;
    ucnv_toUnicode(from_, &t, begin + units_.size(), &src, end, offsets_.data(), flush, &err);
    // Where this call's text starts; the bytes of a character begun in an
    // earlier call came before it.
    const uint64_t base = consumed_ + static_cast<uint64_t>(callSrc - text.data());
    pendingStart_ = base - static_cast<uint64_t>(pending > 0 ? pending : 0);
    size_t first = 0;
    size_t count = static_cast<size_t>(t - begin);
    if (fromFixes_.changesReads()) {
      for (size_t k = 0; k < count; ++k) units_[k] = fromFixes_.onRead(units_[k]);
    }
    if (atStart_ && count > 0) {
      atStart_ = false;
      if (units_[0] == u'\uFEFF') first = 1;
      const bool had = first == 1 || (readsOwnMark_ && isWideMark(byteOrderMark(rawStart_)));
      const bool wanted = writesMark_ && (options_.bom == BomPolicy::Add || (options_.bom == BomPolicy::Keep && had));
      if (wanted) out_ += encodeOne(options_.to, u'\uFEFF');
    }
    const bool last = flush && src == end && err != U_BUFFER_OVERFLOW_ERROR;
    // The offsets count from the first byte of a character begun in an
    // earlier call.
    if (!toTarget(units_.data() + first, count - first, offsets_.data() + first, pendingStart_,
                  last && !U_FAILURE(err))) {
      return false;
    }
    if (err == U_BUFFER_OVERFLOW_ERROR) continue;
    if (U_FAILURE(err)) {
      char bad[32];
      int8_t length = sizeof bad;
      UErrorCode e = U_ZERO_ERROR;
      ucnv_getInvalidChars(from_, bad, &length, &e);
      const uint64_t at = consumed_ + static_cast<uint64_t>(src - text.data()) - static_cast<uint64_t>(length);
      if (options_.substitution == CharsetSubstitution::None) {
        failure_ = "invalid " + options_.from + " " + where(at);
        return false;
      }
      atStart_ = false;
      const char16_t sub = options_.substitution == CharsetSubstitution::ReplacementCharacter ? u'\uFFFD' : u'?';
      const int32_t offset = 0;
      pendingStart_ = at;
      if (!toTarget(&sub, 1, &offset, at, false)) return false;
      if (src == end && !flush) break;
      continue;
    }
    break;
  }
  consumed_ += text.size();
  return true;
}

bool CharsetConversion::toTarget(const char16_t* units, size_t count, const int32_t* offsets, uint64_t base,
                                 bool flush) {
  if (toFixes_.changesWrites()) {
    written_.resize(count);
    for (size_t k = 0; k < count; ++k) written_[k] = toFixes_.onWrite(units[k]);
    units = written_.data();
  }
  const UChar* s = reinterpret_cast<const UChar*>(units);
  const UChar* const begin = s;
  const UChar* const end = s + count;
  for (;;) {
    char buffer[16384];
    char* t = buffer;
    UErrorCode err = U_ZERO_ERROR;
    ucnv_fromUnicode(to_, &t, buffer + sizeof buffer, &s, end, nullptr, flush, &err);
    out_.append(buffer, static_cast<size_t>(t - buffer));
    if (err == U_BUFFER_OVERFLOW_ERROR) continue;
    if (U_FAILURE(err)) {
      UChar bad[4];
      int8_t length = 4;
      UErrorCode e = U_ZERO_ERROR;
      ucnv_getInvalidUChars(to_, bad, &length, &e);
      // With a substitute the callback wrote it: only a character that the
      // target lacks with no substitute stops here.
      UChar32 c = bad[0];
      if (length >= 2 && U16_IS_LEAD(bad[0]) && U16_IS_TRAIL(bad[1])) c = U16_GET_SUPPLEMENTARY(bad[0], bad[1]);
      const auto index = static_cast<size_t>(s - begin) - static_cast<size_t>(length > 0 ? length : 0);
      const int32_t offset = index < count ? offsets[index] : -1;
      const uint64_t at = offset < 0 ? pendingStart_ : base + static_cast<uint64_t>(offset);
      failure_ = codePointName(c) + " has no form in " + options_.to + " (" + where(at) + ")";
      return false;
    }
    return true;
  }
}

std::string CharsetConversion::where(uint64_t at) const {
  return "at byte " + std::to_string(at) + (options_.fromFilters ? " of the converted text" : "");
}

void CharsetConversion::onUnmappable(const void* context, UConverterFromUnicodeArgs* args, const UChar* /*units*/,
                                     int32_t /*length*/, UChar32 codePoint, UConverterCallbackReason reason,
                                     UErrorCode* err) {
  if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
  const auto* self = static_cast<const CharsetConversion*>(context);
  if (reason == UCNV_UNASSIGNED && self->toFixes_.writeFilled(args, codePoint, err)) return;
  // Left as it is, the error stops the conversion: also for the characters
  // that ICU's own stop callback lets vanish without a word (the soft hyphen,
  // zero-width spaces and other default-ignorable ones).
  if (self->options_.substitution == CharsetSubstitution::None) return;
  *err = U_ZERO_ERROR;
  ucnv_cbFromUWriteSub(args, 0, err);
}

}  // namespace quorvel
