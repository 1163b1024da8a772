// The filter kernels. Each closes a pair when dd(1 - 2^-36) - min(g1², g2²) >= t2, where d is
// the difference of the centres, dd = |d|² and g_k the projection of d on either axis: a
// lower bound of the larger squared distance of a centre from the other's line, good enough
// whatever order or contraction the compiler gives the arithmetic. The rare open lanes and new
// smallest d branch out to scalar code; everything else is branch-free.
#include "hclust/triplet_stage/perpendicular_filter.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

// QUORVEL_PORTABLE_ONLY builds the portable kernel alone, as on other processors
#if defined(__x86_64__) && !defined(QUORVEL_PORTABLE_ONLY)
#define QUORVEL_X86_KERNELS 1
#include <immintrin.h>
#endif

namespace {

// One slot in plain arithmetic: true when the pair is closed.
inline bool closed_scalar(const StepView& v, std::size_t s) {
    // With d = (3, 4, 0), a slot axis (1, 0, 0) and a newcomer axis (0, 1, 0), dd is 25, g1 is 3
    // and g2 is 4. The smaller square, 9, is taken off and the bound comes out just under 16: a t2
    // of 15 closes the pair, a t2 of 16 leaves it open.
    const SlotArrays& a = v.slots;
    const double dx = a.cx[s] - v.newcomer.cx;
    const double dy = a.cy[s] - v.newcomer.cy;
    const double dz = a.cz[s] - v.newcomer.cz;
    const double dd = dx * dx + dy * dy + dz * dz;
    const double g1 = a.ux[s] * dx + a.uy[s] * dy + a.uz[s] * dz;
    const double g2 = v.newcomer.ux * dx + v.newcomer.uy * dy + v.newcomer.uz * dz;
    const double m = g1 * g1 < g2 * g2 ? g1 * g1 : g2 * g2;
    // The shrink pulls the bound down by a tiny share of dd, so a borderline pair falls on the
    // open side and goes to settle_open rather than being closed by a rounding error. A change to
    // this test must be made in the vector kernels too, which repeat it lane by lane.
    return dd * filter_shrink - m >= a.t2[s];
}

// Slots begin ... end - 1 one at a time, continuing a running first minimum.
inline void scan_tail(const StepView& v, std::size_t begin, std::size_t end, ChunkScan& r) {
    for (std::size_t s = begin; s < end; ++s) {
        // This comes before d[s] is read, so that any change settle_open makes to d[s] counts in
        // the minimum.
        if (!closed_scalar(v, s)) r.exact += settle_open(v, s);
        // Strictly smaller keeps the lowest slot among equal distances: 5, 3, 3 from slot 0 gives
        // slot 1.
        if (v.slots.d[s] < r.value) {
            r.value = v.slots.d[s];
            r.slot = static_cast<std::int64_t>(s);
        }
    }
}

ChunkScan scan_scalar(const StepView& v, std::size_t begin, std::size_t end) {
    // Slot -1 with an infinite value is what remains when the range is empty or no d in it is
    // finite. The vector kernels start from the same state.
    ChunkScan r{__builtin_inf(), -1, 0};
    scan_tail(v, begin, end, r);
    return r;
}

#ifdef QUORVEL_X86_KERNELS

// The lanes of a block in order: open ones settled, then each compared with the running
// minimum, so the block gives what the serial scan gives.
inline void settle_block(const StepView& v, std::size_t s, unsigned width, unsigned closed,
                         ChunkScan& r) {
    // Bit number lane of closed belongs to slot s + lane. With width 4 and closed = 13 (binary
    // 1101) only slot s + 1 is settled, yet all four are compared, since a closed lane may still
    // hold the new minimum.
    for (unsigned lane = 0; lane < width; ++lane) {
        const std::size_t slot = s + lane;
        if (!(closed >> lane & 1u)) r.exact += settle_open(v, slot);
        if (v.slots.d[slot] < r.value) {
            r.value = v.slots.d[slot];
            r.slot = static_cast<std::int64_t>(slot);
        }
    }
}

// SSE2 is part of every x86-64 processor. Its ordered comparisons signal on NaN; no operand
// here is NaN (dead slots hold infinities, unsafe vertices zeros).
ChunkScan scan_sse2(const StepView& v, std::size_t begin, std::size_t end) {
    ChunkScan r{__builtin_inf(), -1, 0};
    const SlotArrays& a = v.slots;
    const __m128d lx = _mm_set1_pd(v.newcomer.cx), ly = _mm_set1_pd(v.newcomer.cy),
                  lz = _mm_set1_pd(v.newcomer.cz);
    const __m128d lux = _mm_set1_pd(v.newcomer.ux), luy = _mm_set1_pd(v.newcomer.uy),
                  luz = _mm_set1_pd(v.newcomer.uz);
    const __m128d shrink = _mm_set1_pd(filter_shrink);
    // A copy of r.value in both lanes, used only to decide whether a block needs a closer look.
    __m128d best = _mm_set1_pd(r.value);
    std::size_t s = begin;
    // Only whole pairs of slots are taken, so no load reaches past end. For slots 0 to 6 the
    // blocks start at 0, 2 and 4, and slot 6 is left to scan_tail.
    for (; s + 2 <= end; s += 2) {
        // Unaligned loads, because a chunk may begin at any slot.
        const __m128d dx = _mm_sub_pd(_mm_loadu_pd(a.cx + s), lx);
        const __m128d dy = _mm_sub_pd(_mm_loadu_pd(a.cy + s), ly);
        const __m128d dz = _mm_sub_pd(_mm_loadu_pd(a.cz + s), lz);
        const __m128d dd =
            _mm_add_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)), _mm_mul_pd(dz, dz));
        const __m128d g1 = _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_loadu_pd(a.ux + s), dx),
                                                 _mm_mul_pd(_mm_loadu_pd(a.uy + s), dy)),
                                      _mm_mul_pd(_mm_loadu_pd(a.uz + s), dz));
        const __m128d g2 =
            _mm_add_pd(_mm_add_pd(_mm_mul_pd(lux, dx), _mm_mul_pd(luy, dy)), _mm_mul_pd(luz, dz));
        const __m128d m = _mm_min_pd(_mm_mul_pd(g1, g1), _mm_mul_pd(g2, g2));
        const __m128d w = _mm_sub_pd(_mm_mul_pd(dd, shrink), m);
        // The mask has one bit per lane with the lowest slot in bit 0, the order settle_block
        // expects.
        const unsigned closed =
            static_cast<unsigned>(_mm_movemask_pd(_mm_cmpge_pd(w, _mm_loadu_pd(a.t2 + s))));
        // This reads d before any settling. That is enough: a lane that settling could change is
        // open, and an open lane sends the block to settle_block anyway.
        const unsigned lower =
            static_cast<unsigned>(_mm_movemask_pd(_mm_cmplt_pd(_mm_loadu_pd(a.d + s), best)));
        // closed ^ 3 sets a bit for each open lane: closed = 1 gives 2, so lane 1 is open. When
        // the whole expression is 0, both pairs are closed and neither d beats the minimum, so
        // skipping the block leaves r as the serial scan would.
        if ((closed ^ 3u) | lower) {
            settle_block(v, s, 2, closed, r);
            // Refreshed after each settled block. A stale, larger copy would not change the
            // result, as settle_block compares with r.value itself, but it would send more blocks
            // there than necessary.
            best = _mm_set1_pd(r.value);
        }
    }
    // Continues with the same r, so the leftover slots compete with the minimum of the blocks
    // before them.
    scan_tail(v, s, end, r);
    return r;
}

