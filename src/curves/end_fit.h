// The shape of a curve near the end of a path through its points, fitted to the path's last
// stretch: a line, or an arc of a circle whose points drift steadily across its plane (a turn of
// a helix), so that where the curve goes on past a gap can be told from the stretch before it.
#pragma once

#include <vector>

#include "curves/finder_options.h"
#include "geometry/vec3.h"

struct EndFit {
    bool arc = false;
    Vec3 end{0, 0, 0};  // the stretch's last point
    // a line: through the stretch's centroid, pointing on past the end
    Vec3 centroid{0, 0, 0};
    Vec3 direction{0, 0, 0};
    // an arc: its centre, the axes u, v of its plane and the normal w
    Vec3 centre{0, 0, 0}, u{0, 0, 0}, v{0, 0, 0}, w{0, 0, 0};
    double radius = 0.0;
    double sense = 1.0;      // the way round (of the phase in the u, v plane) the stretch runs
    double end_phase = 0.0;  // the end's phase, counted on along the stretch
    double drift0 = 0.0;     // offset along w at phase 0 ...
    double drift1 = 0.0;     // ... and its change per radian
    // the points' root mean square offset from the fit, made larger for the parameters fitted
    double spread = 0.0;
    double length = 0.0;  // of the stretch, along its points
};

// The fit to a stretch of at least three points in their order along the curve, its end last. An
// arc is taken where it bends clearly (a radius under options.arc_within_lengths lengths of the
// stretch) and explains the points better than a line by more than its extra parameters cost (the
// Bayesian information criterion): a jittered straight stretch bends by chance. The points lying
// far off a first fit (options.outlier_factor times its spread, the end excepted) are left out of a
// second, unless second is false. With helix, the arc's plane is turned to where a circle and a
// steady drift across it fit best: a long stretch of a helix tilts the plane of its points, which
// takes up part of the rise, and a circle in that plane falls back where the helix climbs on.
EndFit fit_end(const std::vector<Vec3>& stretch, const EndFitOptions& options, bool second = true,
               bool helix = false);

// The same with the arc's plane normal given (the axis of a helix, told from a longer stretch);
// a line where the points lie in too nearly straight a line across it.
EndFit fit_end_about(const std::vector<Vec3>& stretch, Vec3 normal, const EndFitOptions& options);

// Where q lies against a fit: how far on past the end along the curve (negative behind it), and
// how far off the curve. An arc is followed at most half a turn either way.
struct EndOffset {
    double ahead;
    double off;
};
EndOffset end_offset(const EndFit& fit, Vec3 q);

// The way the fit runs on at its end (a unit vector).
Vec3 end_direction(const EndFit& fit);

// How far off the fit each point of a stretch in order along the curve (its end last) lies, each
// measured on the turn of the curve it lies on, counted back from the end: a stretch of a helix
// may run back more than half a turn.
std::vector<double> stretch_offsets(const EndFit& fit, const std::vector<Vec3>& stretch);
