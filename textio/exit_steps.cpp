#include "exit_steps.h"

#include <array>
#include <cstdlib>
#include <mutex>

namespace textio {

namespace {

// The C library runs exit-time functions without arguments, so the steps and
// their contexts live in one process-wide list.
class ProcessExitSteps final : public ExitSteps {
  public:
    void add(ExitStep step, void* context) override {
        std::call_once(registered_, [] { std::atexit(run_steps); });
        if (count_ < steps_.size()) steps_[count_++] = {step, context};
    }

  private:
    static void run_steps();
    struct Entry {
        ExitStep step = nullptr;
        void* context = nullptr;
    };
    std::once_flag registered_;
    std::array<Entry, 16> steps_{};
    std::size_t count_ = 0;
};

ProcessExitSteps process_steps;

void ProcessExitSteps::run_steps() {
    while (process_steps.count_ > 0) {
        Entry e = process_steps.steps_[--process_steps.count_];
        e.step(e.context);
    }
}

}  // namespace

ExitSteps& process_exit_steps() {
    return process_steps;
}

}  // namespace textio
