// What the host program supplies to the library: a console for informational text, an
// interrupt check and progress reports. The R build defines these in binding/, every other
// build in one file of the standalone tree, so nothing outside binding/ needs to know about R.
#pragma once

#include <ostream>

namespace host {

// Stream for informational text: R's console in the R build, standard output elsewhere.
std::ostream& console();

// Returns normally when the user has not asked to stop; otherwise throws. Call it only from
// the thread that made the library call, between blocks of work.
void check_interrupt();

// Reports that `done` of `total` stages are finished and names the next one. Call it only
// from the thread that made the library call, outside parallel regions: the R build hands
// it to R code. A no-op unless the host asked for progress.
void progress(int done, int total, const char* next_stage);

// Reports how far the stage last announced by progress() has come, a fraction from 0 to 1,
// and what it does now ("cut 5 of 23"), so that a long stage moves the display. Same rules as
// progress().
void progress_within(double fraction, const char* doing);

// While one lives, progress() and progress_within() report nothing: for work a call does besides the stages it
// reports (a run tried on a thinned copy of the cloud). Only from the calling thread.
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
