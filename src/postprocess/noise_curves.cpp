#include "postprocess/noise_curves.h"

#include <algorithm>
#include <cmath>

#include "host.h"
#include "postprocess/description_length.h"

std::vector<std::vector<std::size_t>> drop_noise_curves(
    std::vector<std::vector<std::size_t>> curves, const PointCloud& cloud, double margin) {
    const DescriptionScale scale = description_scale(cloud);
    if (!scale.informative || curves.empty()) return curves;
    const std::size_t n = cloud.size();
    const std::size_t count = curves.size();
    // the curves on each point, in the curves' order, laid end to end
    std::vector<std::size_t> first(n + 1, 0);
    for (const auto& curve : curves)
        for (std::size_t p : curve) ++first[p + 1];
    for (std::size_t p = 0; p < n; ++p) first[p + 1] += first[p];
    std::vector<std::size_t> on(first[n]);
    {
        std::vector<std::size_t> fill(first.begin(), first.end() - 1);
        for (std::size_t c = 0; c < count; ++c)
            for (std::size_t p : curves[c]) on[fill[p]++] = c;
    }
    // what a point costs on each curve: which curve, and its place along and across it;
    // curves too short to have a place are never dropped
    std::vector<char> alive(count, 1), droppable(count, 1);
    std::vector<double> unit(count, 0.0);
    for (std::size_t c = 0; c < count; ++c) {
        if (curves[c].size() < 3) {
            droppable[c] = 0;
            unit[c] =
                scattered_cost(curves[c].size(), scale) / static_cast<double>(curves[c].size());
            continue;
        }
        const double size = static_cast<double>(curves[c].size());
        unit[c] = scale.log_n - std::log(size) + curve_place(curves[c], cloud, scale);
    }
    const double price = curve_price(scale);
    // A point is described by the first curve on it; without that curve, by the next one, or
    // as noise. What dropping a curve saves: its price and its points' costs on it, less their
    // costs on the next curves and as noise. Dropping one changes the sums of the curves its
    // points lie on only, so those points are taken out of the sums and put back.
    std::vector<double> saving(count, price);
    std::vector<std::size_t> orphans(count, 0);
    std::size_t noise = 0;
    auto account = [&](std::size_t p, bool add) {
        std::size_t by = count, next = count;
        for (std::size_t k = first[p]; k < first[p + 1] && next == count; ++k) {
            if (!alive[on[k]]) continue;
            if (by == count)
                by = on[k];
            else
                next = on[k];
        }
        if (by == count) {
            add ? ++noise : --noise;
            return;
        }
        const double own = unit[by] - (next == count ? 0.0 : unit[next]);
        saving[by] += add ? own : -own;
        if (next == count) add ? ++orphans[by] : --orphans[by];
    };
    for (std::size_t p = 0; p < n; ++p) account(p, true);
    for (;;) {
        host::check_interrupt();
        const double noise_cost = scattered_cost(noise, scale);
        std::size_t worst = count;
        double most = 0.0;
        for (std::size_t c = 0; c < count; ++c) {
            if (!alive[c] || !droppable[c]) continue;
            const double size = static_cast<double>(curves[c].size());
            const double s =
                (saving[c] - (scattered_cost(noise + orphans[c], scale) - noise_cost)) / size;
            if (s > margin && (worst == count || s > most)) {
                worst = c;
                most = s;
            }
        }
        if (worst == count) break;
        for (std::size_t p : curves[worst]) account(p, false);
        alive[worst] = 0;
        for (std::size_t p : curves[worst]) account(p, true);
    }
    std::vector<std::vector<std::size_t>> kept;
    for (std::size_t c = 0; c < count; ++c)
        if (alive[c]) kept.push_back(std::move(curves[c]));
    return kept;
}
