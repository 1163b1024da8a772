// The scan of one Prim step of the pruned triplet single linkage: a cheap test per live slot
// that proves the new member's distance cannot lower the slot's d, with the exact metric only
// for the slots it leaves open. Kernels for several instruction sets, chosen at run time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "triplets/metric.h"

// The live vertices side by side, in ascending vertex order. A slot whose vertex has joined
// the tree is dead: d = +inf, t2 = -inf, so that every test closes it and it never wins.
struct SlotArrays {
    double* cx;
    double* cy;
    double* cz;
    double* ux;
    double* uy;
    double* uz;
    double* d;   // smallest distance found so far to the tree
    double* t2;  // the perpendicular test closes a pair when its bound reaches this
    std::int32_t* vertex;
    unsigned char* unsafe;  // thresholds do not hold for this vertex: every pair goes to the metric
};

// One step: the tree's new member against the slots.
struct StepView {
    SlotArrays slots;
    const TripletLine* lines;
    const ScaleTripletMetric* metric;
    std::int32_t last;  // the new member
    TripletLine newcomer;
    bool newcomer_unsafe;  // no bound holds for this step: every pair goes to the metric
};

// First smallest d of a range after the step (slot -1 when every d is +inf), and the number of
// exact metric evaluations made there.
struct ChunkScan {
    double value;
    std::int64_t slot;
    std::uint64_t exact;
};

// Settles a slot the filter left open: skips it when the sum bound shows the new distance
// cannot be smaller than d, else computes it exactly and lowers d (and its threshold) when
// smaller. Returns 1 when the exact metric ran. Compiled for the baseline target only, so that
// no kernel's contraction reaches the metric.
std::uint64_t settle_open(const StepView& step, std::size_t slot);

// (1 - 2^-36), the filter's margin on the squared distance of the centres.
constexpr double filter_shrink = 1.0 - 0x1p-36;

enum class FilterKernel { scalar, sse2, avx2, avx512 };

const char* filter_kernel_name(FilterKernel kernel);
bool filter_kernel_available(FilterKernel kernel);
// The kernel the clustering uses: the one named by the environment variable QUORVEL_KERNEL
// (scalar, sse2, avx2, avx512) when set and not empty, else the best this CPU offers.
// Throws std::invalid_argument for an unknown name or one the CPU cannot run.
FilterKernel chosen_filter_kernel();

using ScanFunction = ChunkScan (*)(const StepView& step, std::size_t begin, std::size_t end);
ScanFunction scan_function(FilterKernel kernel);