// The target attribute allows AVX2 instructions in this function alone, so the rest of the file
// still runs on processors without them. Call it only where filter_kernel_available says yes;
// elsewhere it would stop the process with an illegal instruction.
__attribute__((target("avx2"))) ChunkScan scan_avx2(const StepView& v, std::size_t begin,
                                                    std::size_t end) {
    ChunkScan r{__builtin_inf(), -1, 0};
    const SlotArrays& a = v.slots;
    const __m256d lx = _mm256_set1_pd(v.newcomer.cx), ly = _mm256_set1_pd(v.newcomer.cy),
                  lz = _mm256_set1_pd(v.newcomer.cz);
    const __m256d lux = _mm256_set1_pd(v.newcomer.ux), luy = _mm256_set1_pd(v.newcomer.uy),
                  luz = _mm256_set1_pd(v.newcomer.uz);
    const __m256d shrink = _mm256_set1_pd(filter_shrink);
    __m256d best = _mm256_set1_pd(r.value);
    std::size_t s = begin;
    // Four slots at a time: for slots 0 to 10 the blocks start at 0 and 4, and scan_tail does 8, 9
    // and 10.
    for (; s + 4 <= end; s += 4) {
        const __m256d dx = _mm256_sub_pd(_mm256_loadu_pd(a.cx + s), lx);
        const __m256d dy = _mm256_sub_pd(_mm256_loadu_pd(a.cy + s), ly);
        const __m256d dz = _mm256_sub_pd(_mm256_loadu_pd(a.cz + s), lz);
        const __m256d dd = _mm256_add_pd(
            _mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy)), _mm256_mul_pd(dz, dz));
        const __m256d g1 =
            _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_loadu_pd(a.ux + s), dx),
                                        _mm256_mul_pd(_mm256_loadu_pd(a.uy + s), dy)),
                          _mm256_mul_pd(_mm256_loadu_pd(a.uz + s), dz));
        const __m256d g2 = _mm256_add_pd(
            _mm256_add_pd(_mm256_mul_pd(lux, dx), _mm256_mul_pd(luy, dy)), _mm256_mul_pd(luz, dz));
        const __m256d m = _mm256_min_pd(_mm256_mul_pd(g1, g1), _mm256_mul_pd(g2, g2));
        const __m256d w = _mm256_sub_pd(_mm256_mul_pd(dd, shrink), m);
        // GE_OQ and LT_OQ are false for a NaN operand and, unlike the SSE2 comparisons, do not
        // raise the invalid-operation flag for a quiet one.
        const unsigned closed = static_cast<unsigned>(
            _mm256_movemask_pd(_mm256_cmp_pd(w, _mm256_loadu_pd(a.t2 + s), _CMP_GE_OQ)));
        const unsigned lower = static_cast<unsigned>(
            _mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(a.d + s), best, _CMP_LT_OQ)));
        // 15 is all four lanes closed; closed = 13 leaves 2, so lane 1 is open.
        if ((closed ^ 15u) | lower) {
            settle_block(v, s, 4, closed, r);
            best = _mm256_set1_pd(r.value);
        }
    }
    scan_tail(v, s, end, r);
    return r;
}

