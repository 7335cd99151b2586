#include "posix_terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include <signal.h>
#include <array>
#include <cerrno>

#include <csignal>
#include <cstdlib>

namespace textio {

termios raw_terminal_settings(const termios& normal) {
    termios t = normal;
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHOE | ECHOK | ECHONL | IEXTEN);
    t.c_iflag &=
        ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP | INPCK | PARMRK);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

namespace posix_terminal {
namespace {

// Every catchable signal whose default action ends the process. SIGPIPE and
// SIGXFSZ are not among them: they are ignored for the whole run, so that the
// write that meets a closed pipe or the file-size limit fails instead.
constexpr int standard_terminating_signals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,  SIGFPE, SIGUSR1,
    SIGSEGV,   SIGUSR2, SIGALRM, SIGTERM, SIGVTALRM, SIGPROF, SIGXCPU, SIGSYS,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
};
constexpr int signal_slots = 65;

// Everything the signal handlers touch; what they read or write is a volatile
// sig_atomic_t, the one type a handler may share with the program.
struct State {
    volatile sig_atomic_t input_fd = -1;
    volatile sig_atomic_t output_fd = -1;
    volatile sig_atomic_t raw_wanted = 0;
    volatile sig_atomic_t raw_active = 0;
    volatile sig_atomic_t modes_sent = 0;
    volatile sig_atomic_t close_handler = 0;
    volatile sig_atomic_t hangup = 0;
    volatile sig_atomic_t exiting_hung_up = 0;
    volatile sig_atomic_t resized = 0;
    volatile sig_atomic_t continued = 0;
    volatile sig_atomic_t woken = 0;  // the wake pipe may hold bytes
    int wake_read = -1;
    int wake_write = -1;
    bool attached = false;
    termios normal{};
    termios raw{};
    std::array<struct sigaction, signal_slots> previous{};
    std::array<bool, signal_slots> handled{};
    ExitHook exit_hook = nullptr;
    void* exit_context = nullptr;
};

State state;

// Async-signal-safe. A terminal that is not the process's controlling one
// (started by `setsid` or `su -c`) has no job control for it: no stop for
// reading or changing its settings, so it counts as in the foreground.
bool foreground_now() {
    const int fd = state.input_fd;
    if (fd < 0) return false;
    const int saved_errno = errno;
    const pid_t group = tcgetpgrp(fd);
    const bool no_job_control = group < 0 && errno == ENOTTY;
    errno = saved_errno;
    return no_job_control || group == getpgrp();
}

void wake() {
    if (state.wake_write < 0) return;
    state.woken = 1;
    const char b = 1;
    [[maybe_unused]] const ssize_t n = write(state.wake_write, &b, 1);
}

// Async-signal-safe.
void restore_now() {
    if (state.raw_active && state.input_fd >= 0) {
        tcsetattr(state.input_fd, TCSANOW, &state.normal);
        state.raw_active = 0;
    }
    if (state.modes_sent && state.output_fd >= 0) {
        [[maybe_unused]] const ssize_t n =
            write(state.output_fd, restore_sequence.data(), restore_sequence.size());
        state.modes_sent = 0;
    }
}

// Async-signal-safe.
void raw_if_foreground() {
    if (!state.raw_wanted || state.input_fd < 0 || !foreground_now()) return;
    // Marked first: a signal handled while the settings change must restore
    // them, and restoring settings not yet changed does no harm.
    state.raw_active = 1;
    if (tcsetattr(state.input_fd, TCSANOW, &state.raw) != 0) state.raw_active = 0;
}

bool is_fault(int sig) {
    return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL;
}

void on_terminating_signal(int sig, siginfo_t* info, void*) {
    const int saved_errno = errno;
    if (sig == SIGHUP && state.close_handler) {
        state.hangup = 1;
        wake();
        errno = saved_errno;
        return;
    }
    restore_now();
    sigaction(sig, &state.previous[sig], nullptr);
    // A fault made by an instruction comes again when the handler returns, now
    // under the previous action, with its own context intact; a signal that was
    // sent has to be raised again. It stays blocked until the handler returns.
    if (!(is_fault(sig) && info != nullptr && info->si_code > 0)) raise(sig);
    errno = saved_errno;
}

void on_stop(int) {
    const int saved_errno = errno;
    restore_now();
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    struct sigaction ours {};
    sigaction(SIGTSTP, &dfl, &ours);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    raise(SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // the process stops here
    sigaction(SIGTSTP, &ours, nullptr);
    // An orphaned process group does not stop at all, and then no SIGCONT comes.
    raw_if_foreground();
    state.continued = 1;
    wake();
    errno = saved_errno;
}

void on_continue(int) {
    const int saved_errno = errno;
    // The shell may have put its own settings back while the process was stopped.
    raw_if_foreground();
    state.continued = 1;
    wake();
    errno = saved_errno;
}

void on_resize(int) {
    state.resized = 1;
}

void install(int sig, void (*handler)(int), void (*action)(int, siginfo_t*, void*)) {
    if (sig <= 0 || sig >= signal_slots) return;
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0) return;
    // A signal that the parent set to be ignored stays ignored.
    if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) return;
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    if (action != nullptr) {
        sa.sa_flags |= SA_SIGINFO;
        sa.sa_sigaction = action;
    } else {
        sa.sa_handler = handler;
    }
    if (sigaction(sig, &sa, &state.previous[sig]) == 0) state.handled[sig] = true;
}

