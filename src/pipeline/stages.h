// The steps that the specified driver and the front ends' pipeline share, so that both
// validate, scale, smooth, form triplets and name a failed allocation alike.
#pragma once

#include <cstddef>
#include <vector>

#include "cloud/point.h"
#include "pipeline/parameters.h"
#include "triplets/triplet.h"

// Throws std::invalid_argument with the message of the first broken rule.
void require_valid(const PointCloud& cloud, const QuorvelParameters& params);

// dNN of the input cloud; refuses clouds of fewer than two points and a zero or unusable value.
double compute_dnn(const PointCloud& cloud);

// Turns the lengths given as multiples of dNN into absolute ones: r and s, and dmax too when
// with_dmax (the driver; the front ends scale dmax at the cut) and gap splitting is on. dNN is
// computed only when one of them needs it.
void make_lengths_absolute(const PointCloud& cloud, QuorvelParameters& used, bool with_dmax);

// Stages reported to the host's progress display: smoothing, forming triplets, clustering
// them, and mapping the curves to points.
constexpr int progress_stages = 4;

// The smoothed cloud and its triplets, the first two stages, each announced to the host.
struct FormedTriplets {
    PointCloud smoothed;
    std::vector<triplet> triplets;
};
FormedTriplets formed_triplets(const PointCloud& cloud, const QuorvelParameters& used);

// The cloud smoothed with the absolute radius used.r; with verbosity above 1 the debug files
// are written too (a failure to write them is reported, not thrown).
PointCloud smoothed_stage(const PointCloud& cloud, const QuorvelParameters& used);

// The triplets of the smoothed cloud.
std::vector<triplet> triplet_stage(const PointCloud& smoothed, const QuorvelParameters& used);

// Runs stage; a std::bad_alloc from it becomes an allocation_failure that names what was
// being done ("<doing> <count> <what>") and about how many bytes it needed.
template <class Stage>
void naming_memory(const char* doing, std::size_t count, const char* what, double bytes,
                   Stage stage);

// Bytes the clustering stage needs per triplet: its line, a merge step and height, a label,
// its place in a cluster.
double clustering_bytes_per_triplet();

// ---- implementation of the template ---------------------------------------------------------

#include <new>
#include <string>

#include "hclust/memory/memory_limit.h"

template <class Stage>
void naming_memory(const char* doing, std::size_t count, const char* what, double bytes,
                   Stage stage) {
    try {
        stage();
    } catch (const allocation_failure&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw_allocation_failure(std::string(doing) + " " + std::to_string(count) + " " + what,
                                 bytes);
    }
}
