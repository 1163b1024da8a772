// Pieces parted where tracks meet. Where many tracks leave one vertex, two of them that leave
// it in nearly opposite directions look like one straight curve through it, and the cut takes
// them for one piece. What gives the vertex away is the other tracks: their pieces end there.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "cloud/point.h"
#include "curves/piece.h"
#include "geometry/cloud_index.h"
#include "geometry/vec3.h"
#include "kdtree/kdtree.h"

// Splits each piece's path at the vertex, at least 5 spacings from either of its ends, near
// which (within 3 of its spacings) the most other pieces end, if at least 4 do (the defaults of
// options.vertices). Ends of pieces that run beside the path (within 25 degrees of its
// direction there) do not count: they are the breaks of a neighbouring curve, not tracks
// leaving a vertex. The piece's points go with their nearest path vertex; a side with fewer
// than m + 2 points is dropped. index is over cloud.
void split_at_vertices(std::vector<CoverPiece>& pieces, const PointCloud& cloud, CloudIndex& index,
                       const CoverOptions& options);

// The two ends of every piece's path with the way the path runs there, and a tree of their
// places, for counting the pieces that end near a place: where many tracks leave one vertex, the
// cloud near it holds far more points than ends. Not to be queried from two threads at once.
struct PieceEnd {
    std::size_t point;  // cloud position
    std::size_t piece;
    Vec3 direction;
};
class PieceEnds {
  public:
    PieceEnds(const std::vector<CoverPiece>& pieces, const PointCloud& cloud,
              const PathEndOptions& options);
    const std::vector<PieceEnd>& ends() const { return ends_; }
    // The ends whose points lie within r of v, inclusive, as positions in ends(); overwritten
    // by the next query.
    const std::vector<std::size_t>& within(Vec3 v, double r);

  private:
    std::vector<PieceEnd> ends_;
    std::vector<Kdtree::KdNode> entries_;
    std::unique_ptr<Kdtree::KdTree> tree_;
    std::vector<std::size_t> found_;
};

// How many pieces other than self end within r of v, not counting those whose end runs beside
// way (within options.beside_degrees of it either way): a path passing v at way meets a vertex
// there when options.end_count do within options.reach_spacings of its spacing.
std::size_t pieces_ending_near(Vec3 v, Vec3 way, double r, std::size_t self, PieceEnds& ends,
                               const VertexOptions& options);