// AVX-512F alone is enough for the intrinsics used here, and it is the feature
// filter_kernel_available tests.
__attribute__((target("avx512f"))) ChunkScan scan_avx512(const StepView& v, std::size_t begin,
                                                         std::size_t end) {
    ChunkScan r{__builtin_inf(), -1, 0};
    const SlotArrays& a = v.slots;
    const __m512d lx = _mm512_set1_pd(v.newcomer.cx), ly = _mm512_set1_pd(v.newcomer.cy),
                  lz = _mm512_set1_pd(v.newcomer.cz);
    const __m512d lux = _mm512_set1_pd(v.newcomer.ux), luy = _mm512_set1_pd(v.newcomer.uy),
                  luz = _mm512_set1_pd(v.newcomer.uz);
    const __m512d shrink = _mm512_set1_pd(filter_shrink);
    __m512d best = _mm512_set1_pd(r.value);
    std::size_t s = begin;
    // For slots 0 to 19 the blocks start at 0 and 8, and scan_tail does 16 to 19.
    for (; s + 8 <= end; s += 8) {
        const __m512d dx = _mm512_sub_pd(_mm512_loadu_pd(a.cx + s), lx);
        const __m512d dy = _mm512_sub_pd(_mm512_loadu_pd(a.cy + s), ly);
        const __m512d dz = _mm512_sub_pd(_mm512_loadu_pd(a.cz + s), lz);
        const __m512d dd = _mm512_add_pd(
            _mm512_add_pd(_mm512_mul_pd(dx, dx), _mm512_mul_pd(dy, dy)), _mm512_mul_pd(dz, dz));
        // AVX-512F has fused multiply-add, so the compiler may merge these products and sums. The
        // last bits of the bound, and with them the number of open pairs, may then differ from the
        // other kernels.
        const __m512d g1 =
            _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(_mm512_loadu_pd(a.ux + s), dx),
                                        _mm512_mul_pd(_mm512_loadu_pd(a.uy + s), dy)),
                          _mm512_mul_pd(_mm512_loadu_pd(a.uz + s), dz));
        const __m512d g2 = _mm512_add_pd(
            _mm512_add_pd(_mm512_mul_pd(lux, dx), _mm512_mul_pd(luy, dy)), _mm512_mul_pd(luz, dz));
        // the masked form: GCC 12 warns about the undefined source of the plain one
        const __m512d s1 = _mm512_mul_pd(g1, g1);
        // Mask 0xff selects all eight lanes, so s1 as the fallback source never shows in the
        // result.
        const __m512d m = _mm512_mask_min_pd(s1, 0xff, s1, _mm512_mul_pd(g2, g2));
        const __m512d w = _mm512_sub_pd(_mm512_mul_pd(dd, shrink), m);
        // The comparison yields an eight-bit mask directly; widened to unsigned its upper bits are
        // 0, so the XOR with 255 below leaves nothing but the open lanes.
        const unsigned closed = _mm512_cmp_pd_mask(w, _mm512_loadu_pd(a.t2 + s), _CMP_GE_OQ);
        const unsigned lower = _mm512_cmp_pd_mask(_mm512_loadu_pd(a.d + s), best, _CMP_LT_OQ);
        if ((closed ^ 255u) | lower) {
            settle_block(v, s, 8, closed, r);
            best = _mm512_set1_pd(r.value);
        }
    }
    scan_tail(v, s, end, r);
    return r;
}

