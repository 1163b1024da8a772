#include "curves/end_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

namespace {

using Mat3 = std::array<std::array<double, 3>, 3>;

// The eigenvectors of a symmetric 3 x 3 matrix, as the columns of vec, by falling eigenvalue
// (Jacobi rotations).
void eigen_symmetric(Mat3 a, Mat3& vec, std::array<double, 3>& val) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) vec[i][j] = i == j ? 1.0 : 0.0;
    for (int sweep = 0; sweep < 50; ++sweep) {
        const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
        const double diagonal = a[0][0] * a[0][0] + a[1][1] * a[1][1] + a[2][2] * a[2][2];
        if (!(off > 1e-30 * diagonal)) break;
        for (int p = 0; p < 2; ++p)
            for (int q = p + 1; q < 3; ++q) {
                if (a[p][q] == 0.0) continue;
                const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
                const double t =
                    (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                for (int k = 0; k < 3; ++k) {
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < 3; ++k) {
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (int k = 0; k < 3; ++k) {
                    const double vkp = vec[k][p], vkq = vec[k][q];
                    vec[k][p] = c * vkp - s * vkq;
                    vec[k][q] = s * vkp + c * vkq;
                }
            }
    }
    std::array<int, 3> order{0, 1, 2};
    std::sort(order.begin(), order.end(), [&](int i, int j) { return a[i][i] > a[j][j]; });
    Mat3 sorted;
    for (int c = 0; c < 3; ++c) {
        val[c] = a[order[c]][order[c]];
        for (int r = 0; r < 3; ++r) sorted[r][c] = vec[r][order[c]];
    }
    vec = sorted;
}

// Solves the 3 x 3 system m x = b by elimination with pivoting; false where it is singular.
bool solve3(Mat3 m, std::array<double, 3> b, std::array<double, 3>& x) {
    double scale = 0.0;
    for (const auto& row : m)
        for (double e : row) scale = std::max(scale, std::fabs(e));
    if (!(scale > 0)) return false;
    for (int c = 0; c < 3; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 3; ++r)
            if (std::fabs(m[r][c]) > std::fabs(m[pivot][c])) pivot = r;
        if (!(std::fabs(m[pivot][c]) > 1e-14 * scale)) return false;
        std::swap(m[c], m[pivot]);
        std::swap(b[c], b[pivot]);
        for (int r = c + 1; r < 3; ++r) {
            const double f = m[r][c] / m[c][c];
            for (int k = c; k < 3; ++k) m[r][k] -= f * m[c][k];
            b[r] -= f * b[c];
        }
    }
    for (int c = 2; c >= 0; --c) {
        double s = b[c];
        for (int k = c + 1; k < 3; ++k) s -= m[c][k] * x[k];
        x[c] = s / m[c][c];
    }
    return std::isfinite(x[0]) && std::isfinite(x[1]) && std::isfinite(x[2]);
}

Vec3 column(const Mat3& m, int c) { return {m[0][c], m[1][c], m[2][c]}; }

double wrap(double phi) { return std::remainder(phi, 2 * pi); }

double path_length(const std::vector<Vec3>& pts) {
    double total = 0.0;
    for (std::size_t k = 1; k < pts.size(); ++k) total += norm(pts[k] - pts[k - 1]);
    return total;
}

Vec3 centroid_of(const std::vector<Vec3>& pts) {
    Vec3 c{0, 0, 0};
    for (const Vec3& p : pts) c = c + p;
    return (1.0 / static_cast<double>(pts.size())) * c;
}

// The principal axes of the points about c, by falling spread (their spreads in spread).
Mat3 principal_axes(const std::vector<Vec3>& pts, Vec3 c, std::array<double, 3>* spread = nullptr) {
    Mat3 cov{};
    for (const Vec3& p : pts) {
        const Vec3 d = p - c;
        const std::array<double, 3> e{d.x, d.y, d.z};
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) cov[r][k] += e[r] * e[k];
    }
    Mat3 vec;
    std::array<double, 3> val;
    eigen_symmetric(cov, vec, val);
    if (spread != nullptr) *spread = val;
    return vec;
}

