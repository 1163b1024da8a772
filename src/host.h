// What the host program supplies to the library: a console for informational text, an
// interrupt check and progress reports. The R build defines these in binding/, every other
// build in one file of the standalone tree, so nothing outside binding/ needs to know about R.
#pragma once

#include <atomic>
#include <ostream>

namespace host {

// Stream for informational text: R's console in the R build, standard output elsewhere.
std::ostream& console();

// Returns normally when the user has not asked to stop; otherwise throws. Call it only from
// the thread that made the library call, between blocks of work.
void check_interrupt();

// Thrown on a worker thread by check_interrupt_anywhere() once its parallel region is
// stopping; the region's owner catches it and raises the calling thread's failure.
struct stopped {};

// While one lives on a worker thread of a parallel region, check_interrupt_anywhere() on
// that thread throws stopped once *stopping is true, and never asks the host. The thread
// that made the library call makes none.
class WorkerScope {
  public:
    explicit WorkerScope(const std::atomic<bool>& stopping) : saved_(flag()) { flag() = &stopping; }
    ~WorkerScope() { flag() = saved_; }
    WorkerScope(const WorkerScope&) = delete;
    WorkerScope& operator=(const WorkerScope&) = delete;
    static const std::atomic<bool>*& flag() {
        static thread_local const std::atomic<bool>* current = nullptr;
        return current;
    }

  private:
    const std::atomic<bool>* saved_;
};

// An interrupt check for work that may run on any thread: check_interrupt() on the calling
// thread; on a worker (inside a WorkerScope) only a look at whether its region is stopping,
// so that the others stop soon after the calling thread is interrupted.
inline void check_interrupt_anywhere() {
    const std::atomic<bool>* stopping = WorkerScope::flag();
    if (stopping == nullptr)
        check_interrupt();
    else if (stopping->load(std::memory_order_relaxed))
        throw stopped();
}

// Calls check_interrupt_anywhere() once every `every` calls of tick(): for loops whose single
// rounds are too short to ask the host each time.
class PacedCheck {
  public:
    explicit PacedCheck(unsigned every) : every_(every) {}
    void tick() {
        if (++count_ >= every_) {
            count_ = 0;
            check_interrupt_anywhere();
        }
    }

  private:
    unsigned every_;
    unsigned count_ = 0;
};

// Reports that `done` of `total` stages are finished and names the next one. Call it only
// from the thread that made the library call, outside parallel regions: the R build hands
// it to R code. A no-op unless the host asked for progress.
void progress(int done, int total, const char* next_stage);

// Reports how far the stage last announced by progress() has come, a fraction from 0 to 1,
// and what it does now ("cut 5 of 23"), so that a long stage moves the display. Same rules as
// progress().
void progress_within(double fraction, const char* doing);

// While one lives, progress() and progress_within() report nothing: for work a call does besides
// the stages it reports (a run tried on a thinned copy of the cloud). Only from the calling thread.
class QuietProgress {
  public:
    QuietProgress() { ++depth(); }
    ~QuietProgress() { --depth(); }
    QuietProgress(const QuietProgress&) = delete;
    QuietProgress& operator=(const QuietProgress&) = delete;
    static bool active() { return depth() > 0; }

  private:
    static int& depth() {
        static int count = 0;
        return count;
    }
};

}  // namespace host
