// Speed of the clustering core (methods 0 to 2) on dense Euclidean matrices, optionally next
// to R's stats::hclust on the very same matrices: tools/bench-hclust.R writes them and its
// own CPU times to a reference file and passes it as --hclust_reference=<file>. Only the
// clustering is timed, not building or copying the matrix; times are CPU times, which a
// machine shared with other jobs distorts less than wall-clock times.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "hclust/condensed_matrix.h"
#include "hclust/hclust.h"
#include "hclust/linkage.h"

namespace {

double thread_cpu_seconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct Case {
    int n = 0;
    std::string matrix_file;          // empty: random points made here
    double r_seconds[3] = {0, 0, 0};  // CPU seconds of stats::hclust per method, 0 if unknown
};

std::vector<double> random_matrix(int n) {
    std::mt19937_64 rng(20240611u + static_cast<unsigned>(n));
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::vector<double> x(n), y(n);
    for (int i = 0; i < n; ++i) {
        x[i] = uniform(rng);
        y[i] = uniform(rng);
    }
    std::vector<double> matrix;
    matrix.reserve(condensed_size(n));
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            const double dx = x[i] - x[j];
            const double dy = y[i] - y[j];
            matrix.push_back(std::sqrt(dx * dx + dy * dy));
        }
    }
    return matrix;
}

std::vector<double> read_matrix(const std::string& path, int n) {
    std::vector<double> matrix(condensed_size(n));
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(matrix.data()),
            static_cast<std::streamsize>(matrix.size() * sizeof(double)));
    if (!in || in.peek() != std::char_traits<char>::eof()) {
        throw std::runtime_error("bench_hclust: " + path + " does not hold " +
                                 std::to_string(matrix.size()) + " doubles");
    }
    return matrix;
}

// Lines "<n> <matrix file> <R seconds single> <complete> <average>".
std::vector<Case> read_reference(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("bench_hclust: cannot open " + path);
    std::vector<Case> cases;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        Case c;
        if (fields >> c.n >> c.matrix_file >> c.r_seconds[0] >> c.r_seconds[1] >> c.r_seconds[2]) {
            cases.push_back(c);
        }
    }
    return cases;
}

void register_case(const Case& c) {
    // one matrix per size, shared by the three methods and loaded on first use
    auto original = std::make_shared<std::vector<double>>();
    for (int method = 0; method < 3; ++method) {
        const std::string name =
            std::string("hclust_fast/") + method_name(method) + "/" + std::to_string(c.n);
        const double r_seconds = c.r_seconds[method];
        benchmark::RegisterBenchmark(name.c_str(), [c, method, original,
                                                    r_seconds](benchmark::State& state) {
            if (original->empty()) {
                *original =
                    c.matrix_file.empty() ? random_matrix(c.n) : read_matrix(c.matrix_file, c.n);
            }
            std::vector<double> work(original->size());
            std::vector<int> merge(2 * (c.n - 1));
            std::vector<double> height(c.n - 1);
            double cpu_seconds = 0.0;
            for (auto _ : state) {
                state.PauseTiming();
                std::memcpy(work.data(), original->data(), work.size() * sizeof(double));
                state.ResumeTiming();
                const double start = thread_cpu_seconds();
                hclust_fast(c.n, work.data(), method, merge.data(), height.data());
                cpu_seconds += thread_cpu_seconds() - start;
                benchmark::DoNotOptimize(height.data());
                benchmark::ClobberMemory();
            }
            // plain numbers rather than rate counters, so that they print without a unit
            const double per_run = cpu_seconds / static_cast<double>(state.iterations());
            const double pairs = static_cast<double>(condensed_size(c.n));
            state.counters["ns_per_pair"] = per_run / pairs * 1e9;
            if (r_seconds > 0) {
                state.counters["R_ns_per_pair"] = r_seconds / pairs * 1e9;
                // how many times faster than stats::hclust, CPU time against CPU time
                state.counters["times_faster"] = r_seconds / per_run;
            }
        })->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string reference;
    std::vector<char*> args;
    const std::string option = "--hclust_reference=";
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], option.c_str(), option.size()) == 0) {
            reference = argv[i] + option.size();
        } else {
            args.push_back(argv[i]);
        }
    }
    std::vector<Case> cases;
    if (reference.empty()) {
        for (const int n : {2000, 5000, 10000}) {
            Case c;
            c.n = n;
            cases.push_back(c);
        }
    } else {
        cases = read_reference(reference);
    }
    for (const Case& c : cases) register_case(c);

    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
