/*
 * Turns a point cloud into comma-separated rows, with curve ids on the shared console or as bare
 * coordinates in a file. Both writers ask the cloud once whether it is two-dimensional and then
 * leave z out of the rows. The console writer changes the number format under a guard object,
 * while the file writer owns its stream and reports failure through its result.
 */
#include "output/csv_writer.h"

#include <fstream>
#include <ostream>

#include "host.h"

namespace {

// The console is shared with other modules: leave its number format as it was found.
class FormatGuard {
  public:
    explicit FormatGuard(std::ostream& os)
        : os_(os), flags_(os.flags()), precision_(os.precision()) {}
    ~FormatGuard() {
        os_.flags(flags_);
        os_.precision(precision_);
    }
    FormatGuard(const FormatGuard&) = delete;
    FormatGuard& operator=(const FormatGuard&) = delete;

  private:
    std::ostream& os_;
    std::ios_base::fmtflags flags_;
    std::streamsize precision_;
};

}  // namespace

void clusters_to_csv(const PointCloud& cloud) {
    std::ostream& out = host::console();
    // Must come before the format changes below, because it saves the state it finds; the
    // destructor restores that state even if writing throws.
    FormatGuard guard(out);
    out.setf(std::ios_base::fixed, std::ios_base::floatfield);
    out.precision(6);

    out << "# Comment: curveID -1 represents noise\n# x, y, z, curveID\n";
    const bool is2d = cloud.is2d();
    for (const Point& p : cloud) {
        out << p.x << "," << p.y << ",";
        if (!is2d) out << p.z << ",";
        if (p.cluster_ids.empty()) {
            out << "-1\n";
            continue;
        }
        const char* separator = "";
        for (std::size_t id : p.cluster_ids) {
            out << separator << id;
            separator = ";";
        }
        out << std::endl;
    }
}

bool cloud_to_csv(const PointCloud& cloud, const char* fname) {
    std::ofstream out(fname);
    out.setf(std::ios_base::fixed, std::ios_base::floatfield);
    if (!out.is_open()) {
        host::console() << "[Error] could not save under '" << fname << std::endl;
        return false;
    }
    out << "# x,y,z\n";
    const bool is2d = cloud.is2d();
    for (const Point& p : cloud) {
        out << p.x << "," << p.y;
        if (!is2d) out << "," << p.z;
        out << "\n";
    }
    // A full disk or a failing close must not pass for a saved file.
    out.close();
    // The failure state is sticky, so this check also catches a write that failed inside the loop.
    if (out.fail()) {
        host::console() << "[Error] could not save under '" << fname << std::endl;
        return false;
    }
    return true;
}
