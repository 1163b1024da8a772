// The knobs of the curve finder: one record per step, its defaults the tuned values, gathered
// in CoverOptions and handed down with it, so that a benchmark varies them without editing
// code. Lengths are in spacings (a piece's median tree edge) unless said otherwise, angles in
// degrees, description lengths in nats. Values that follow from elsewhere (the metric's cap for
// perpendicular triplets, the four digits a printed cut has) or that change only the speed stay
// in the files that use them.
#pragma once

#include <cstddef>

// The candidate cuts and the choice among them (cover_cut).
struct CutChoiceOptions {
    // Candidate cuts from the median merge height up, cuts_per_doubling for each doubling of the
    // height, as many as reach the highest merge but at least least_cuts + 1 and at most
    // most_cuts + 1 of them.
    double cuts_per_doubling = 2.0;
    double least_cuts = 22.0;
    double most_cuts = 200.0;
    // the highest cut whose curve-like pieces cover this share of the most points any cut covers
    double share_of_best = 0.98;
    // how much shorter, a point, a cut beside the chosen one must describe the cloud to be taken
    double shorter_by = 0.2;
};

// Where a path steps across to a curve beside it (path_rung.h).
struct RungOptions {
    double rung_spacings = 2.5;  // the step's length and the stretches' offset, at least
    double side_spacings = 6.0;  // length of the stretches before and after the step
    double same_way_degrees = 45.0;
    double check_spacings = 15.0;  // length of the longer stretches that confirm a step
};

// When a piece looks like one curve (piece_judgement.h).
struct JudgementOptions {
    double gap_factor = 12.0;  // median tree edges: a longer edge is a gap the piece splits at
    // A tree edge is long, for a point alone in a gap, beyond bridge_factor times the tree's
    // bridge_quantile edge: well past the gaps that points drawn at random along a curve leave.
    double bridge_factor = 3.0;
    double bridge_quantile = 0.9;
    double min_ratio = 0.8;  // of the tree's length on its longest path, at least
    // no sharper turn than this between chords of turn_chord_factor spacings
    double max_turn_degrees = 60.0;
    double turn_chord_factor = 8.0;
    // Where steady turns are allowed (pieces joined end to end), a sharper turn passes if it is
    // an arc's: at most steady_turn_degrees over the whole chord, and over half the chord between
    // steady_least_share and steady_share of that (an arc turns about half as much there, a
    // corner all of it, one further off, such as a hook at a path's end, hardly any of it).
    double steady_turn_degrees = 130.0;
    double steady_share = 0.7;
    double steady_least_share = 0.3;
    // ordered points this far (in median tree edges) from both order neighbours are strays
    double stray_factor = 3.0;
    // A piece that is not curve-like is judged again without the leaves of its tree whose edge is
    // stray_leaf_factor times its median edge, where they are at most stray_leaf_share of its
    // points: noise hanging off a dense curve, each a branch the longest path does not carry.
    double stray_leaf_factor = 5.0;
    double stray_leaf_share = 0.05;
    // Nats a point by which a curve-like piece must describe its points longer as a curve than as
    // noise to be taken for noise that lines up by chance. In dense noise such pieces grow with
    // the cut and would carry the coverage up past the cut that holds the true curves; a sparse
    // true curve describes little shorter than noise, but not this much longer.
    double chance_margin = 5.0;
    std::size_t chance_sample = 64;  // points whose offsets are measured, about
    RungOptions rungs;
};

// How long a description of the cloud a set of curves gives (description_length.h).
struct DescriptionOptions {
    std::size_t line_neighbours = 6;  // a point's offset is from the line through these
    double price_factor = 2.0;        // a curve's price, in dims x log(N)
    // lengths below this share of the cloud's extent count as this share: coinciding points and
    // curves without jitter must not cost minus infinity
    double length_floor = 1e-9;
    // The box in which noise would lie is at least this share of its longest side wide in every
    // direction: a cloud that is one jittered curve along an axis has a box as thin as the
    // jitter, in which scattered points would describe it as well as the curve does.
    double thinnest_share = 1.0 / 12.0;
};

