// Points and their curves as a plain CSV with the coordinates' own text.
#include "curve_csv.h"

void write_curve_csv(std::ostream& out, const PointCloud& cloud,
                     const std::vector<std::string>& coordinates) {
    const std::size_t dims = cloud.is2d() ? 2 : 3;
    out << (dims == 2 ? "x,y,curve\n" : "x,y,z,curve\n");
    std::size_t c = 0;
    for (const Point& p : cloud) {
        for (std::size_t d = 0; d < dims; ++d) out << coordinates[c++] << ',';
        if (p.cluster_ids.empty()) {
            out << "0\n";
            continue;
        }
        const char* separator = "";
        for (const std::size_t id : p.cluster_ids) {
            out << separator << id + 1;
            separator = ";";
        }
        out << '\n';
    }
}
