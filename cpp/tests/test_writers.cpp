// Tests of the CSV and gnuplot writers against hand-written golden files, and of their
// handling of empty clouds, bad indices and files that cannot be written.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "console_capture.h"
#include "output/csv_writer.h"
#include "output/gnuplot.h"

namespace {

using Group = std::vector<std::vector<std::size_t>>;

// A file that cannot be opened reads as "", so a golden file that is absent shows up as a mismatch
// with any output that is not empty. Binary mode makes the comparison exact down to line endings.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// QUORVEL_TEST_DATA is a macro that must expand to the path of the test data directory, without a
// trailing slash being needed.
std::string golden(const std::string& name) {
    return read_file(std::string(QUORVEL_TEST_DATA) + "/golden/" + name);
}

// F_OK asks for existence alone, not for permission to read or write.
bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A fresh directory for written files, removed with its files afterwards.
struct TempDir {
    std::string path;
    // Paths handed out by file(). Only these are deleted at the end, so a test that writes into
    // the directory by another route would leave it behind.
    std::vector<std::string> files;
    TempDir() {
        // Has to be a writable array, because mkdtemp replaces the X's in place.
        char name[] = "/tmp/quorvel_writers_XXXXXX";
        path = mkdtemp(name);
    }
    // Registers the path without creating the file. Registering one that never comes into being is
    // harmless, since the destructor ignores a failed removal. The path is returned by value and
    // so survives later growth of the list.
    std::string file(const std::string& name) {
        files.push_back(path + "/" + name);
        return files.back();
    }
    // The files go first because rmdir removes an empty directory only.
    ~TempDir() {
        for (const auto& f : files) std::remove(f.c_str());
        rmdir(path.c_str());
    }
};

// Three points: noise, two clusters, three clusters; one coordinate with more than six
// decimals and one too large for six significant digits.
PointCloud labelled_cloud(bool is2d) {
    PointCloud cloud;
    cloud.push_back(Point(1.0, 2.0, 3.0));
    cloud.push_back(Point(0.5, 0.0, 1.0, {0, 4}));
    cloud.push_back(Point(-2.0, 0.1234567, 1e20, {2, 7, 11}));
    // The flag is the sole difference between the two variants: the z values stay in the 2D cloud
    // as well.
    cloud.set2d(is2d);
    return cloud;
}

// Lets a test write labels as a brace list, as in at(2, 1, 0, {0, 1}). Leaving them out gives a
// noise point.
Point at(double x, double y, double z, std::set<std::size_t> ids = {}) {
    return Point(x, y, z, ids);
}

}  // namespace

TEST(CsvWriter, ClustersMatchGoldenFiles) {
    for (bool is2d : {false, true}) {
        // A new capture for each pass keeps the 2D output from being compared together with the 3D
        // output.
        ConsoleCapture console;
        clusters_to_csv(labelled_cloud(is2d));
        EXPECT_EQ(console.str(), golden(is2d ? "clusters_2d.csv" : "clusters_3d.csv")) << is2d;
    }
}

TEST(CsvWriter, ClustersLeaveTheConsoleFormatAlone) {
    ConsoleCapture console;
    // Puts the stream into a state that would change the numbers if the writer relied on it. The
    // output must still equal the golden file, and the state must be the same afterwards.
    std::cout << std::scientific;
    std::cout.precision(3);
    clusters_to_csv(labelled_cloud(false));
    EXPECT_EQ(console.str(), golden("clusters_3d.csv"));
    EXPECT_EQ(std::cout.flags() & std::ios_base::floatfield, std::ios_base::scientific);
    EXPECT_EQ(std::cout.precision(), 3);
    // std::cout is shared by the whole test program, so the defaults are put back for the tests
    // that follow.
    std::cout << std::defaultfloat;
    std::cout.precision(6);
}

TEST(CsvWriter, CloudMatchesGoldenFilesAndOverwrites) {
    TempDir dir;
    for (bool is2d : {false, true}) {
        const std::string path = dir.file(is2d ? "cloud_2d.csv" : "cloud_3d.csv");
        // Fills the file with over 500 bytes first. A writer that appended, or overwrote without
        // truncating, would leave some of them behind and fail the comparison.
        std::ofstream(path) << "old content that is longer than the new one, much longer\n"
                            << std::string(500, 'x');
        ConsoleCapture console;
        EXPECT_TRUE(cloud_to_csv(labelled_cloud(is2d), path.c_str()));
        EXPECT_EQ(read_file(path), golden(is2d ? "cloud_2d.csv" : "cloud_3d.csv"));
        // A successful save prints nothing; text on the console is kept for failures.
        EXPECT_EQ(console.str(), "");
    }
}