// The stretches a piece's band leaves out, judged on their own (curve_finishing.h).
struct FinishingOptions {
    // such a stretch is taken for a curve's only where its spacing is at most this many times
    // that of the piece it came from
    double left_out_density = 2.0;
};

// The points of a curve (curve_band.h).
struct BandOptions {
    double smooth_factor = 3.0;  // spacings on either side of a path vertex
    // The band's half-width in the typical distance of the piece's own points to its path: about
    // four standard deviations of jitter across the curve.
    double band_factor = 6.0;
    double reach_factor = 6.0;  // spacings; the band is never wider
    double floor_factor = 0.5;  // spacings; the band is never narrower
};

// How a path leaves one of its ends (path_end.h).
struct PathEndOptions {
    double chord_factor = 8.0;       // spacings over which an end's direction is measured
    double min_length = 4.0;         // spacings; shorter paths have no direction to follow
    std::size_t direction_span = 3;  // vertices either side of one a path's way there is told over
};

// Following a piece past its ends through the free points (piece_extension.h).
struct ExtensionOptions {
    double step_reach = 5.0;      // spacings ahead of the end a next point may lie
    double lateral_cap = 2.0;     // spacings off the predicted continuation at most
    double lateral_floor = 0.25;  // spacings; for paths without scatter
    double scatter_factor = 3.0;  // times the path's typical scatter
    // meeting the end (its last end_vertices) of a piece running the same way ends a walk
    double same_way_degrees = 30.0;
    std::size_t end_vertices = 4;
    double owner_search = 3.0;  // spacings around a point for the place on its piece's path
    // looking further past a gap, where the path's longest tenth of steps reach random_steps
    // spacings: gap_steps of those steps ahead of the end, at most gap_cap spacings
    double random_steps = 2.0;
    double gap_steps = 4.0;
    double gap_cap = 12.0;
};

// Where tracks meet (vertex_split.h).
struct VertexOptions {
    // a vertex: at least end_count other pieces end within reach_spacings of a path
    std::size_t end_count = 4;
    double reach_spacings = 3.0;
    double end_margin = 5.0;  // spacings of a split from the piece's own ends
    // ends running this close to the path's way are a neighbouring curve's breaks
    double beside_degrees = 25.0;
};

// Pieces that continue one another end to end (piece_joining.h).
struct JoiningOptions {
    double reach = 20.0;             // spacings between joined ends at most
    double lateral_limit = 5.0;      // spacings off each end's line at most
    double drift_cap = 5.0;          // spacings more where the curves turn
    double max_bend_degrees = 40.0;  // beyond the turn the curvature explains
    // spacings from every step of the stretch to a point: gaps between points drawn at random
    // along a curve reach several spacings; a true gap is longer
    double occupied_within = 5.0;
    double junction_reach = 4.0;    // spacings from the stretch between the two ends
    std::size_t junction_ends = 2;  // other ends there that make a junction
    // Ends that run along the stretch (within along_degrees of it) are those of neighbouring
    // parallel curves; they do not hold back a pair that closely continues each other's line.
    double along_degrees = 15.0;
    double close_lateral = 1.5;  // spacings off each end's line at most
    double close_bend_degrees = 15.0;
    // across a stretch another piece runs through
    double crossing_lateral_limit = 10.0;  // spacings, instead of lateral_limit
    double crossing_bend_degrees = 60.0;   // instead of max_bend_degrees
    double crossing_within = 1.5;          // spacings from the stretch's middle to that piece
    double crossing_band = 1.5;            // spacings from the stretch of the points it adds
    double crossing_narrow_band = 0.75;    // instead, where with those it is no curve
    // Points of no piece along a stretch whose union split there fill it when they lie within
    // fill_band spacings of it and leave no gap along it longer than fill_gap spacings.
    double fill_band = 1.0;
    double fill_gap = 6.0;
    // Spacings of path each of two pieces needs for their union to be judged with steady turns
    // allowed: a chord of the turn test; a shorter piece tells little of how its curve turns.
    double steady_min_length = 8.0;
    // closing a piece on itself
    double loop_reach = 0.5;         // of the piece's length, between its ends at most
    double loop_min_length = 30.0;   // spacings; shorter pieces are not closed
    double loop_end_degrees = 80.0;  // each end's angle to the chord at most
};

