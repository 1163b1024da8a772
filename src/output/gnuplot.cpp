/*
 * Builds gnuplot scripts that carry their points inline, as blocks read from '-' and closed by a
 * line holding e. Gnuplot consumes such blocks in the order of the plot entries, so entries and
 * data must be written in the same sequence. The console script is assembled in separate string
 * streams, because entries and data come from one pass over the groups but belong in different
 * places. Three-dimensional scripts set explicit axis ranges from the bounding box and use splot;
 * two-dimensional ones use plot and leave the ranges to gnuplot.
 */
#include "output/gnuplot.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "host.h"

namespace {

void write_data_line(std::ostream& out, const Point& p, bool is2d) {
    out << p.x << " " << p.y;
    if (!is2d) out << " " << p.z;
    out << "\n";
}

// A flat axis gets one unit of room on either side, or gnuplot refuses the range.
void write_range(std::ostream& out, char axis, double lo, double hi, const char* tail) {
    out << "set " << axis << "range [";
    // Equal bounds take the second branch: lo = hi = 3 gives the range 2:4.
    if (hi > lo)
        out << lo << ":" << hi;
    else
        out << lo - 1 << ":" << hi + 1;
    out << tail;
}

void write_ranges(std::ostream& out, const Point& min, const Point& max, const char* z_tail) {
    write_range(out, 'x', min.x, max.x, "]\n");
    write_range(out, 'y', min.y, max.y, "]\n");
    write_range(out, 'z', min.z, max.z, z_tail);
}

std::string colour_text(std::size_t k) {
    // Exactly enough for the hash sign, six hex digits and the terminator; no channel exceeds 255,
    // so the colour never needs a seventh digit.
    char text[8];
    std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(compute_cluster_colour(k)));
    return text;
}

void require_points(const PointCloud& cloud, const char* who) {
    if (cloud.empty()) throw std::invalid_argument(std::string(who) + ": cloud must not be empty");
}

}  // namespace

std::uint32_t compute_cluster_colour(std::size_t k) {
    // The three remainders give 19 red, 7 green and 3 blue levels, so colours repeat after 19 * 7
    // * 3 = 399 curves. For k = 1, a is 23 and the remainders 4, 2 and 2 give 56, 85 and 255,
    // which is #3855ff.
    const std::size_t a = 23 * k;
    const auto red = static_cast<std::uint32_t>((static_cast<double>(a % 19) / 18.0) * 255.0);
    const auto green = static_cast<std::uint32_t>((static_cast<double>(a % 7) / 6.0) * 255.0);
    const auto blue = static_cast<std::uint32_t>(static_cast<double>(a % 3) * 0.5 * 255.0);
    return red * 65536 + green * 256 + blue;
}

void find_min_max_point(const PointCloud& cloud, Point& min, Point& max) {
    require_points(cloud, "find_min_max_point()");
    min = cloud.front();
    max = cloud.front();
    for (const Point& p : cloud) {
        // The else is sound because min and max start at the same point, so no value can lie below
        // one and above the other.
        if (p.x < min.x)
            min.x = p.x;
        else if (p.x > max.x)
            max.x = p.x;
        if (p.y < min.y)
            min.y = p.y;
        else if (p.y > max.y)
            max.y = p.y;
        if (p.z < min.z)
            min.z = p.z;
        else if (p.z > max.z)
            max.z = p.z;
    }
}

void clusters_to_gnuplot(const PointCloud& cloud,
                         const std::vector<std::vector<std::size_t>>& groups) {
    require_points(cloud, "clusters_to_gnuplot()");
    const bool is2d = cloud.is2d();

    // Positions of the points not yet drawn by a curve; what is left at the end is noise.
    std::vector<std::size_t> noise_candidates(cloud.size());
    for (std::size_t i = 0; i < cloud.size(); ++i) noise_candidates[i] = i;

    Point min, max;
    find_min_max_point(cloud, min, max);

    std::ostringstream header, entries, noise_data, curve_data;
    // Numbers are formatted in these streams, so the console receives finished text and its own
    // number format is never changed.
    for (std::ostringstream* text : {&header, &entries, &noise_data, &curve_data})
        text->setf(std::ios_base::fixed, std::ios_base::floatfield);

    if (is2d)
        header << "plot";
    else
        write_ranges(header, min, max, "]\nsplot ");

    for (std::size_t k = 0; k < groups.size(); ++k) {
        const auto& cluster = groups[k];
        // Skips both entry and data block, keeping the two in step; k still advances, so later
        // clusters keep their colours.
        if (cluster.empty()) continue;
        entries << " '-' with points lc '" << colour_text(k);
        const auto& first_ids = cloud.at(cluster.front()).cluster_ids;
        if (first_ids.size() > 1) {
            entries << "' title 'overlap ";
            const char* separator = "";
            for (std::size_t id : first_ids) {
                entries << separator << id;
                separator = ";";
            }
        } else {
            // An unlabelled first point falls back on the cluster's own number.
            entries << "' title 'curve " << (first_ids.empty() ? k : *first_ids.begin());
        }
        entries << "',";

        for (std::size_t index : cluster) {
            const Point& p = cloud.at(index);
            // Matches by coordinates and removes at most one candidate per cluster member. If two
            // points coincide and only one is in a cluster, the other stays noise. A point shared
            // by two clusters is drawn in both, though its second search normally finds nothing.
            // The scan makes the cost grow with cluster members times remaining candidates.
            for (auto it = noise_candidates.begin(); it != noise_candidates.end(); ++it) {
                const Point& q = cloud[*it];
                if (q.x == p.x && q.y == p.y && q.z == p.z) {
                    noise_candidates.erase(it);
                    // Erasing invalidates the iterator, so the loop must end here.
                    break;
                }
            }
            write_data_line(curve_data, p, is2d);
        }
        curve_data << "e\n";
    }
    entries << "\n";

    const char* noise_entry = "";
    if (!noise_candidates.empty()) {
        noise_entry = " '-' with points lc 'red' title 'noise',";
        for (std::size_t i : noise_candidates) write_data_line(noise_data, cloud[i], is2d);
        noise_data << "e\n";
    }

    // Everything was built first, so a failure above leaves the console untouched.
    host::console() << header.str() << noise_entry << entries.str() << noise_data.str()
                    << curve_data.str() << "pause mouse keypress\n";
}

bool debug_gnuplot(const PointCloud& cloud, const PointCloud& smoothed, const char* fname) {
    // Has to precede the stream's construction, which would already truncate an existing file.
    require_points(cloud, "debug_gnuplot()");
    std::ofstream out(fname);
    out.setf(std::ios_base::fixed, std::ios_base::floatfield);
    if (!out.is_open()) {
        host::console() << "[Error] could not save under '" << fname << std::endl;
        return false;
    }

    Point min, max;
    // The box covers the original cloud only, so in three dimensions smoothed points outside it
    // fall outside the plotted range.
    find_min_max_point(cloud, min, max);
    const bool is2d = cloud.is2d();
    if (is2d) {
        out << "plot ";
    } else {
        write_ranges(out, min, max, "]\n ");
        out << "splot ";
    }
    out << "'-' with points lc 'black' title 'original', '-' with points lc 'red' title "
           "'smoothed'\n";
    for (const Point& p : cloud) write_data_line(out, p, is2d);
    out << "e\n";
    for (const Point& p : smoothed) write_data_line(out, p, is2d);
    out << "e\npause mouse keypress\n";

    // A full disk or a failing close must not pass for a saved file.
    out.close();
    if (out.fail()) {
        host::console() << "[Error] could not save under '" << fname << std::endl;
        return false;
    }
    return true;
}
