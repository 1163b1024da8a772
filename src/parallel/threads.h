// The one place that knows whether OpenMP is there. The number of threads follows the
// standard OpenMP settings (OMP_NUM_THREADS, OMP_THREAD_LIMIT, omp_set_num_threads).
#pragma once

#ifdef _OPENMP
#include <omp.h>
#endif

// True in a process forked from the one that loaded the library (parallel::mclapply, say).
// The OpenMP runtime does not survive a fork once it has started its threads: the child's
// first parallel region would wait for ever for threads that exist only in the parent.
bool in_forked_child();

// Threads a parallel region started now may get at most; 1 in a forked child, whose
// parallel paths must then not be entered at all.
inline int max_threads() {
#ifdef _OPENMP
    return in_forked_child() ? 1 : omp_get_max_threads();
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

// True inside a parallel region, where the host must not be called.
inline bool in_parallel() {
#ifdef _OPENMP
    return omp_in_parallel() != 0;
#else
    return false;
#endif
}