// The circle through points with plane coordinates (a, b), least squares in the offsets from
// it, started from the algebraic fit; false where the points lie too nearly in a line.
bool fit_circle(const std::vector<double>& a, const std::vector<double>& b, int steps, double& ca,
                double& cb, double& radius) {
    Mat3 m{};
    std::array<double, 3> rhs{0, 0, 0};
    const std::size_t n = a.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::array<double, 3> row{2 * a[i], 2 * b[i], 1.0};
        const double y = a[i] * a[i] + b[i] * b[i];
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) m[r][c] += row[r] * row[c];
            rhs[r] += row[r] * y;
        }
    }
    std::array<double, 3> x{};
    if (!solve3(m, rhs, x)) return false;
    ca = x[0];
    cb = x[1];
    const double r2 = x[2] + ca * ca + cb * cb;
    if (!(r2 > 0)) return false;
    radius = std::sqrt(r2);
    for (int step = 0; step < steps; ++step) {
        Mat3 jtj{};
        std::array<double, 3> jtf{0, 0, 0};
        for (std::size_t i = 0; i < n; ++i) {
            const double dx = a[i] - ca, dy = b[i] - cb;
            const double r = std::sqrt(dx * dx + dy * dy);
            if (!(r > 0)) continue;
            const std::array<double, 3> j{-dx / r, -dy / r, -1.0};
            const double f = r - radius;
            for (int p = 0; p < 3; ++p) {
                for (int q = 0; q < 3; ++q) jtj[p][q] += j[p] * j[q];
                jtf[p] -= j[p] * f;
            }
        }
        std::array<double, 3> d{};
        if (!solve3(jtj, jtf, d)) break;
        ca += d[0];
        cb += d[1];
        radius += d[2];
        if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < 1e-18 * radius * radius) break;
    }
    return std::isfinite(radius) && radius > 0;
}

// The plane axes u, v for normal w, u as near the given direction as it can be.
void axes_for(Vec3 w, Vec3 along, Vec3& u, Vec3& v) {
    u = unit(along - dot(along, w) * w);
    v = cross(w, u);
}

void set_spread(EndFit& fit, const std::vector<Vec3>& pts) {
    double sum = 0.0;
    for (const double off : stretch_offsets(fit, pts)) sum += off * off;
    fit.spread = std::sqrt(sum / static_cast<double>(pts.size()));
}

EndFit line_fit(const std::vector<Vec3>& pts, Vec3 c, Vec3 dir) {
    EndFit fit;
    fit.end = pts.back();
    fit.length = path_length(pts);
    fit.centroid = c;
    fit.direction = dot(pts.back() - pts.front(), dir) < 0 ? -dir : dir;
    set_spread(fit, pts);
    return fit;
}

// The arc in the plane through c with axes u, v and normal w, drifting along w as a line in
// its phase; false where the points lie too nearly in a line in that plane.
bool arc_in_plane(const std::vector<Vec3>& pts, Vec3 c, Vec3 u, Vec3 v, Vec3 w,
                  const EndFitOptions& options, EndFit& fit) {
    const std::size_t n = pts.size();
    std::vector<double> a(n), b(n);
    for (std::size_t i = 0; i < n; ++i) {
        a[i] = dot(pts[i] - c, u);
        b[i] = dot(pts[i] - c, v);
    }
    fit = EndFit{};
    fit.end = pts.back();
    fit.length = path_length(pts);
    fit.centroid = c;
    double ca = 0, cb = 0, radius = 0;
    if (!fit_circle(a, b, options.circle_steps, ca, cb, radius) ||
        !(radius < options.arc_within_lengths * fit.length))
        return false;
    fit.arc = true;
    fit.centre = c + ca * u + cb * v;
    fit.u = u;
    fit.v = v;
    fit.w = w;
    fit.radius = radius;
    std::vector<double> phase(n), h(n);
    double mp = 0, mh = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3 rel = pts[i] - fit.centre;
        phase[i] = std::atan2(dot(rel, v), dot(rel, u));
        if (i > 0) phase[i] = phase[i - 1] + wrap(phase[i] - phase[i - 1]);
        h[i] = dot(rel, w);
        mp += phase[i];
        mh += h[i];
    }
    fit.sense = phase[n - 1] >= phase[0] ? 1.0 : -1.0;
    fit.end_phase = phase[n - 1];
    mp /= static_cast<double>(n);
    mh /= static_cast<double>(n);
    double spp = 0, sph = 0;
    for (std::size_t i = 0; i < n; ++i) {
        spp += (phase[i] - mp) * (phase[i] - mp);
        sph += (phase[i] - mp) * (h[i] - mh);
    }
    fit.drift1 = spp > 0 ? sph / spp : 0.0;
    fit.drift0 = mh - fit.drift1 * mp;
    set_spread(fit, pts);
    return std::isfinite(fit.spread);
}

