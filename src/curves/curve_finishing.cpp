// The finishing of a cut's curve-like pieces: stretches a piece's band leaves out judged on
// their own, pieces followed on past their ends, parted at vertices, joined end to end, merged
// where they run along one stretch, and each curve given the points of its band.
#include "curves/curve_finishing.h"

#include <utility>

#include "curves/curve_band.h"
#include "curves/overlap_merging.h"
#include "curves/piece_extension.h"
#include "curves/piece_joining.h"
#include "curves/piece_judgement.h"
#include "curves/vertex_split.h"
#include "geometry/cloud_index.h"
#include "host.h"

namespace {

// A piece can hold a stretch of another curve as a branch off its path; its band leaves that
// stretch out. The points a piece's band leaves out (and no other band holds) are judged on
// their own, and the curve-like pieces among them, about as dense as the piece they came
// from, join the others, so the curve they belong to can take them back.
void add_left_out_pieces(std::vector<CoverPiece>& pieces,
                         const std::vector<std::vector<std::size_t>>& bands,
                         const PointCloud& cloud, const CoverOptions& options) {
    std::vector<char> in_band(cloud.size(), 0);
    for (const auto& band : bands)
        for (std::size_t p : band) in_band[p] = 1;
    const std::size_t count = pieces.size();
    for (std::size_t i = 0; i < count; ++i) {
        host::check_interrupt_anywhere();
        std::vector<std::size_t> left;
        for (std::size_t p : pieces[i].points)
            if (!in_band[p]) left.push_back(p);
        if (left.size() < options.m + 2) continue;
        const double spacing = pieces[i].spacing;
        for (CoverPiece& piece : split_and_judge(left, cloud, options))
            if (piece.curve_like && piece.points.size() >= options.m + 2 &&
                piece.spacing <= options.finishing.left_out_density * spacing)
                pieces.push_back(std::move(piece));
    }
}

}  // namespace

std::vector<std::vector<std::size_t>> finish_curves(std::vector<CoverPiece> pieces,
                                                    const PointCloud& cloud,
                                                    const CoverOptions& options) {
    CloudIndex index(cloud);
    add_left_out_pieces(pieces, curve_bands(pieces, cloud, index, options.band), cloud, options);
    extend_pieces(pieces, cloud, index, options);
    split_at_vertices(pieces, cloud, index, options);
    pieces = join_pieces(std::move(pieces), cloud, index, options);
    const std::size_t joined = pieces.size();
    std::vector<std::vector<std::size_t>> bands = merge_overlapping(pieces, cloud, index, options);
    if (pieces.size() == joined) return bands;
    // a merged piece may now continue another end to end
    return curve_bands(join_pieces(std::move(pieces), cloud, index, options), cloud, index,
                       options.band);
}
