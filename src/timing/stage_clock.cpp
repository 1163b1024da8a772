// The stage clock's record: one set of totals for the process, kept by the thread that
// started it.
#include "timing/stage_clock.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace stage_clock {

namespace {

using Clock = std::chrono::steady_clock;

struct Open {
    std::size_t slot;
    bool whole;
};

struct Record {
    std::mutex lock;
    bool on = false;
    std::thread::id owner;
    std::vector<std::pair<std::string, double>> totals;
    std::vector<Open> open;   // the stages running, innermost last
    Clock::time_point since;  // when the innermost began or resumed
};

Record& record() {
    static Record r;
    return r;
}

// Adds the time since the last mark to the innermost running stage.
void charge(Record& r, Clock::time_point now) {
    if (!r.open.empty())
        r.totals[r.open.back().slot].second += std::chrono::duration<double>(now - r.since).count();
    r.since = now;
}

}  // namespace

void start() {
    Record& r = record();
    std::lock_guard<std::mutex> hold(r.lock);
    r.on = true;
    r.owner = std::this_thread::get_id();
    r.totals.clear();
    r.open.clear();
    r.since = Clock::now();
}

std::vector<std::pair<std::string, double>> stop() {
    Record& r = record();
    std::lock_guard<std::mutex> hold(r.lock);
    charge(r, Clock::now());
    r.on = false;
    r.open.clear();
    return std::move(r.totals);
}

StageTimer::StageTimer(const char* name, bool whole) {
    Record& r = record();
    std::lock_guard<std::mutex> hold(r.lock);
    if (!r.on || r.owner != std::this_thread::get_id()) return;
    if (!r.open.empty() && r.open.back().whole) return;
    charge(r, Clock::now());
    std::size_t slot = 0;
    while (slot < r.totals.size() && r.totals[slot].first != name) ++slot;
    if (slot == r.totals.size()) r.totals.emplace_back(name, 0.0);
    r.open.push_back(Open{slot, whole});
    active_ = true;
}

StageTimer::~StageTimer() {
    if (!active_) return;
    Record& r = record();
    std::lock_guard<std::mutex> hold(r.lock);
    if (!r.on || r.open.empty()) return;
    charge(r, Clock::now());
    r.open.pop_back();
}

}  // namespace stage_clock
