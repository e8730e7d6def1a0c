// The translator in use. With AVX2 the bytes go in blocks of 32, as
// translate_line_ends takes blocks of sixteen: the block is put, its first
// LF (or the byte after it) becomes a CR where it stands and the block from
// there on is put again one byte further, and each further LF of the block
// costs one more such copy. A block without LF reads the next 32 bytes as
// well, so the wide blocks stop 48 bytes before the end (the other sixteen
// are the reach past the bytes that callers allow) and the last bytes go to
// translate_line_ends. The AVX2 code is compiled for that
// instruction set alone and runs only when the processor says it has it.
#include "platform/line_ends.h"

#include "platform/processor.h"

#if defined(ZPP_CAN_BUILD_AVX2)
#include <immintrin.h>
#endif

namespace {

#if defined(ZPP_CAN_BUILD_AVX2)
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i load_wide(const unsigned char* bytes) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
}

[[gnu::target("avx2"), gnu::always_inline]] inline void put_wide(unsigned char* out, __m256i block) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), block);
}

[[gnu::target("avx2")]] unsigned char* translate_in_wide_blocks(unsigned char* out, const unsigned char* in,
                                                                std::size_t size) {
  constexpr std::size_t block_size = 32;
  const __m256i line_feed = _mm256_set1_epi8('\n');
  // A block's copy after its first LF reads up to 63 bytes from its start,
  // which with 48 bytes left is within the reach past them.
  for (; size >= block_size + line_end_block_size; size -= block_size, in += block_size) {
    const __m256i block = load_wide(in);
    auto line_feeds = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(block, line_feed)));
    put_wide(out, block);
    const auto first = static_cast<unsigned>(std::countr_zero(std::uint64_t{line_feeds} | (std::uint64_t{1} << 32)));
    out[first] = '\r';
    put_wide(out + first + 1, load_wide(in + first));  // the LF and what follows it
    unsigned char* shifted = out + (line_feeds != 0 ? 1 : 0);
    for (line_feeds &= line_feeds - 1; line_feeds != 0; line_feeds &= line_feeds - 1) {
      const auto at = static_cast<unsigned>(std::countr_zero(line_feeds));
      shifted[at] = '\r';
      ++shifted;
      put_wide(shifted + at, load_wide(in + at));
    }
    out = shifted + block_size;
  }
  return translate_line_ends(out, in, size);
}
#endif

using translator = unsigned char* (*)(unsigned char* out, const unsigned char* in, std::size_t size);

unsigned char* translate_in_blocks(unsigned char* out, const unsigned char* in, std::size_t size) {
  return translate_line_ends(out, in, size);
}

translator translator_in_use = nullptr;

}  // namespace

unsigned char* translate_text_lines(unsigned char* out, const unsigned char* in, std::size_t size) {
  if (translator_in_use == nullptr) choose_wide_line_ends(true);
  return translator_in_use(out, in, size);
}

bool choose_wide_line_ends(bool wide) {
  translator_in_use = translate_in_blocks;
#if defined(ZPP_CAN_BUILD_AVX2)
  if (wide && processor_has_avx2()) translator_in_use = translate_in_wide_blocks;
#else
  (void)wide;
#endif
  return translator_in_use != translate_in_blocks;
}
