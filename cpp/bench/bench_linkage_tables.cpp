// The triplet single linkage on large synthetic clouds: times the clustering stage and writes
// its whole merge table (merge, heights, leaf order) to a file, so that tables made by two
// builds, or by the spanning tree and the scan in one build, can be compared byte for byte.
//
//   bench_linkage_tables CLOUD POINTS [--seed S] [--scan | --tree | --mst] [--dump FILE]
//                        [--compare FILE]
//
// CLOUD: curves2d (lines, arcs and sines of 800 points in a square, 20 % uniform noise, the
// density the same at every size) or tracks3d (cells of eight straight and curved tracks of 60
// leaving a vertex, 20 % uniform noise in each cell). The cloud is smoothed and its triplets
// formed with the front ends' defaults (r = 2 dNN, s = 0.3 dNN, k = 13, n = 2, a = 0.03).
// --scan forces the pruned scan (the spanning tree is not tried), --tree the spanning tree at
// any size (the default takes it from 300,000 triplets on); --mst times the spanning tree alone. Prints one line: cloud points triplets seconds_triplets seconds_linkage from_tree
// tree_queries tie_queries exact (metric evaluations).
// --compare exits with status 1 when the table differs from the one in FILE.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cloud/point.h"
#include "hclust/dendrogram.h"
#include "hclust/triplet_stage/triplet_single_linkage.h"
#include "hclust/triplet_stage/triplet_spanning_tree.h"
#include "pipeline/curve_run.h"
#include "pipeline/stages.h"
#include "triplets/metric.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

PointCloud curves2d(std::size_t n, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> jitter(0.0, 0.03);
    const double side = std::sqrt(static_cast<double>(n)) * 1.5;
    const std::size_t curves = std::max<std::size_t>(1, n / 1000);
    const auto on_curve =
        static_cast<std::size_t>(std::llround(0.8 * static_cast<double>(n) / curves));
    std::vector<Point> points;
    const double pi = std::acos(-1.0);
    for (std::size_t c = 0; c < curves; ++c) {
        const double cx = side * (0.25 + 0.5 * unit(rng)), cy = side * (0.25 + 0.5 * unit(rng));
        const double angle = pi * unit(rng), length = 0.4 * side;
        for (std::size_t i = 0; i < on_curve; ++i) {
            const double s = unit(rng);
            double x = 0, y = 0;
            switch (c % 3) {
            case 0: x = (s - 0.5) * length; break;
            case 1: {
                const double radius = 0.2 * side, a = s * length / radius;
                x = radius * std::cos(a);
                y = radius * std::sin(a);
                break;
            }
            default: x = (s - 0.5) * length; y = 0.05 * side * std::sin(s * 4 * pi);
            }
            points.emplace_back(cx + std::cos(angle) * x - std::sin(angle) * y + jitter(rng),
                                cy + std::sin(angle) * x + std::cos(angle) * y + jitter(rng), 0.0,
                                0);
        }
    }
    while (points.size() < n) points.emplace_back(side * unit(rng), side * unit(rng), 0.0, 0);
    std::shuffle(points.begin(), points.end(), rng);
    PointCloud cloud;
    for (std::size_t i = 0; i < points.size(); ++i)
        cloud.push_back(Point(points[i].x, points[i].y, points[i].z, i));
    return cloud;
}

PointCloud tracks3d(std::size_t n, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> normal(0.0, 1.0);
    constexpr double cell = 130.0, length = 60.0;
    const std::size_t per_cell = 600;  // 480 on tracks, 120 noise
    const std::size_t cells = std::max<std::size_t>(1, (n + per_cell - 1) / per_cell);
    const auto across = static_cast<std::size_t>(std::ceil(std::cbrt(static_cast<double>(cells))));
    std::vector<Point> points;
    for (std::size_t c = 0; c < cells && points.size() < n; ++c) {
        const double ox = cell * static_cast<double>(c % across);
        const double oy = cell * static_cast<double>(c / across % across);
        const double oz = cell * static_cast<double>(c / across / across);
        const double vx = ox + cell / 2, vy = oy + cell / 2, vz = oz + cell / 2;
        for (int t = 0; t < 8; ++t) {
            double d[3] = {normal(rng), normal(rng), normal(rng)};
            const double norm = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            for (double& v : d) v /= norm;
            // every other track bends: an arc of radius 80-200 in a plane through d
            const bool bent = t % 2 == 1;
            const double radius = 80 + 120 * unit(rng);
            double side[3] = {-d[1], d[0], 0.0};
            const double sn = std::sqrt(side[0] * side[0] + side[1] * side[1]);
            if (sn < 1e-6) {
                side[0] = 1;
                side[1] = 0;
            } else {
                side[0] /= sn;
                side[1] /= sn;
            }
            for (int i = 0; i < 60; ++i) {
                const double s = length * unit(rng);
                double along = s, off = 0;
                if (bent) {
                    along = radius * std::sin(s / radius);
                    off = radius * (1 - std::cos(s / radius));
                }
                points.emplace_back(vx + along * d[0] + off * side[0] + 0.2 * normal(rng),
                                    vy + along * d[1] + off * side[1] + 0.2 * normal(rng),
                                    vz + along * d[2] + off * side[2] + 0.2 * normal(rng), 0);
            }
        }
        for (int i = 0; i < 120; ++i)
            points.emplace_back(ox + cell * unit(rng), oy + cell * unit(rng), oz + cell * unit(rng),
                                0);
    }
    points.resize(std::min(points.size(), n));
    std::shuffle(points.begin(), points.end(), rng);
    PointCloud cloud;
    for (std::size_t i = 0; i < points.size(); ++i)
        cloud.push_back(Point(points[i].x, points[i].y, points[i].z, i));
    return cloud;
}

