// When a piece looks like one curve: a cluster's Euclidean tree split at gaps, each piece
// judged by its straightness (longest path against total length), its sharpest turn at the
// scale of eight point spacings and its steps across to a curve beside it; pieces of noise
// that line up by chance told apart by their description length.
#pragma once

#include <cstddef>
#include <vector>

#include "cloud/point.h"
#include "curves/description_length.h"
#include "curves/piece.h"
#include "geometry/edge.h"

// Splits the point set at gaps (edges of its Euclidean tree longer than the gap, pieces of
// at least m + 2 points kept unless nothing was split) and judges each piece (options.judgement,
// with steady turns where options.steady_turns); a piece that is curve-like only without a few
// points hanging off its tree far out comes without them.
std::vector<CoverPiece> split_and_judge(const std::vector<std::size_t>& points,
                                        const PointCloud& cloud, const CoverOptions& options);

// The pieces of a point set of at least three points, given its Euclidean tree with squared
// lengths (as euclidean_mst gives it), as split_and_judge gives them.
std::vector<CoverPiece> split_tree(const std::vector<std::size_t>& points,
                                   const std::vector<Edge>& squared, const PointCloud& cloud,
                                   const CoverOptions& options);

// Whether a curve-like piece describes its points longer as a curve than as noise by more than
// options.chance_margin nats a point, the rest of the cloud taken for noise (scale, the cloud's
// description_scale): as noise a point costs its place in the cloud's box; on the piece, which
// curve it is on, its place along the piece's path and its offset across it, and its share of the
// curve's price. Points of noise that line up by chance.
bool chance_piece(const CoverPiece& piece, const PointCloud& cloud, const DescriptionScale& scale,
                  const JudgementOptions& options);

// The share of the curves' points (a point counted once per curve it is on) that lie on curves
// whose every piece, split and judged as split_and_judge does with options but one triplet a
// cluster, looks like one curve: how far finished curves still pass the judgement their pieces
// passed. 1 for no curves.
double curve_like_share(const std::vector<std::vector<std::size_t>>& curves,
                        const PointCloud& cloud, CoverOptions options);
