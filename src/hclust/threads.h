// The one place that knows whether OpenMP is there. The number of threads follows the
// standard OpenMP settings (OMP_NUM_THREADS, OMP_THREAD_LIMIT, omp_set_num_threads).
#pragma once

#ifdef _OPENMP
#include <omp.h>
#endif

// Threads a parallel region started now may get at most.
inline int max_threads() {
#ifdef _OPENMP
    return omp_get_max_threads();
#else
    return 1;
#endif
}

inline int thread_number() {
#ifdef _OPENMP
    return omp_get_thread_num();
#else
    return 0;
#endif
}

inline int team_size() {
#ifdef _OPENMP
    return omp_get_num_threads();
#else
    return 1;
#endif
}