// Pieces along the same stretch of one curve (overlap_merging.h).
struct MergingOptions {
    std::size_t min_shared = 10;  // points both bands hold, at least
    double min_share = 0.3;       // of the smaller band, at least
};

// Curves that chance made (noise_curves.h).
struct NoiseOptions {
    // nats a point by which dropping a curve must shorten the description for the curve to be
    // taken for a chance alignment of noise
    double margin = 0.5;
};

// Curves that repeat another (duplicate_curves.h).
struct DuplicateOptions {
    double shared_share = 0.9;  // of the smaller curve's points on the larger
    double near_share = 0.9;    // of the larger curve's points near the smaller
    double near_spacings = 3.0;
};

// The shape fitted to a track's last stretch (end_fit.h).
struct EndFitOptions {
    // an arc is taken where its radius is under this many lengths of the stretch
    double arc_within_lengths = 10.0;
    double outlier_factor = 3.0;  // spreads off a first fit a point is left out of the second
    std::size_t least_kept = 5;   // points a second fit needs
    // parameters fitted besides the points' offsets, for which the spread is made larger
    double fitted_parameters = 5.0;
    // parameters an arc fits beyond a line's (the centre's place in the plane, the plane's turn
    // about the line, the drift), priced by the Bayesian information criterion
    double arc_parameters = 3.0;
    int circle_steps = 20;  // Gauss-Newton steps of the circle fit, at most
    // the search for a helix's axis: tilts of the plane's normal, in radians about
    double tilt_step = 0.15;
    int tilt_rounds = 60;
};

// Curves followed from the pieces as tracks (piece_tracking.h).
struct TrackingOptions {
    // The seed: the middle of a piece's path, seed_spacings long, less its points lying more than
    // seed_off_factor spreads off its fit (a piece can take a few points of a curve beside it).
    double seed_spacings = 25.0;
    double seed_off_factor = 2.5;
    // The stretch fitted at a track's end: this many spacings of path, and at least this many
    // points.
    double stretch_spacings = 25.0;
    std::size_t stretch_points = 15;
    // A helix's axis is told from a stretch axis_spacings long, of at least twice stretch_points,
    // where the arc about it explains the last stretch within axis_share of the stretch's own
    // spread; it is told again every axis_every points the track grows.
    double axis_spacings = 50.0;
    double axis_share = 1.2;
    std::size_t axis_every = 8;
    // The next point: within reach_spacings of the end and ahead of it, off the continuation by at
    // most off_factor spreads (within off_floor and off_cap spacings), a margin that grows with
    // the square of the way ahead over the stretch's length; of those, the one for which half its
    // offset squared, in spreads, plus its way ahead, in spacings, is least. Those within
    // near_spacings are looked at first.
    double reach_spacings = 12.0;
    double near_spacings = 6.0;
    double off_factor = 4.0;
    double off_floor = 0.5;
    double off_cap = 2.5;
    // A track steps no farther than gap_steps times the long_step_quantile of its last steps_seen
    // steps (once it has least_steps): points drawn at random along a curve leave gaps of a few
    // such steps, a true gap is longer.
    double gap_steps = 4.0;
    double long_step_quantile = 0.9;
    std::size_t steps_seen = 50;
    std::size_t least_steps = 10;
    std::size_t closing_points = 5;  // of a path's first points, those that may close it
    double covered_share = 0.5;      // seeds and tracks lying this much on tracks grown before
    std::size_t least_path = 5;      // points of a piece's path that seed a track, at least
    // Joining tracks: ends within link_reach spacings (and the reach of each track's steps), each
    // end's last link_side spacings (and at least link_side_points points) fitted together no
    // more than link_ratio times as far off as the closer fitted of the two alone, and link_share
    // of their points within link_off of its spread; not where junction_ends other ends lie
    // within junction_reach spacings of the link (their ways not along it, within along_degrees).
    double link_reach = 12.0;
    double link_side = 12.0;
    std::size_t link_side_points = 10;
    double link_ratio = 1.5;
    double link_off = 3.0;
    double link_share = 0.9;
    double junction_reach = 4.0;
    std::size_t junction_ends = 2;
    double along_degrees = 15.0;
    EndFitOptions fit;
};