void at_exit() {
    if (state.exit_hook != nullptr) state.exit_hook(state.exit_context);
    state.raw_wanted = 0;
    restore_now();
}

// Runs after every other exit-time function: it is registered before main.
void after_exit_steps() {
    if (!state.exiting_hung_up) return;
    state.raw_wanted = 0;
    restore_now();
    if (state.handled[SIGHUP] || !state.attached) {
        signal(SIGHUP, SIG_DFL);
        sigset_t hangup;
        sigemptyset(&hangup);
        sigaddset(&hangup, SIGHUP);
        sigprocmask(SIG_UNBLOCK, &hangup, nullptr);
        raise(SIGHUP);
    }
}

[[maybe_unused]] const bool after_exit_steps_registered = std::atexit(after_exit_steps) == 0;

bool make_wake_pipe() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    for (int fd : fds) {
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    state.wake_read = fds[0];
    state.wake_write = fds[1];
    return true;
}

}  // namespace

void attach(int input_fd, int output_fd) {
    if (state.attached) {
        // A later console on other descriptors: only where the settings live moves.
        state.output_fd = output_fd;
        if (input_fd != state.input_fd && !state.raw_active) {
            state.input_fd =
                input_fd >= 0 && tcgetattr(input_fd, &state.normal) == 0 ? input_fd : -1;
            if (state.input_fd >= 0) state.raw = raw_terminal_settings(state.normal);
        }
        return;
    }
    state.attached = true;
    if (input_fd >= 0 && tcgetattr(input_fd, &state.normal) == 0) {
        state.raw = raw_terminal_settings(state.normal);
        state.input_fd = input_fd;
    }
    state.output_fd = output_fd;
    make_wake_pipe();
    for (int sig : standard_terminating_signals)
        install(sig, nullptr, on_terminating_signal);
#ifdef SIGRTMIN
    // The real-time signals end the process by default too.
    for (int sig = SIGRTMIN; sig <= SIGRTMAX && sig < signal_slots; ++sig)
        install(sig, nullptr, on_terminating_signal);
#endif
    install(SIGTSTP, on_stop, nullptr);
    install(SIGCONT, on_continue, nullptr);
    install(SIGWINCH, on_resize, nullptr);
    std::atexit(at_exit);
}

bool enter_raw() {
    state.raw_wanted = 1;
    raw_if_foreground();
    return state.raw_active != 0;
}

void leave_raw() {
    state.raw_wanted = 0;
    if (state.raw_active && state.input_fd >= 0) {
        tcsetattr(state.input_fd, TCSANOW, &state.normal);
        state.raw_active = 0;
    }
}

bool raw_active() {
    return state.raw_active != 0;
}

bool in_foreground() {
    return foreground_now();
}

void set_modes_sent(bool sent) {
    state.modes_sent = sent ? 1 : 0;
}

void set_close_handler_installed(bool installed) {
    state.close_handler = installed ? 1 : 0;
}

Events take_events() {
    // Called before nearly every console operation: the pipe is read only
    // when a handler has written to it.
    if (state.woken && state.wake_read >= 0) {
        state.woken = 0;
        char drain[64];
        while (read(state.wake_read, drain, sizeof drain) > 0) {
        }
    }
    Events e;
    if (state.hangup) {
        state.hangup = 0;
        e.hangup = true;
    }
    if (state.resized) {
        state.resized = 0;
        e.resized = true;
    }
    if (state.continued) {
        state.continued = 0;
        e.continued = true;
    }
    return e;
}

int wake_fd() {
    return state.wake_read;
}

void wake_seen() {
    state.woken = 1;
}

void end_as_hung_up() {
    state.raw_wanted = 0;
    restore_now();
    if (state.handled[SIGHUP] || !state.attached) {
        signal(SIGHUP, SIG_DFL);
        raise(SIGHUP);
    }
    // SIGHUP is ignored, yet the terminal is gone: nothing can be read any more.
    std::exit(128 + SIGHUP);
}

void exit_as_hung_up() {
    state.exiting_hung_up = 1;
    std::exit(128 + SIGHUP);
}

void set_exit_hook(ExitHook hook, void* context) {
    state.exit_hook = hook;
    state.exit_context = context;
}

void ignore_write_signals() {
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

void reset_signals_for_child() {
    // Ignored signals are inherited across exec: the other program gets every
    // signal at its default action, none blocked.
    for (int sig = 1; sig < signal_slots; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace posix_terminal
}  // namespace textio
