// Steps that run when the process ends, the last added first.
//
// The program's steps are registered with the C library's exit-time list, so
// they also run when `exit` is called from deep inside the dialogue. Tests use
// ManualExitSteps and run the steps themselves.
#pragma once

#include <vector>

namespace textio {

using ExitStep = void (*)(void* context);

class ExitSteps {
  public:
    virtual ~ExitSteps() = default;
    virtual void add(ExitStep step, void* context) = 0;
};

// Runs its steps, last added first, when `run_all` is called or it is destroyed.
class ManualExitSteps final : public ExitSteps {
  public:
    ~ManualExitSteps() override { run_all(); }
    void add(ExitStep step, void* context) override { steps_.push_back({step, context}); }
    void run_all() {
        while (!steps_.empty()) {
            Entry e = steps_.back();
            steps_.pop_back();
            e.step(e.context);
        }
    }

  private:
    struct Entry {
        ExitStep step;
        void* context;
    };
    std::vector<Entry> steps_;
};

// The process's own list, run by the C library at exit. One per process.
ExitSteps& process_exit_steps();

}  // namespace textio