TEST(CsvWriter, EmptyCloudGivesHeadersOnly) {
    TempDir dir;
    const std::string path = dir.file("empty.csv");
    ConsoleCapture console;
    clusters_to_csv(PointCloud());
    // A default cloud counts as 3D, hence the z in the header. The labelled form has a second
    // header line explaining -1, which the plain form below lacks.
    EXPECT_EQ(console.str(), "# Comment: curveID -1 represents noise\n# x, y, z, curveID\n");
    EXPECT_TRUE(cloud_to_csv(PointCloud(), path.c_str()));
    EXPECT_EQ(read_file(path), "# x,y,z\n");
}

TEST(Writers, UnwritableFilesAreReportedAsFailures) {
    PointCloud cloud = labelled_cloud(false);
    // Opening fails here because the directory does not exist, whereas /dev/full fails later.
    // Output is buffered, so that second failure may not show until the stream is flushed or
    // closed, and the writer has to check after that point.
    const std::string missing_dir = "/nonexistent_quorvel_dir/out.txt";
    // /dev/full opens but refuses every byte: the write failure must not pass as success.
    for (const std::string& path : {missing_dir, std::string("/dev/full")}) {
        {
            ConsoleCapture console;
            EXPECT_FALSE(cloud_to_csv(cloud, path.c_str())) << path;
            EXPECT_EQ(console.str(), "[Error] could not save under '" + path + "\n");
        }
        {
            ConsoleCapture console;
            EXPECT_FALSE(debug_gnuplot(cloud, cloud, path.c_str())) << path;
            EXPECT_EQ(console.str(), "[Error] could not save under '" + path + "\n");
        }
    }
    // Failing must not have created the path along the way.
    EXPECT_FALSE(exists(missing_dir));
}

TEST(Gnuplot, ClusterColours) {
    // Indexed by cluster number. Entry 2, 0x71aa7f, is the colour that the test of an unlabelled
    // first point expects as '#71aa7f' for cluster 2.
    const std::vector<std::uint32_t> expected = {0x000000, 0x3855ff, 0x71aa7f, 0xaaff00,
                                                 0xe22aff, 0x0e7f7f, 0x46d400, 0x7f00ff};
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ(compute_cluster_colour(k), expected[k]) << k;
    // 23 * k wraps around in 64 bits rather than overflowing into undefined territory.
    EXPECT_LE(compute_cluster_colour(~std::size_t{0}), 0xffffffu);
}

TEST(Gnuplot, BoundingBoxOverwritesCoordinatesOnly) {
    PointCloud cloud;
    cloud.push_back(at(1, 5, -1));
    cloud.push_back(at(-3, 7, 2));
    cloud.push_back(at(4, 6, 0));
    // Starts with values above all the cloud's coordinates, plus an id and an index that have to
    // survive the call.
    Point min(9, 9, 9, std::set<std::size_t>{3});
    min.index = 12;
    Point max;
    find_min_max_point(cloud, min, max);
    // The corners are found axis by axis and need not be points of the cloud: here x comes from
    // the second point, and y and z from the first.
    EXPECT_EQ(min, Point(-3, 5, -1));
    EXPECT_EQ(max, Point(4, 7, 2));
    EXPECT_EQ(min.cluster_ids, (std::set<std::size_t>{3}));
    EXPECT_EQ(min.index, 12u);
}

TEST(Gnuplot, EmptyCloudIsRefusedBeforeAnythingIsWritten) {
    TempDir dir;
    const std::string path = dir.file("empty.gnuplot");
    Point min(1, 2, 3), max(4, 5, 6);
    EXPECT_THROW(find_min_max_point(PointCloud(), min, max), std::invalid_argument);
    // The refusal must come before either output is touched.
    EXPECT_EQ(min, Point(1, 2, 3));
    EXPECT_EQ(max, Point(4, 5, 6));

    ConsoleCapture console;
    EXPECT_THROW(clusters_to_gnuplot(PointCloud(), {}), std::invalid_argument);
    // The smoothed cloud is not empty here, so it is the empty original that gets refused. The
    // reverse case, an empty smoothed cloud, is accepted in a test further down. Checking that the
    // path does not exist shows that the refusal precedes opening the file.
    EXPECT_THROW(debug_gnuplot(PointCloud(), labelled_cloud(false), path.c_str()),
                 std::invalid_argument);
    EXPECT_EQ(console.str(), "");
    EXPECT_FALSE(exists(path));
}

