// Triplets as the curve finder holds them: the cloud positions of each triplet's three points.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

using TripletPoints = std::vector<std::array<std::size_t, 3>>;

// The points of the triplets (positions in triplet_points), ascending and each once, in a
// cloud of cloud_size points. A large group is gathered by marking the cloud, which beats
// sorting three entries per triplet.
std::vector<std::size_t> points_of(const std::vector<std::size_t>& triplets,
                                   const TripletPoints& triplet_points, std::size_t cloud_size);
