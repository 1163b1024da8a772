// The writers' output read by the real programs it is meant for: gnuplot draws the scripts,
// R's read.csv reads the labelled points back. Skipped when a program is not installed.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console_capture.h"
#include "output/csv_writer.h"
#include "output/gnuplot.h"

namespace {

// Succeeds when the shell can resolve the name, judged by exit status alone, since the output is
// thrown away. The name goes into the command unquoted, so callers pass plain words such as
// "gnuplot".
bool installed(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// std::system returns a wait status, not an exit code, so it is decoded here: a command that exits
// with 3 gives 3. One that was killed by a signal, or could not be started, gives -1, which cannot
// be mistaken for success.
int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be opened reads as "", so draw() reports a picture that was not produced as
// size 0. Binary mode keeps the length equal to the byte count.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The pipe carries standard output alone, so a command whose error text matters must redirect it
// itself. If the pipe cannot be opened, the result is "".
std::string command_output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

struct TempDir {
    std::string path;
    TempDir() {
        // mkdtemp overwrites the six X's in place, so this has to be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/quorvel_peers_XXXXXX";
        path = mkdtemp(name);
    }
    // Removes recursively, because scripts, logs and pictures gather here without being
    // registered. A copy would delete the same directory twice, so pass it by reference.
    ~TempDir() { run("rm -rf '" + path + "'"); }
};

// Builds 41 points: two straight lines sampled at t = 0, 0.25, ... 4.75, interleaved so that even
// indices belong to cluster 0 and odd ones to cluster 1, then one noise point. In 3D the lines
// also differ in z.
PointCloud curves(bool is2d) {
    PointCloud cloud;
    for (int i = 0; i < 20; ++i) {
        const double t = i / 4.0;
        cloud.push_back(Point(t, 0.5 * t, is2d ? 0.0 : 2.0 - t, std::set<std::size_t>{0}));
        cloud.push_back(Point(t, -0.5 * t, is2d ? 0.0 : t, std::set<std::size_t>{1}));
    }
    // Gives one point two labels, so the writers meet a point shared by both curves; the CSV test
    // expects it back as "0;1".
    cloud[0].cluster_ids = {0, 1};
    cloud.push_back(Point(4.0, -3.25, is2d ? 0.0 : 1.0));  // noise
    cloud.set2d(is2d);
    return cloud;
}

// Turns the labels on the points into index lists per cluster. Room is made for two groups, so ids
// must be 0 or 1. For curves(), group 0 gets 20 indices, group 1 gets 21 because point 0 is in
// both, and the noise point is in neither.
std::vector<std::vector<std::size_t>> groups_of(const PointCloud& cloud) {
    std::vector<std::vector<std::size_t>> groups(2);
    for (std::size_t i = 0; i < cloud.size(); ++i)
        for (std::size_t id : cloud[i].cluster_ids) groups[id].push_back(i);
    return groups;
}

// The first image terminal this gnuplot offers, or "" when it has none of them.
std::string image_terminal() {
    const std::string terminals = command_output("gnuplot -e 'set terminal' 2>&1");
    // Tried in order of preference. The spaces around the name make it match as a whole word, so
    // "png" is not found inside "pngcairo".
    for (const char* name : {"pngcairo", "png", "svg"})
        if (terminals.find(std::string(" ") + name + " ") != std::string::npos) return name;
    return "";
}

// Runs a written script with an image terminal in front and its closing pause removed
// (without a mouse-capable terminal gnuplot refuses it). Returns the picture's size.
long draw(const std::string& script, const std::string& terminal, const TempDir& dir,
          const std::string& name) {
    const std::string pause = "pause mouse keypress\n";
    EXPECT_GE(script.size(), pause.size());
    // EXPECT_GE records a failure but carries on. Without this return the unsigned subtraction
    // below would wrap around for a script shorter than the pause line.
    if (script.size() < pause.size()) return 0;
    EXPECT_EQ(script.substr(script.size() - pause.size()), pause) << name;
    const std::string picture = dir.path + "/" + name + "." + (terminal == "svg" ? "svg" : "png");
    const std::string wrapper = dir.path + "/" + name + ".gp";
    // The stream is a temporary that closes at the end of this statement, so the wrapper is
    // complete on disk before gnuplot starts. The final "unset output" makes gnuplot finish the
    // picture file.
    std::ofstream(wrapper) << "set terminal " << terminal << " size 400,300\n"
                           << "set output '" << picture << "'\n"
                           << script.substr(0, script.size() - pause.size()) << "unset output\n";
    const std::string log = dir.path + "/" + name + ".log";
    EXPECT_EQ(run("gnuplot '" + wrapper + "' >'" + log + "' 2>&1"), 0) << name << ":\n"
                                                                       << read_file(log);
    return static_cast<long>(read_file(picture).size());
}

}  // namespace

TEST(WriterPeers, gnuplot_draws_the_scripts) {
    if (!installed("gnuplot")) GTEST_SKIP() << "gnuplot is not installed";
    const std::string terminal = image_terminal();
    if (terminal.empty()) GTEST_SKIP() << "this gnuplot offers no image terminal";
    TempDir dir;
    for (bool is2d : {true, false}) {
        const std::string dims = is2d ? "2d" : "3d";
        const PointCloud cloud = curves(is2d);

        std::string script;
        {
            ConsoleCapture console;
            clusters_to_gnuplot(cloud, groups_of(cloud));
            script = console.str();
        }
        // The dimension is part of the name, so the 2D and 3D passes do not overwrite each other's
        // files in the shared directory.
        EXPECT_GT(draw(script, terminal, dir, "clusters_" + dims), 0);

        PointCloud smoothed = cloud;
        // Shrinks y by a tenth so that the two clouds in the debug plot differ.
        for (Point& p : smoothed) p.y *= 0.9;
        const std::string debug = dir.path + "/debug_" + dims + ".gnuplot";
        ASSERT_TRUE(debug_gnuplot(cloud, smoothed, debug.c_str()));
        EXPECT_GT(draw(read_file(debug), terminal, dir, "debug_" + dims), 0);
    }
}

TEST(WriterPeers, read_csv_reads_labelled_points_back) {
    if (!installed("Rscript")) GTEST_SKIP() << "Rscript is not installed";
    TempDir dir;
    // R reads the file and writes every value back at full precision, one point a line.
    const std::string reader = dir.path + "/read.R";
    // The writers' header lines start with "#", so R skips them as comments. The last column is
    // the label and stays text; the others are printed with 17 significant digits, enough to
    // restore a double exactly. Spaces between fields let the loop below read them with >>.
    std::ofstream(reader)
        << "args <- commandArgs(TRUE)\n"
           "d <- read.csv(args[1], header = FALSE, comment.char = \"#\")\n"
           "n <- ncol(d)\n"
           "coords <- sapply(d[, -n, drop = FALSE], function(v) sprintf(\"%.17g\", v))\n"
           "lines <- apply(cbind(matrix(coords, nrow = nrow(d)), as.character(d[[n]])), 1,\n"
           "               paste, collapse = \" \")\n"
           "writeLines(lines, args[2])\n";

    for (bool is2d : {false, true}) {
        PointCloud cloud = curves(is2d);
        cloud[5].x = 1234567.1234564;  // more decimals than written
        cloud[6].y = -1e15;
        cloud[7].cluster_ids = {2, 7, 11};
        const std::string csv = dir.path + (is2d ? "/labels_2d.csv" : "/labels_3d.csv");
        const std::string back = csv + ".back";
        {
            ConsoleCapture console;
            clusters_to_csv(cloud);
            std::ofstream(csv) << console.str();
        }
        // Stops the test here on failure, as there would be no file worth comparing.
        ASSERT_EQ(run("Rscript '" + reader + "' '" + csv + "' '" + back + "' 2>/dev/null"), 0);

        std::ifstream in(back);
        std::string line;
        std::size_t i = 0;
        for (; std::getline(in, line) && i < cloud.size(); ++i) {
            std::istringstream fields(line);
            std::vector<double> coords(is2d ? 2 : 3);
            for (double& c : coords) fields >> c;
            std::string label;
            fields >> label;
            const Point& p = cloud[i];
            std::vector<double> expected = {p.x, p.y};
            if (!is2d) expected.push_back(p.z);
            // The tolerance is half a unit of the sixth decimal. 1234567.1234564 is written as
            // 1234567.123456, which is off by 4e-7 and passes, while losing one more decimal would
            // fail.
            for (std::size_t j = 0; j < coords.size(); ++j)
                EXPECT_NEAR(coords[j], expected[j], 5e-7) << "point " << i << " axis " << j;
            // Rebuilds the label from the set, which iterates in ascending order: {2, 7, 11}
            // becomes "2;7;11", and an empty set stands for noise, "-1".
            std::string expected_label;
            for (std::size_t id : p.cluster_ids)
                expected_label += (expected_label.empty() ? "" : ";") + std::to_string(id);
            EXPECT_EQ(label, expected_label.empty() ? "-1" : expected_label) << "point " << i;
        }
        // Catches output that ends early, which the loop alone would accept.
        EXPECT_EQ(i, cloud.size());
    }
}