TEST(Gnuplot, ClustersMatchGoldenFiles) {
    {
        // Noise first; the second cluster's first point lies on both curves.
        PointCloud cloud;
        cloud.push_back(at(0, 0, 0, {0}));
        cloud.push_back(at(1, 0.5, 0, {0}));
        cloud.push_back(at(2, 1, 0, {0, 1}));
        cloud.push_back(at(3, 1.5, 0, {1}));
        cloud.push_back(at(5, -1, 0));
        cloud.set2d(true);
        ConsoleCapture console;
        // Index 2 is listed in both groups, in line with its labels {0, 1}, so that point has to
        // be written once for each curve.
        clusters_to_gnuplot(cloud, {{0, 1, 2}, {2, 3}});
        EXPECT_EQ(console.str(), golden("clusters_2d.gnuplot"));
    }
    {
        // Flat z, an empty first cluster that still takes colour 0, and a clustered point
        // whose twin stays noise.
        PointCloud cloud;
        cloud.push_back(at(0, 0, 4, {1}));
        cloud.push_back(at(1, 2, 4, {1}));
        cloud.push_back(at(0, 0, 4));
        cloud.push_back(at(3, -1, 4));
        cloud.push_back(at(2, 1, 4, {1}));
        ConsoleCapture console;
        // Indices 2 and 3 are in no group and form the noise. Index 2 has the same coordinates as
        // index 0, so noise must be told apart by index or label and not by position.
        clusters_to_gnuplot(cloud, {{}, {0, 1, 4}});
        EXPECT_EQ(console.str(), golden("clusters_3d.gnuplot"));
    }
}

TEST(Gnuplot, EmptyGroupDrawsNoiseOnly) {
    PointCloud cloud;
    cloud.push_back(at(1, 2, 0));
    cloud.set2d(true);
    ConsoleCapture console;
    clusters_to_gnuplot(cloud, {});
    // The line "e" ends a block of inline data in gnuplot, and the pause keeps the window open
    // until a key is pressed.
    EXPECT_EQ(console.str(),
              "plot '-' with points lc 'red' title 'noise',\n1.000000 2.000000\ne\n"
              "pause mouse keypress\n");
}

TEST(Gnuplot, UnlabelledFirstPointIsTitledWithItsClusterNumber) {
    PointCloud cloud;
    cloud.push_back(at(1, 2, 0));
    cloud.set2d(true);
    ConsoleCapture console;
    // Two empty groups put the point into group 2 although it carries no label. The expected
    // script has no noise block: being listed in a group is enough to be drawn as part of a curve.
    clusters_to_gnuplot(cloud, {{}, {}, {0}});
    EXPECT_EQ(console.str(),
              "plot '-' with points lc '#71aa7f' title 'curve 2',\n1.000000 2.000000\ne\n"
              "pause mouse keypress\n");
}

TEST(Gnuplot, IndexOutsideTheCloudIsRefusedBeforeAnythingIsWritten) {
    PointCloud cloud = labelled_cloud(false);
    ConsoleCapture console;
    // The cloud has indices 0 to 2, so 3 is the first invalid one. It stands last, after valid
    // entries, so a writer that checked while printing would already have produced output.
    EXPECT_THROW(clusters_to_gnuplot(cloud, {{0}, {1, 3}}), std::out_of_range);
    EXPECT_EQ(console.str(), "");
}

TEST(Gnuplot, DebugMatchesGoldenFiles) {
    TempDir dir;
    for (bool is2d : {false, true}) {
        PointCloud cloud, smoothed;
        cloud.push_back(at(0, 0, 0));
        cloud.push_back(at(2, 1, 0.5));
        // The smoothed cloud repeats a point and has one point more than the original, so the
        // blocks must be written independently, with duplicates kept.
        smoothed.push_back(at(1, 0.5, 0.25));
        smoothed.push_back(at(1, 0.5, 0.25));
        smoothed.push_back(at(7, 7, 7));
        // The unsmoothed cloud's flag decides the format of both blocks.
        cloud.set2d(is2d);
        smoothed.set2d(!is2d);
        const std::string path = dir.file(is2d ? "debug_2d.gnuplot" : "debug_3d.gnuplot");
        EXPECT_TRUE(debug_gnuplot(cloud, smoothed, path.c_str()));
        EXPECT_EQ(read_file(path), golden(is2d ? "debug_2d.gnuplot" : "debug_3d.gnuplot"));
    }
}

TEST(Gnuplot, DebugWithEmptySmoothedCloud) {
    TempDir dir;
    const std::string path = dir.file("debug.gnuplot");
    PointCloud cloud;
    cloud.push_back(at(1, 1, 0));
    cloud.set2d(true);
    EXPECT_TRUE(debug_gnuplot(cloud, PointCloud(), path.c_str()));
    // The plot command names two inline data sets, so the second one needs its closing "e" even
    // with no points in it. Without it gnuplot would read the pause line as data.
    EXPECT_EQ(read_file(path),
              "plot '-' with points lc 'black' title 'original', '-' with points lc 'red' title "
              "'smoothed'\n1.000000 1.000000\ne\ne\npause mouse keypress\n");
}
