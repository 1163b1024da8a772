// Where a piece's path steps across from one curve to another running beside it. The cut can
// take two parallel curves a few spacings apart (lines side by side, neighbouring turns of
// interleaved helices) for one piece whose tree runs along one, steps over and runs on along
// the other; its longest path then turns no more than a gentle curve does.
#pragma once

#include <cstddef>
#include <vector>

#include "curves/finder_options.h"
#include "geometry/vec3.h"

// The place k on a path (its vertices line, their cumulative lengths arc; spacing, its
// piece's median tree edge) of the first edge from k to k + 1 that steps across (by default):
// at least 2.5 spacings long, with the path running the same way (within 45 degrees) over 6
// spacings before it and 6 after it, and those two stretches lying apart, across each one's
// way, by 2.5 spacings more than the turn between them explains; where stretches of 15
// spacings fit and run the same way, they must lie so apart too. A gap along one curve leaves the
// stretches on one line; a noise point the path visits leaves it on its line again. no_vertex
// (path_end.h) where there is none.
std::size_t find_rung(const std::vector<Vec3>& line, const std::vector<double>& arc, double spacing,
                      const RungOptions& options);
