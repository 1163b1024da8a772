// Labelled points as CSV with the coordinates' own text.
#include "labelled_csv.h"

// Walks the cloud and the flat list of coordinate texts together with one running index, so the
// list must hold two or three texts per point, matching is2d, in the order read_points leaves
// them.
void write_labelled_csv(std::ostream& out, const PointCloud& cloud,
                        const std::vector<std::string>& coordinates) {
    const std::size_t dims = cloud.is2d() ? 2 : 3;
    out << "# Comment: curveID -1 represents noise\n"
        << (dims == 2 ? "# x, y, curveID\n" : "# x, y, z, curveID\n");
    std::size_t c = 0;
    for (const Point& p : cloud) {
        for (std::size_t d = 0; d < dims; ++d) out << coordinates[c++] << ',';
        if (p.cluster_ids.empty()) {
            out << "-1\n";
            continue;
        }
        // Empty before the first number only, so curves 0 and 2 give 0;2.
        const char* separator = "";
        for (const std::size_t id : p.cluster_ids) {
            out << separator << id;
            separator = ";";
        }
        out << '\n';
    }
}
