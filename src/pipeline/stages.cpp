#include "pipeline/stages.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "cloud/neighbour_stats.h"
#include "cloud/smoothing.h"
#include "host.h"
#include "output/csv_writer.h"
#include "output/gnuplot.h"
#include "pipeline/workload.h"
#include "timing/stage_clock.h"
#include "triplets/metric.h"

void require_valid(const PointCloud& cloud, const QuorvelParameters& params) {
    std::string err;
    if (!validate_parameters(cloud, params, err)) throw std::invalid_argument(err);
}

double compute_dnn(const PointCloud& cloud) {
    if (cloud.size() < 2)
        throw std::invalid_argument("[quorvel] at least two points are required to compute dNN");
    const stage_clock::StageTimer timer("dNN");
    const double q = first_quartile(cloud);
    const double dnn = std::sqrt(q);
    // sqrt of a negative q is NaN, so this one test covers every unusable value.
    if (!std::isfinite(dnn) || dnn <= 0)
        throw std::invalid_argument("[quorvel] dNN computed as zero. Remove duplicate points.");
    return dnn;
}

PointCloud smoothed_stage(const PointCloud& cloud, const QuorvelParameters& used) {
    const stage_clock::StageTimer timer("smoothing");
    PointCloud smoothed;
    naming_memory("smoothing", cloud.size(), "points",
                  static_cast<double>(cloud.size()) * 2 * sizeof(Point),
                  [&] { smoothen_cloud(cloud, smoothed, used.r); });
    if (used.verbosity > 1) {
        // the files only help to look at the smoothing, so the run goes on without them
        if (!cloud_to_csv(smoothed, "debug_smoothed.csv"))
            host::console() << "[Error] can't write debug_smoothed.csv" << std::endl;
        if (!debug_gnuplot(cloud, smoothed, "debug_smoothed.gnuplot"))
            host::console() << "[Error] can't write debug_smoothed.gnuplot" << std::endl;
    }
    return smoothed;
}

std::vector<triplet> triplet_stage(const PointCloud& smoothed, const QuorvelParameters& used) {
    const stage_clock::StageTimer timer("kNN and triplets");
    std::vector<triplet> triplets;
    naming_memory("making the triplets of", smoothed.size(), "points",
                  triplet_bound(smoothed.size(), used) * sizeof(triplet), [&] {
                      generate_triplets(smoothed, triplets, used.k, used.n, used.a, used.skip_rungs,
                                        used.chance_ranked);
                  });
    return triplets;
}

double clustering_bytes_per_triplet() {
    // Two ints and a double per triplet cover the dendrogram's merge and height tables, which have
    // one row fewer than there are triplets.
    return sizeof(TripletLine) + 2 * sizeof(int) + sizeof(double) + sizeof(int) +
           sizeof(std::size_t);
}

// With with_dmax false, dmax and its flag stay as given, so the caller must still resolve a
// relative dmax.
void make_lengths_absolute(const PointCloud& cloud, QuorvelParameters& used, bool with_dmax) {
    // a relative dmax matters only when gap splitting is on
    const bool dmax_relative = with_dmax && used.is_dmax && used.dmax_dnn;
    if (used.r_dnn || used.s_dnn || dmax_relative) {
        used.dnn = compute_dnn(cloud);
        if (used.r_dnn) used.r *= used.dnn;
        if (used.s_dnn) used.s *= used.dnn;
        if (dmax_relative) used.dmax *= used.dnn;
    }
    // Clearing the flags keeps a second call from scaling again: r = 2 with dNN 0.5 becomes 1 and
    // stays 1.
    used.r_dnn = false;
    used.s_dnn = false;
    if (with_dmax) used.dmax_dnn = false;
}

// Both results are returned because clustering takes the smoothed points along with the triplets.
FormedTriplets formed_triplets(const PointCloud& cloud, const QuorvelParameters& used) {
    FormedTriplets out;
    host::progress(0, progress_stages, "smoothing");
    out.smoothed = smoothed_stage(cloud, used);
    host::progress(1, progress_stages, "forming triplets");
    out.triplets = triplet_stage(out.smoothed, used);
    return out;
}
