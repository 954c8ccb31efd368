// Optional accounting of where a synthesis spends its time: inside eSpeak NG
// processes, inside model runs, and in reading style rows from voices.npz.
// Off unless a caller (the benchmark, a test) installs a record; then each
// cost is added up per call, so that the engine's own work can be told apart
// from the work of its two outside components.
#pragma once

#include <chrono>
#include <cstddef>

namespace vonta::tts {

struct StageTimes {
    std::chrono::nanoseconds espeak{0};
    std::chrono::nanoseconds model_run{0};
    std::chrono::nanoseconds style_read{0};
    std::size_t espeak_calls = 0;
    std::size_t model_runs = 0;
    std::size_t style_reads = 0;
};

// Installs the record that the stages add to on this thread (nullptr: none).
void set_stage_times(StageTimes* times);
StageTimes* stage_times();

// Adds the time from its construction to its end to one field of the
// installed record, if any, and counts the call in another.
class StageClock {
public:
    StageClock(std::chrono::nanoseconds StageTimes::*field, std::size_t StageTimes::*calls);
    ~StageClock();
    StageClock(const StageClock&) = delete;
    StageClock& operator=(const StageClock&) = delete;

private:
    StageTimes* times_;
    std::chrono::nanoseconds StageTimes::*field_;
    std::size_t StageTimes::*calls_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace vonta::tts
