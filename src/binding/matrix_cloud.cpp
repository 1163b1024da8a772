/*
 * Carries points from R into a PointCloud and cluster ids back out as an R list. Both directions
 * keep the row order, so element i of the list belongs to row i of the matrix.
 */
#include "binding/matrix_cloud.h"

#include <cstddef>
#include <stdexcept>

PointCloud cloud_from_matrix(const Rcpp::NumericMatrix& M, bool ordered) {
    const int rows = M.nrow();
    // A matrix without rows passes whatever its width, since the loop below then reads nothing.
    if (rows > 0 && M.ncol() < 3)
        throw std::invalid_argument(
            "[quorvel] the point matrix needs three columns (x, y, z); pass z = 0 for 2-D points");
    const std::size_t n = static_cast<std::size_t>(rows);
    PointCloud cloud;
    cloud.setOrdered(ordered);
    cloud.reserve(n);
    // Column-major storage: x, y and z of row i lie one column length apart.
    const double* values = M.begin();
    for (std::size_t i = 0; i < n; ++i)
        cloud.push_back(Point(values[i], values[i + n], values[i + 2 * n], i));
    return cloud;
}

Rcpp::List labels_of(const PointCloud& cloud) {
    Rcpp::List labels(cloud.size());
    for (std::size_t i = 0; i < cloud.size(); ++i) {
        const auto& ids = cloud[i].cluster_ids;
        Rcpp::IntegerVector numbers(ids.size());
        std::size_t j = 0;
        // Ids count from 0 inside the library, so the set {0, 2} reaches R as 1, 3.
        for (std::size_t id : ids) numbers[j++] = static_cast<int>(id + 1);
        labels[i] = numbers;
    }
    return labels;
}
