#include "curves/triplet_points.h"

#include <algorithm>

std::vector<std::size_t> points_of(const std::vector<std::size_t>& triplets,
                                   const TripletPoints& triplet_points, std::size_t cloud_size) {
    std::vector<std::size_t> points;
    if (3 * triplets.size() >= cloud_size / 8) {
        std::vector<unsigned char> marked(cloud_size, 0);
        for (std::size_t t : triplets)
            for (std::size_t p : triplet_points[t]) marked[p] = 1;
        for (std::size_t p = 0; p < cloud_size; ++p)
            if (marked[p]) points.push_back(p);
        return points;
    }
    points.reserve(3 * triplets.size());
    for (std::size_t t : triplets)
        points.insert(points.end(), triplet_points[t].begin(), triplet_points[t].end());
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}
