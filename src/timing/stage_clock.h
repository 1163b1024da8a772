// Wall time per stage of a call, for benchmarks: a stage is a scope named by a StageTimer on
// the thread that made the call. Off unless a host turned it on; then cheap.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace stage_clock {

// Starts recording afresh on the calling thread; timers on other threads record nothing.
void start();
// Stops recording and hands back the seconds of each stage, in the order stages first ran.
std::vector<std::pair<std::string, double>> stop();

// Times its scope as the stage name (times of the same name add up). A stage's time is its
// own: a timer inside it pauses it. Inside a stage timed whole, timers record nothing, so that
// the stage keeps all of its time (a run tried again on a thinned cloud).
class StageTimer {
  public:
    explicit StageTimer(const char* name, bool whole = false);
    ~StageTimer();
    StageTimer(const StageTimer&) = delete;
    StageTimer& operator=(const StageTimer&) = delete;

  private:
    bool active_ = false;
};

}  // namespace stage_clock
