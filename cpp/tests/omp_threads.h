// For tests: runs the enclosed code with the given number of OpenMP threads and gives the
// previous number back when it leaves.
#pragma once

#ifdef _OPENMP
#include <omp.h>
#endif

class Threads {
  public:
    explicit Threads(int count) {
#ifdef _OPENMP
        saved_ = omp_get_max_threads();
        omp_set_num_threads(count);
#else
        (void)count;
#endif
    }
    ~Threads() {
#ifdef _OPENMP
        omp_set_num_threads(saved_);
#endif
    }
    Threads(const Threads&) = delete;
    Threads& operator=(const Threads&) = delete;

  private:
    int saved_ = 1;
};
