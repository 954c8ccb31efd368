/*
 * Times stages into a per-thread record: each StageClock binds to the record installed when it is
 * built, then adds its elapsed time and one call when destroyed.
 */
#include "tts/stage_times.h"

namespace vonta::tts {

namespace {
thread_local StageTimes* installed = nullptr;
}

void set_stage_times(StageTimes* times) { installed = times; }
StageTimes* stage_times() { return installed; }

StageClock::StageClock(std::chrono::nanoseconds StageTimes::*field, std::size_t StageTimes::*calls)
    : times_(installed), field_(field), calls_(calls) {
    // Without a record, the clock is never read.
    if (times_ != nullptr) start_ = std::chrono::steady_clock::now();
}

StageClock::~StageClock() {
    if (times_ == nullptr) return;
    times_->*field_ += std::chrono::steady_clock::now() - start_;
    ++(times_->*calls_);
}

}  // namespace vonta::tts