// The tilt (s, t) of the normal w + s u + t v at which cost is least, by a simplex search from
// no tilt.
template <typename Cost>
std::array<double, 2> least_tilt(const Cost& cost, double step, int rounds) {
    std::array<std::array<double, 2>, 3> at{{{0, 0}, {step, 0}, {0, step}}};
    std::array<double, 3> value;
    for (int k = 0; k < 3; ++k) value[k] = cost(at[k][0], at[k][1]);
    auto blend = [](const std::array<double, 2>& p, const std::array<double, 2>& q, double f) {
        return std::array<double, 2>{p[0] + f * (q[0] - p[0]), p[1] + f * (q[1] - p[1])};
    };
    for (int round = 0; round < rounds; ++round) {
        std::array<int, 3> o{0, 1, 2};
        std::sort(o.begin(), o.end(), [&](int i, int j) { return value[i] < value[j]; });
        const int best = o[0], mid = o[1], worst = o[2];
        if (!(value[worst] - value[best] > 1e-6 * value[best])) break;
        const std::array<double, 2> centre = blend(at[best], at[mid], 0.5);
        const std::array<double, 2> reflected = blend(centre, at[worst], -1.0);
        const double fr = cost(reflected[0], reflected[1]);
        if (fr < value[best]) {
            const std::array<double, 2> expanded = blend(centre, at[worst], -2.0);
            const double fe = cost(expanded[0], expanded[1]);
            at[worst] = fe < fr ? expanded : reflected;
            value[worst] = std::min(fe, fr);
        } else if (fr < value[mid]) {
            at[worst] = reflected;
            value[worst] = fr;
        } else {
            const std::array<double, 2> contracted = blend(centre, at[worst], 0.5);
            const double fc = cost(contracted[0], contracted[1]);
            if (fc < value[worst]) {
                at[worst] = contracted;
                value[worst] = fc;
            } else {
                for (int k : {mid, worst}) {
                    at[k] = blend(at[best], at[k], 0.5);
                    value[k] = cost(at[k][0], at[k][1]);
                }
            }
        }
    }
    int best = 0;
    for (int k = 1; k < 3; ++k)
        if (value[k] < value[best]) best = k;
    return at[best];
}

EndFit fit_once(const std::vector<Vec3>& pts, bool helix, const EndFitOptions& options) {
    const Vec3 c = centroid_of(pts);
    std::array<double, 3> spread;
    const Mat3 axes = principal_axes(pts, c, &spread);
    const Vec3 u = column(axes, 0), v = column(axes, 1), w = column(axes, 2);
    EndFit fit;
    if (!arc_in_plane(pts, c, u, v, w, options, fit)) return line_fit(pts, c, u);
    // The arc has more to fit than a line: it is taken only where it explains the points so
    // much better that the extra parameters are worth their price (the Bayesian information
    // criterion). A stretch of a straight noisy curve would otherwise bend towards a curve
    // beside it a gap ahead.
    const EndFit line = line_fit(pts, c, u);
    const double n = static_cast<double>(pts.size());
    if (!(n * std::log(line.spread * line.spread / (fit.spread * fit.spread)) >
          options.arc_parameters * std::log(n)))
        return line;
    // points in a plane (a 2-D cloud) have no rise to take up
    if (!helix || !(spread[2] > 1e-12 * spread[0])) return fit;
    auto tilted = [&](double s, double t, EndFit& out) {
        const Vec3 normal = unit(w + s * u + t * v);
        Vec3 uu, vv;
        axes_for(normal, u, uu, vv);
        return arc_in_plane(pts, c, uu, vv, normal, options, out);
    };
    EndFit scratch;
    const std::array<double, 2> tilt = least_tilt(
        [&](double s, double t) {
            return tilted(s, t, scratch) ? scratch.spread : std::numeric_limits<double>::infinity();
        },
        options.tilt_step, options.tilt_rounds);
    EndFit turned;
    if (tilted(tilt[0], tilt[1], turned) && turned.spread < fit.spread) fit = turned;
    return fit;
}

// The stretch moved to its centroid and scaled to a root mean square distance of 1 from it, so
// that the fit's sums neither overflow nor underflow whatever the cloud's scale; from_frame
// moves a fit made there back.
struct Frame {
    Vec3 origin{0, 0, 0};
    double scale = 1.0;
};

Frame frame_of(const std::vector<Vec3>& pts) {
    Frame frame;
    frame.origin = centroid_of(pts);
    double sum = 0.0;
    for (const Vec3& p : pts) {
        const Vec3 d = p - frame.origin;
        sum += dot(d, d);
    }
    const double rms = std::sqrt(sum / static_cast<double>(pts.size()));
    if (rms > 0 && std::isfinite(rms)) frame.scale = rms;
    return frame;
}