std::vector<char> table_bytes(const std::vector<int>& merge, const std::vector<double>& height,
                              const std::vector<int>& order) {
    std::vector<char> bytes;
    auto put = [&](const void* p, std::size_t size) {
        const char* c = static_cast<const char*>(p);
        bytes.insert(bytes.end(), c, c + size);
    };
    const std::uint64_t rows = height.size();
    put(&rows, sizeof rows);
    put(merge.data(), merge.size() * sizeof(int));
    put(height.data(), height.size() * sizeof(double));
    put(order.data(), order.size() * sizeof(int));
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: bench_linkage_tables curves2d|tracks3d POINTS [--seed S] [--scan] "
                     "[--dump FILE] [--compare FILE]\n";
        return 2;
    }
    const std::string kind = argv[1];
    const auto points = static_cast<std::size_t>(std::atoll(argv[2]));
    unsigned seed = 1;
    bool scan = false, mst = false, tree = false;
    std::string dump, compare;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seed" && i + 1 < argc) {
            seed = static_cast<unsigned>(std::atoi(argv[++i]));
        } else if (a == "--mst") {
            mst = true;
        } else if (a == "--tree") {
            tree = true;
        } else if (a == "--scan") {
            scan = true;
        } else if (a == "--dump" && i + 1 < argc) {
            dump = argv[++i];
        } else if (a == "--compare" && i + 1 < argc) {
            compare = argv[++i];
        } else {
            std::cerr << "bench_linkage_tables: unknown argument " << a << "\n";
            return 2;
        }
    }
    if (kind != "curves2d" && kind != "tracks3d") {
        std::cerr << "bench_linkage_tables: unknown cloud " << kind << "\n";
        return 2;
    }
    const PointCloud cloud = kind == "curves2d" ? curves2d(points, seed) : tracks3d(points, seed);

    auto start = std::chrono::steady_clock::now();
    QuorvelParameters used = front_end_parameters();
    make_lengths_absolute(cloud, used, false);
    const FormedTriplets formed = formed_triplets(cloud, used);
    const double seconds_triplets = seconds_since(start);
    std::vector<TripletLine> lines;
    lines.reserve(formed.triplets.size());
    for (const triplet& t : formed.triplets) lines.push_back(triplet_line(t));
    const std::size_t n = lines.size();

    if (mst) {
        std::vector<merge_step> edges;
        SpanningTreeStats ts;
        start = std::chrono::steady_clock::now();
        const PrunedLinkageOptions defaults;
        const LineTree tree(lines, defaults.axis_weight * used.s, defaults.leaf_size);
        const NearestLines nearest =
            nearest_lines(tree, ScaleTripletMetric(used.s), defaults.nearest, &ts);
        const bool ok =
            triplet_spanning_tree(tree, ScaleTripletMetric(used.s), nearest, edges, 0.0, &ts);
        std::printf("mst %s %zu ok %d %.3f s rounds %llu queries %llu exact %llu nodes %llu\n",
                    kind.c_str(), n, ok ? 1 : 0, seconds_since(start),
                    (unsigned long long)ts.rounds, (unsigned long long)ts.queries,
                    (unsigned long long)ts.exact, (unsigned long long)ts.nodes);
        return 0;
    }
    std::vector<int> merge(2 * (n - 1)), order(n);
    std::vector<double> height(n - 1);
    PrunedLinkageOptions options;
    options.kernel = chosen_filter_kernel();
    if (scan) options.tree_from = static_cast<std::size_t>(-1);
    if (tree) options.tree_from = 0;

    PrunedLinkageStats stats;
    start = std::chrono::steady_clock::now();
    triplet_single_linkage(lines, ScaleTripletMetric(used.s), merge.data(), height.data(), options,
                           &stats);
    const double seconds_linkage = seconds_since(start);
    // the leaf order as the R front end gets it
    {
        std::vector<int> size(n - 1);
        for (std::size_t i = 0; i + 1 < n; ++i) {
            const int a = merge[i], b = merge[n - 1 + i];
            size[i] = (a < 0 ? 1 : size[a - 1]) + (b < 0 ? 1 : size[b - 1]);
        }
        order_nodes(static_cast<int>(n), merge.data(), size.data(), order.data());
    }
    std::printf("%s %zu %zu %.3f %.3f %d %llu %llu %llu\n", kind.c_str(), cloud.size(), n,
                seconds_triplets, seconds_linkage, stats.from_tree ? 1 : 0,
                static_cast<unsigned long long>(stats.tree.queries),
                static_cast<unsigned long long>(stats.level.queries),
                static_cast<unsigned long long>(stats.exact));
    const std::vector<char> bytes = table_bytes(merge, height, order);
    if (!dump.empty()) {
        std::ofstream out(dump, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::cerr << "bench_linkage_tables: cannot write " << dump << "\n";
            return 2;
        }
    }
    if (!compare.empty()) {
        std::ifstream in(compare, std::ios::binary);
        const std::vector<char> other((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
        const bool same = other == bytes;
        std::printf("%s: %s (%zu bytes)\n", compare.c_str(), same ? "identical" : "DIFFERENT",
                    bytes.size());
        return same ? 0 : 1;
    }
    return 0;
}