// How thick a run's curves are (curve_thickness.h).
struct ThicknessOptions {
    std::size_t least_points = 12;  // of a curve that is measured
    double reach_spacings = 10.0;   // the neighbourhood whose principal line is taken
    std::size_t sample_size = 200;  // points of a curve whose neighbourhoods are measured
    std::size_t least_neighbours = 5;
    // A neighbourhood is measured where its principal line carries this share of its spread at
    // least, and a curve where at least half of its neighbourhoods are: where tracks meet at a
    // vertex, a piece of many of them spreads every way and is no strip, however many points
    // lie across it.
    double line_share = 0.75;
};

// Curves that are pieces of a blob or a surface (curve_thickness.h: line_share_of): a curve of
// at least least_points points of whose neighbourhoods (its points within reach_spacings of its
// spacing, and again within wide_reach_spacings) fewer than least_line_share lie along a line
// at either reach spreads every way, as no curve does, not even where curves cross or tracks
// meet. The paths a cut finds through a 3-D Gaussian blob measure at most 0.01; the curves of
// the benchmark's scenes, dense strips among them, lie along a line at one reach or the other
// but in a few small pieces. A band across a surface is a strip at these reaches, and stays.
struct BlobOptions {
    std::size_t least_points = 12;
    double least_line_share = 0.05;
    double reach_spacings = 3.0;
    double wide_reach_spacings = 10.0;
};

// The options of the cover rule: what a cut is asked for (m, the gap, the tracks) and the knobs
// of every step, each step's in its record.
struct CoverOptions {
    std::size_t m = 5;       // fewest triplets of a cluster
    bool gap_given = false;  // split at gap instead of judgement.gap_factor median tree edges
    double gap = 0.0;
    // the cut's pieces are also followed on as tracks, and taken where they describe the cloud
    // shorter; off where only the finished curves are wanted
    bool tracks = true;
    // a piece may turn more sharply than the limit where it turns steadily, as an arc does: for
    // the unions of pieces that meet end to end, not for the pieces of a cut
    bool steady_turns = false;

    CutChoiceOptions choice;
    JudgementOptions judgement;
    DescriptionOptions description;
    FinishingOptions finishing;
    BandOptions band;
    PathEndOptions path_end;
    ExtensionOptions extension;
    VertexOptions vertices;
    JoiningOptions joining;
    MergingOptions merging;
    NoiseOptions noise;
    DuplicateOptions duplicates;
    TrackingOptions tracking;
};

// A cut that differs per branch of the triplet dendrogram (persistent_clusters.h).
struct PersistenceOptions {
    // fewest triplets of a cluster: smaller groups are points falling off a cluster, not
    // clusters of their own
    std::size_t least_triplets = 3;
};

// Short curves sampled more sparsely along than they lie apart (sparse_curves.h).
struct SparseOptions {
    PersistenceOptions persistence;
    // a point of a piece lies on its fit within this many of the fit's spreads; no point of
    // two joined pieces lies further off the union's fit than this many of the tighter one's
    double tube_spreads = 3.0;
    // the curves are made of pieces whose points lie within this many spreads of their first
    // fits (the triplets of a wide neighbourhood bring in hits of other tracks and noise);
    // the choice of the route judges pieces cut at tube_spreads
    double outlier_spreads = 2.0;
    // two pieces continue one another where the fit of their union spreads at most this many
    // times as far as the tighter of the two
    double joined_spread = 2.0;
    // ends of other pieces looked at from each end, and within how many of the longer piece's
    // lengths
    std::size_t join_candidates = 8;
    double join_reach = 1.0;
    std::size_t join_rounds = 4;
    // the least spread a piece's fit is given, in its spacings along: points in an exact line
    // must not make every other point an outlier
    double spread_floor = 0.01;
    // A piece lines up beyond chance where fewer points as close to its fit than its own are
    // expected, from the points around it (within this many of its tube's radii), in
    // N^tests_exponent tries.
    double background_tubes = 8.0;
    double tests_exponent = 1.0;
    // a point on several pieces stays on those it lies within this many spreads of as close
    // to as to the closest (each in its own piece's spreads)
    double shared_spreads = 1.0;
    EndFitOptions fit;
    DescriptionOptions description;
};
