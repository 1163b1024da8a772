// Pieces parted where tracks meet. Where many tracks leave one vertex, two of them that leave
// it in nearly opposite directions look like one straight curve through it, and the cut takes
// them for one piece. What gives the vertex away is the other tracks: their pieces end there.
#pragma once

#include <cstddef>
#include <vector>

#include "cloud/point.h"
#include "curves/piece.h"
#include "geometry/cloud_index.h"
#include "geometry/vec3.h"

// Splits each piece's path at the vertex, at least 5 spacings from either of its ends, near
// which (within 3 of its spacings) the most other pieces end, if at least 4 do (the defaults of
// options.vertices). Ends of pieces that run beside the path (within 25 degrees of its
// direction there) do not count: they are the breaks of a neighbouring curve, not tracks
// leaving a vertex. The piece's points go with their nearest path vertex; a side with fewer
// than m + 2 points is dropped. index is over cloud.
void split_at_vertices(std::vector<CoverPiece>& pieces, const PointCloud& cloud, CloudIndex& index,
                       const CoverOptions& options);

// The two ends of every piece's path with the way the path runs there, for counting the pieces
// that end near a place.
struct PieceEnd {
    std::size_t point;  // cloud position
    std::size_t piece;
    Vec3 direction;
};
using PieceEnds = std::vector<PieceEnd>;  // ordered by cloud position
PieceEnds piece_ends(const std::vector<CoverPiece>& pieces, const PointCloud& cloud,
                     const PathEndOptions& options);

// How many pieces other than self end within r of v, not counting those whose end runs beside
// way (within options.beside_degrees of it either way): a path passing v at way meets a vertex
// there when options.end_count do within options.reach_spacings of its spacing.
std::size_t pieces_ending_near(Vec3 v, Vec3 way, double r, std::size_t self, const PieceEnds& ends,
                               CloudIndex& index, const VertexOptions& options);
