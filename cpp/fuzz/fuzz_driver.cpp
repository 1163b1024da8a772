// libFuzzer target: the driver on small clouds and any parameter record. Refusals are
// fine; a crash, a sanitizer report, a hang, or a result that breaks the driver's promises
// is a finding.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <vector>

#include "fuzz_bytes.h"
#include "hclust/hclust.h"
#include "host_std.h"
#include "pipeline/quorvel.h"

namespace {

// Keeps a run fast: 64 points, and few enough triplets that their distance matrix is small.
const std::size_t max_points = 64;
const std::size_t max_triplets = 1500;

[[noreturn]] void finding(const char* what) {
    std::fprintf(stderr, "fuzz_driver: %s\n", what);
    std::abort();
}

bool same(double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); }

bool same_record(const QuorvelParameters& a, const QuorvelParameters& b) {
    return same(a.r, b.r) && a.r_dnn == b.r_dnn && a.k == b.k && a.n == b.n && same(a.a, b.a) &&
           same(a.s, b.s) && a.s_dnn == b.s_dnn && same(a.t, b.t) && a.tauto == b.tauto &&
           same(a.dmax, b.dmax) && a.dmax_dnn == b.dmax_dnn && a.is_dmax == b.is_dmax &&
           a.linkage == b.linkage && a.m == b.m && a.verbosity == b.verbosity &&
           same(a.dnn, b.dnn) && same(a.t_used, b.t_used) && a.tauto_used == b.tauto_used &&
           a.removed_clusters == b.removed_clusters;
}

// The most triplets the record can make on `points` points: n per point, and no more
// than the pairs of the other k - 1 neighbours.
std::size_t triplet_bound(std::size_t points, std::size_t k, std::size_t n) {
    const std::size_t others = (k < points ? k : points) - 1;
    const std::size_t pairs = others < 2 ? 0 : others * (others - 1) / 2;
    return points * (n < pairs ? n : pairs);
}

void check_result(const PointCloud& cloud, const QuorvelParameters& given,
                  const QuorvelParameters& used,
                  const std::vector<std::vector<std::size_t>>& clusters,
                  const std::vector<double>& cdist) {
    for (const auto& cluster : clusters) {
        if (cluster.empty()) finding("empty cluster");
        for (std::size_t i = 0; i < cluster.size(); ++i) {
            if (cluster[i] >= cloud.size()) finding("point index outside the cloud");
            // Gap splitting lists a piece in traversal order; the mapping sorts.
            if (!given.is_dmax && i > 0 && !(cluster[i - 1] < cluster[i]))
                finding("cluster not strictly ascending");
        }
    }
    for (std::size_t i = 1; i < cdist.size(); ++i)
        if (!(cdist[i - 1] <= cdist[i])) finding("merge heights not ascending or NaN");
    if (used.r_dnn || used.s_dnn || used.dmax_dnn) finding("a relative flag survived");
    if (used.tauto_used != given.tauto) finding("tauto_used differs from tauto");
    if (!(used.r > 0) || !(used.s > 0)) finding("a used length is not positive");
    const bool needs_dnn = given.r_dnn || given.s_dnn || (given.is_dmax && given.dmax_dnn);
    if (needs_dnn && !(std::isfinite(used.dnn) && used.dnn > 0)) finding("unusable dNN accepted");
    if (!needs_dnn && used.dnn != given.dnn) finding("dNN changed although not needed");
}

}  // namespace

// The large-radius warning would flood the fuzzer's log; the console is not under test.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static std::ostream discarded(nullptr);
    host::set_console(&discarded);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes in(data, size);
    const std::size_t points = in.byte() % (max_points + 1);
    const std::uint8_t flags = in.byte();

    QuorvelParameters p;
    p.r_dnn = flags & 1;
    p.s_dnn = flags & 2;
    p.tauto = flags & 4;
    p.dmax_dnn = flags & 8;
    p.is_dmax = flags & 16;
    const bool ordered = flags & 32;
    const bool own_indices = flags & 64;
    // Points spread along x, so that lines and their triplets are common.
    const bool along_x = flags & 128;

    p.r = in.number();
    p.a = in.number();
    p.s = in.number();
    p.t = in.number();
    p.dmax = in.number();
    p.k = in.count();
    p.n = in.count();
    p.m = in.count();
    const std::uint8_t link = in.byte();
    p.linkage = static_cast<Linkage>(link < 240 ? link % 3 : static_cast<std::int32_t>(in.raw64()));
    p.verbosity = 0;  // higher levels write files into the working directory
    if (p.n <= p.k && triplet_bound(points, p.k, p.n) > max_triplets)
        p.n = points ? max_triplets / points : 1;

    PointCloud cloud;
    cloud.setOrdered(ordered);
    for (std::size_t i = 0; i < points; ++i) {
        double x = in.number();
        const double y = in.number();
        const double z = in.number();
        if (along_x) x = static_cast<double>(i) + x / 64.0;
        cloud.push_back(Point(x, y, z, own_indices ? in.count() : i));
    }

    const QuorvelParameters given = p;
    std::vector<double> cdist;
    try {
        const auto clusters = quorvel(cloud, p, &cdist);
        check_result(cloud, given, p, clusters, cdist);
    } catch (const std::invalid_argument&) {
        if (!same_record(p, given)) finding("a refusal changed the record");
    } catch (const fenv_error&) {
        if (!same_record(p, given)) finding("a refusal changed the record");
    }
    return 0;
}