std::vector<Vec3> into_frame(const std::vector<Vec3>& pts, const Frame& frame) {
    std::vector<Vec3> out;
    out.reserve(pts.size());
    for (const Vec3& p : pts) out.push_back((1.0 / frame.scale) * (p - frame.origin));
    return out;
}

EndFit from_frame(EndFit fit, const Frame& frame) {
    auto place = [&](Vec3 p) { return frame.origin + frame.scale * p; };
    fit.end = place(fit.end);
    fit.centroid = place(fit.centroid);
    fit.centre = place(fit.centre);
    fit.radius *= frame.scale;
    fit.drift0 *= frame.scale;
    fit.drift1 *= frame.scale;
    fit.spread *= frame.scale;
    fit.length *= frame.scale;
    return fit;
}

void widen_for_parameters(EndFit& fit, std::size_t count, const EndFitOptions& options) {
    const double n = static_cast<double>(count);
    fit.spread *= std::sqrt(n / std::max(n - options.fitted_parameters, 1.0));
}

}  // namespace

EndOffset end_offset(const EndFit& fit, Vec3 q) {
    if (!fit.arc) {
        const double ahead = dot(q - fit.end, fit.direction);
        const Vec3 rel = q - fit.centroid;
        const Vec3 across = rel - dot(rel, fit.direction) * fit.direction;
        return {ahead, norm(across)};
    }
    const Vec3 rel = q - fit.centre;
    const double h = dot(rel, fit.w);
    const Vec3 in_plane = rel - h * fit.w;
    const double radial = norm(in_plane) - fit.radius;
    const double phase = std::atan2(dot(rel, fit.v), dot(rel, fit.u));
    const double turned = wrap(fit.sense * (phase - fit.end_phase));
    const double across = h - (fit.drift0 + fit.drift1 * (fit.end_phase + fit.sense * turned));
    return {turned * fit.radius, std::sqrt(radial * radial + across * across)};
}

Vec3 end_direction(const EndFit& fit) {
    if (!fit.arc) return fit.direction;
    const double phase = fit.end_phase;
    const Vec3 round = fit.radius * (std::cos(phase) * fit.v - std::sin(phase) * fit.u);
    return unit(fit.sense * (round + fit.drift1 * fit.w));
}

std::vector<double> stretch_offsets(const EndFit& fit, const std::vector<Vec3>& stretch) {
    std::vector<double> out(stretch.size());
    if (!fit.arc) {
        for (std::size_t i = 0; i < stretch.size(); ++i) out[i] = end_offset(fit, stretch[i]).off;
        return out;
    }
    double counted = fit.end_phase;
    for (std::size_t k = stretch.size(); k-- > 0;) {
        const Vec3 rel = stretch[k] - fit.centre;
        const double h = dot(rel, fit.w);
        const double radial = norm(rel - h * fit.w) - fit.radius;
        counted += wrap(std::atan2(dot(rel, fit.v), dot(rel, fit.u)) - counted);
        const double across = h - (fit.drift0 + fit.drift1 * counted);
        out[k] = std::sqrt(radial * radial + across * across);
    }
    return out;
}

EndFit fit_end(const std::vector<Vec3>& stretch, const EndFitOptions& options, bool second,
               bool helix) {
    const Frame frame = frame_of(stretch);
    const std::vector<Vec3> local = into_frame(stretch, frame);
    EndFit fit = fit_once(local, helix, options);
    std::size_t used = local.size();
    if (second) {
        const double far = options.outlier_factor * fit.spread;
        const std::vector<double> offs = stretch_offsets(fit, local);
        std::vector<Vec3> kept;
        for (std::size_t i = 0; i + 1 < local.size(); ++i)
            if (offs[i] <= far) kept.push_back(local[i]);
        kept.push_back(local.back());
        if (kept.size() < local.size() && kept.size() >= options.least_kept) {
            fit = fit_once(kept, helix, options);
            used = kept.size();
        }
    }
    widen_for_parameters(fit, used, options);
    return from_frame(fit, frame);
}

EndFit fit_end_about(const std::vector<Vec3>& stretch, Vec3 normal, const EndFitOptions& options) {
    const Frame frame = frame_of(stretch);
    const std::vector<Vec3> local = into_frame(stretch, frame);
    const Vec3 c = centroid_of(local);
    const Vec3 along = column(principal_axes(local, c), 0);
    EndFit fit;
    Vec3 u, v;
    axes_for(normal, along, u, v);
    if (!(norm(u) > 0.5) || !arc_in_plane(local, c, u, v, normal, options, fit))
        fit = line_fit(local, c, along);
    widen_for_parameters(fit, local.size(), options);
    return from_frame(fit, frame);
}
