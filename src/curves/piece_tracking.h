// Curves followed from the pieces of a cut as a tracker follows tracks: from the middle of each
// piece on through the cloud in both directions, one point at a time, along the shape fitted to
// the track's last stretch (end_fit.h), across the gaps of random sampling and through other
// curves, and tracks that continue one another joined. Where curves run a few spacings apart
// (parallel lines, the turns of interleaved helices), the cut's pieces step from one to the next
// across the gaps, while a track that knows how its curve bends keeps to it.
#pragma once

#include <vector>

#include "cloud/point.h"
#include "curves/piece.h"
#include "geometry/cloud_index.h"

// The tracks grown from the curve-like pieces (chance pieces aside), the largest piece first.
// A piece that lies mostly on tracks grown before it starts none; a track that lies mostly on
// tracks grown before it is dropped. A track ends where nothing lies ahead near its way on,
// where it comes round to its own other end, and where four or more pieces end beside it (tracks
// leaving a vertex). Tracks whose ends meet and whose two last stretches fit one curve are then
// joined. No track steps, nor joins, across more than longest_step (a gap the caller gives).
// Each track holds its piece's points and those its path took, its path their order along it;
// its spacing is its piece's. The knobs are options.tracking's, the vertex rule's
// options.vertices.
std::vector<CoverPiece> track_pieces(const std::vector<CoverPiece>& pieces, const PointCloud& cloud,
                                     CloudIndex& index, double longest_step,
                                     const CoverOptions& options);
