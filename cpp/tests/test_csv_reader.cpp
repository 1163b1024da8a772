// Tests of the delimited-text point reader, split and the strict stod.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "cloud/csv_reader.h"

namespace {

std::string fixture(const std::string& name) {
    return std::string(QUORVEL_TEST_DATA) + "/csv/" + name;
}

// A file of the given contents that lives as long as the object.
struct TempFile {
    std::string path;
    explicit TempFile(const std::string& contents) {
        // mkstemp fills in the X's in place, so the name needs a writable array and not a string
        // literal. It also creates the file; its descriptor is closed at once because the contents
        // are written by name below.
        char name[] = "/tmp/quorvel_csv_XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        path = name;
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before any test reads it. Binary mode keeps "\r\n" exactly as given.
        std::ofstream(path, std::ios::binary) << contents;
    }
    ~TempFile() { std::remove(path.c_str()); }
};

// The message of the std::invalid_argument that reading throws; fails the test otherwise.
std::string load_error(const std::string& path, PointCloud& cloud, char delimiter = ',',
                       std::size_t skip = 0) {
    // Only std::invalid_argument is caught, so another exception type escapes and fails the test
    // by itself. The cloud is the caller's, who can then check which points were stored before the
    // throw.
    try {
        load_csv_file(path.c_str(), cloud, delimiter, skip);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    ADD_FAILURE() << "no std::invalid_argument for " << path;
    return "";
}

// Coordinates are compared exactly, without tolerance. The index counts the points stored from one
// file, not its rows, so comments, blank lines and skipped lines leave no gaps in it.
void expect_point(const Point& p, double x, double y, double z, std::size_t index) {
    EXPECT_EQ(p.x, x);
    EXPECT_EQ(p.y, y);
    EXPECT_EQ(p.z, z);
    EXPECT_EQ(p.index, index);
    EXPECT_TRUE(p.cluster_ids.empty());
}

}  // namespace

TEST(Stod, AcceptsOneNumberBetweenBlanks) {
    const std::vector<std::pair<const char*, double>> cases = {
        {"42", 42.0}, {"-1.5e3", -1500.0}, {" \t7.25 \r\n", 7.25},
        {"+3", 3.0},  {".5", 0.5},         {"1E-2", 0.01},
    };
    for (const auto& c : cases) EXPECT_EQ(stod(c.first), c.second) << c.first;
}

TEST(Stod, RefusesEverythingElse) {
    // Hexadecimal, nan and inf are forms the C library's strtod takes, so they pin down the
    // stricter grammar here. 1e400 lies beyond the largest double, about 1.8e308, and a vertical
    // tab is not among the accepted blanks, although isspace counts it as one.
    for (const char* text : {"", "  \r\n", "abc", "1.5x", "1 2", "0x10", "nan", "inf", "-inf",
                             "1e400", "-1e400", "1,5", "1\v"}) {
        try {
            stod(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "not a number") << text;
        }
    }
}

// Only an empty field after the last delimiter is dropped: "1,2," gives two fields and "," gives
// one empty field, while ",1" keeps its empty first field. The column counts in the file tests
// below depend on this.
TEST(Split, KeepsInnerEmptyFieldsButNoTrailingOne) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"", {}},          {"1,2,", {"1", "2"}}, {"1,,2", {"1", "", "2"}},
        {",1", {"", "1"}}, {"5", {"5"}},         {"5,", {"5"}},
        {",", {""}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> fields;
        split(c.first, fields, ',');
        EXPECT_EQ(fields, c.second) << "'" << c.first << "'";
    }
}

TEST(Split, AppendsToTheGivenFields) {
    std::vector<std::string> fields = {"old"};
    split("a;b", fields, ';');
    EXPECT_EQ(fields, (std::vector<std::string>{"old", "a", "b"}));
}

TEST(LoadCsvFile, SkipsCommentsAndBlankLines) {
    PointCloud cloud;
    load_csv_file(fixture("points3d.csv").c_str(), cloud, ',', 0);
    ASSERT_EQ(cloud.size(), 2u);
    expect_point(cloud[0], 1, 2, 3, 0);
    expect_point(cloud[1], 4, 5, 6, 1);
    EXPECT_FALSE(cloud.is2d());
}

TEST(LoadCsvFile, HeaderSkippedOrRefused) {
    PointCloud skipped;
    load_csv_file(fixture("header.csv").c_str(), skipped, ',', 1);
    ASSERT_EQ(skipped.size(), 2u);
    expect_point(skipped[0], 1, 2, 3, 0);
    expect_point(skipped[1], 4, 5, 6, 1);

    // With no lines skipped the header is parsed as data and fails in its first field, before any
    // point has been stored.
    PointCloud read;
    EXPECT_EQ(load_error(fixture("header.csv"), read), "row 1 column 1: not a number");
    EXPECT_TRUE(read.empty());
}

TEST(LoadCsvFile, CarriageReturnsAreBlanks) {
    PointCloud cloud;
    load_csv_file(fixture("crlf_2d.csv").c_str(), cloud, ';', 1);
    ASSERT_EQ(cloud.size(), 3u);
    expect_point(cloud[0], 1.5, -2, 0, 0);
    expect_point(cloud[1], 3, 40, 0, 1);
    expect_point(cloud[2], 5, 6, 0, 2);
    EXPECT_TRUE(cloud.is2d());
}

