// The record that steers one run of the pipeline: its inputs, and the values the driver
// reports back after the run. Also the check that refuses unusable inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "cloud/point.h"
#include "hclust/linkage.h"

struct QuorvelParameters {
    double r = 0.0;
    bool r_dnn = false;
    std::size_t k = 0;
    std::size_t n = 0;
    double a = 0.0;
    double s = 0.0;
    bool s_dnn = false;
    double t = 0.0;
    bool tauto = false;
    double dmax = 0.0;
    bool dmax_dnn = false;
    bool is_dmax = false;
    Linkage linkage = SINGLE;
    std::size_t m = 5;
    std::int32_t verbosity = 0;
    // Front ends only: triplets that run across neighbouring curves are passed over.
    bool skip_rungs = false;
    // Front ends only: a centre's pairs are ranked by how unlikely so straight a pair is by
    // chance among as many neighbours, rather than by their bend alone.
    bool chance_ranked = false;

    // Written by the driver.
    double dnn = 0.0;
    double t_used = std::numeric_limits<double>::quiet_NaN();
    bool tauto_used = false;
    std::size_t removed_clusters = 0;
};

// True when the record can be used (err is then emptied); otherwise false with the message
// of the first broken rule in err. Never throws for a bad record. A NaN length breaks its
// rule. After the twelve rules on the record, the cloud's coordinates must be finite and
// within [-1e150, 1e150], and their spacing (dNN) must not underflow when squared. Prints a
// warning on host::console() for a radius above 1e6.
bool validate_parameters(const PointCloud& cloud, const QuorvelParameters& params,
                         std::string& err);
