// Pieces parted where tracks meet. Where many tracks leave one vertex, two of them that leave
// it in nearly opposite directions look like one straight curve through it, and the cut takes
// them for one piece. What gives the vertex away is the other tracks: their pieces end there.
#pragma once

#include <vector>

#include "cloud/point.h"
#include "postprocess/cloud_index.h"
#include "postprocess/cover_cut.h"

// Splits each piece's path at the vertex, at least 5 spacings from either of its ends, near
// which (within 3 of its spacings) the most other pieces end, if at least 4 do. Ends of pieces
// that run beside the path (within 25 degrees of its direction there) do not count: they are
// the breaks of a neighbouring curve, not tracks leaving a vertex. The piece's points go with
// their nearest path vertex; a side with fewer than m + 2 points is dropped. index is over
// cloud.
void split_at_vertices(std::vector<CoverPiece>& pieces, const PointCloud& cloud, CloudIndex& index,
                       const CoverOptions& options);