#endif

}  // namespace

// These names are also the values chosen_filter_kernel() accepts in QUORVEL_KERNEL, so renaming
// one changes what users must set.
const char* filter_kernel_name(FilterKernel kernel) {
    switch (kernel) {
    case FilterKernel::sse2: return "sse2";
    case FilterKernel::avx2: return "avx2";
    case FilterKernel::avx512: return "avx512";
    default: return "scalar";
    }
}

bool filter_kernel_available(FilterKernel kernel) {
#ifdef QUORVEL_X86_KERNELS
    // Fills in the processor data that __builtin_cpu_supports reads; needed if this runs before
    // the static constructors have, and harmless to repeat.
    __builtin_cpu_init();
#endif
    switch (kernel) {
    case FilterKernel::scalar: return true;
#ifdef QUORVEL_X86_KERNELS
    case FilterKernel::sse2: return true;
    case FilterKernel::avx2: return __builtin_cpu_supports("avx2");
    case FilterKernel::avx512: return __builtin_cpu_supports("avx512f");
#endif
    // In a build without the x86 kernels, sse2, avx2 and avx512 end here too.
    default: return false;
    }
}

FilterKernel chosen_filter_kernel() {
    // Listed from narrowest to widest, because the loop without a forced kernel keeps the last
    // available one: with AVX2 but no AVX-512 that is avx2. A new kernel has to be inserted at its
    // rank.
    const FilterKernel all[] = {FilterKernel::scalar, FilterKernel::sse2, FilterKernel::avx2,
                                FilterKernel::avx512};
    const char* forced = std::getenv("QUORVEL_KERNEL");
    // A variable that is set but empty counts as not set.
    if (forced == nullptr || *forced == '\0') {
        FilterKernel best = FilterKernel::scalar;
        for (const FilterKernel k : all) {
            if (filter_kernel_available(k)) best = k;
        }
        return best;
    }
    std::string offered;
    for (const FilterKernel k : all) {
        // A kernel this machine lacks is passed over before its name is compared, so asking for it
        // ends in the exception, as a misspelt name does.
        if (!filter_kernel_available(k)) continue;
        // The match is exact, capitals included: "AVX2" is refused.
        if (std::string(forced) == filter_kernel_name(k)) return k;
        offered += offered.empty() ? "" : ", ";
        offered += filter_kernel_name(k);
    }
    // Reached only after the whole list, so offered is complete, for example "scalar, sse2, avx2".
    throw std::invalid_argument(std::string("[quorvel] QUORVEL_KERNEL is '") + forced +
                                "'; this machine offers " + offered);
}

// Nothing here checks the processor: pass a kernel from chosen_filter_kernel() or one that
// filter_kernel_available accepts.
ScanFunction scan_function(FilterKernel kernel) {
    switch (kernel) {
#ifdef QUORVEL_X86_KERNELS
    case FilterKernel::sse2: return scan_sse2;
    case FilterKernel::avx2: return scan_avx2;
    case FilterKernel::avx512: return scan_avx512;
#endif
    // Without the x86 kernels every value gets the portable scan.
    default: return scan_scalar;
    }
}