TEST(LoadCsvFile, TrailingDelimiterMakesATwoColumnLine) {
    PointCloud cloud;
    load_csv_file(fixture("trailing_delimiter_2d.csv").c_str(), cloud, ',', 0);
    ASSERT_EQ(cloud.size(), 3u);
    // A line such as "1,2," splits into two fields, so it counts as two-dimensional and z becomes
    // 0 instead of failing as an empty third number.
    expect_point(cloud[1], 1, 2, 0, 1);
    EXPECT_TRUE(cloud.is2d());
}

TEST(LoadCsvFile, ExtraColumnsIgnoredAndLastLineWithoutLineFeedRead) {
    PointCloud cloud;
    load_csv_file(fixture("extra_columns_no_newline.csv").c_str(), cloud, ',', 0);
    ASSERT_EQ(cloud.size(), 2u);
    expect_point(cloud[0], 1, 2, 3, 0);
    expect_point(cloud[1], 4, 5, 6, 1);
}

TEST(LoadCsvFile, MixedColumnsFailAfterReadingEverything) {
    PointCloud cloud;
    // The mix is reported only after the last line, so all four points are in the cloud, the
    // two-column one with z 0, and the 2d flag stays unset.
    EXPECT_EQ(load_error(fixture("mixed.csv"), cloud), "Mixed 2d and 3d points.");
    ASSERT_EQ(cloud.size(), 4u);
    expect_point(cloud[2], 2, 2, 2, 2);
    expect_point(cloud[3], 3, 3, 0, 3);
    EXPECT_FALSE(cloud.is2d());
}

TEST(LoadCsvFile, TwoColumnFileIntoANonEmptyCloudIsMixed) {
    PointCloud cloud;
    // The file itself has two columns throughout; the point already present makes the result
    // mixed. The three points read are still appended, which gives the size of 4 below.
    cloud.push_back(Point(9, 9, 9, 0));
    EXPECT_EQ(load_error(fixture("trailing_delimiter_2d.csv"), cloud), "Mixed 2d and 3d points.");
    EXPECT_EQ(cloud.size(), 4u);
    EXPECT_EQ(cloud[1].index, 0u);  // numbering starts afresh for every file
}

TEST(LoadCsvFile, ThreeColumnFileLeavesTheFlagAlone) {
    PointCloud cloud;
    // A file with three columns never clears the flag, so a caller that reuses a cloud keeps the
    // earlier setting.
    cloud.set2d(true);
    load_csv_file(fixture("points3d.csv").c_str(), cloud, ',', 0);
    EXPECT_TRUE(cloud.is2d());
}

TEST(LoadCsvFile, PointsBeforeAFailingLineAreKept) {
    PointCloud cloud;
    EXPECT_EQ(load_error(fixture("bad_number.csv"), cloud), "row 3 column 2: not a number");
    ASSERT_EQ(cloud.size(), 2u);
    expect_point(cloud[1], 4, 5, 6, 1);
}

TEST(LoadCsvFile, MalformedLinesNameTheirRowOverTheWholeFile) {
    struct Case {
        std::string contents;
        std::size_t skip;
        std::string message;
    };
    // Rows are counted over every physical line, with comments, blank lines and skipped lines
    // included: in the first case "5" is the third line after "# c", hence row 4. "5," loses its
    // trailing field and has one column too. A '#' after a blank starts no comment, and the empty
    // third field of "1,2,,4" is a bad number, not a missing column.
    const std::vector<Case> cases = {
        {"# c\n1,2,3\n\n5\n", 0, "row 4: To few columns!"},
        {"# c\n1,2,3\n\n5,\n", 0, "row 4: To few columns!"},
        {"head\nhead\n1,2,3\n5\n", 2, "row 4: To few columns!"},
        {" # not a comment\n", 0, "row 1: To few columns!"},
        {"1,2,,4\n", 0, "row 1 column 3: not a number"},
        {"1,2,3\r\n4,5,6x\r\n", 0, "row 2 column 3: not a number"},
        {",2,3\n", 0, "row 1 column 1: not a number"},
    };
    for (const auto& c : cases) {
        TempFile file(c.contents);
        PointCloud cloud;
        EXPECT_EQ(load_error(file.path, cloud, ',', c.skip), c.message) << c.contents;
    }
}

TEST(LoadCsvFile, SkipBeyondTheEndReadsNothing) {
    PointCloud cloud;
    // Skipping more lines than the file has is no error. The count does not fit in 32 bits, so it
    // must not be narrowed on the way.
    load_csv_file(fixture("points3d.csv").c_str(), cloud, ',', 1000000000000ULL);
    EXPECT_TRUE(cloud.empty());
    EXPECT_FALSE(cloud.is2d());

    TempFile empty("");
    load_csv_file(empty.path.c_str(), cloud, ',', 0);
    EXPECT_TRUE(cloud.empty());
}

TEST(LoadCsvFile, UnreadablePathThrowsTheBareBaseClass) {
    // The second path is a directory, which on Linux can be opened for reading and fails only when
    // it is read, so both kinds of failure are covered.
    for (const std::string path : {fixture("no-such-file.csv"), std::string(QUORVEL_TEST_DATA)}) {
        PointCloud cloud;
        try {
            load_csv_file(path.c_str(), cloud, ',', 0);
            ADD_FAILURE() << "no exception for " << path;
        } catch (const std::exception& e) {
            // typeid of a reference to a polymorphic class gives the dynamic type, so a derived
            // exception such as std::invalid_argument would be caught here but fail the
            // comparison.
            EXPECT_EQ(typeid(e), typeid(std::exception)) << path;
        }
        EXPECT_TRUE(cloud.empty());
    }
}
