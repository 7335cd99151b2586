#include "tmux_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testing_support {
namespace {

// The test's environment without the variables that tell tmux it runs inside
// another tmux, so that a test started from a tmux pane still gets a server of
// its own.
std::vector<std::string> child_environment() {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        if (entry.starts_with("TMUX=") || entry.starts_with("TMUX_PANE=")) continue;
        env.emplace_back(entry);
    }
    return env;
}

std::vector<char*> pointers_to(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (std::string& s : strings)
        p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// Runs `argv` (found on PATH) with standard input from /dev/null and collects
// its standard output and standard error. Status 127 when it cannot start.
CommandResult run_program(std::vector<std::string> argv) {
    CommandResult result;
    int out_pipe[2];
    int err_pipe[2];
    if (pipe(out_pipe) != 0) return result;
    if (pipe(err_pipe) != 0) {
        close(out_pipe[0]);
        close(out_pipe[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<std::string> env = child_environment();
    std::vector<char*> env_p = pointers_to(env);
    std::vector<char*> argv_p = pointers_to(argv);
    pid_t pid = -1;
    const int spawned =
        posix_spawnp(&pid, argv_p[0], &actions, nullptr, argv_p.data(), env_p.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (spawned != 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        result.status = 127;
        result.err = "cannot start " + argv[0];
        return result;
    }
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_pipes = 2;
    while (open_pipes > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || fds[k].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[k]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[k].fd);
                fds[k].fd = -1;
                --open_pipes;
            }
        }
    }
    for (const pollfd& p : fds) {
        if (p.fd >= 0) close(p.fd);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// The names send-keys gives the keys that the scripts name as a PC keyboard does.
std::string tmux_key_name(const std::string& name) {
    static const std::map<std::string, std::string> renamed = {{"Delete", "DC"},
                                                               {"Backspace", "BSpace"}};
    const auto it = renamed.find(name);
    return it == renamed.end() ? name : it->second;
}

// A literal argument as tmux reads it: one that ends in ";" would end a command
// instead, unless the ";" is escaped.
std::string literal_argument(std::string text) {
    if (!text.empty() && text.back() == ';') text.insert(text.size() - 1, "\\");
    return text;
}

// Commands that tmux runs one after the other, as one command line.
std::vector<std::string> in_sequence(const std::vector<std::vector<std::string>>& commands) {
    std::vector<std::string> args;
    for (const std::vector<std::string>& command : commands) {
        if (!args.empty()) args.push_back(";");
        args.insert(args.end(), command.begin(), command.end());
    }
    return args;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace

std::string describe(const TerminalScreen& screen) {
    std::ostringstream out;
    for (std::size_t y = 0; y < screen.rows.size(); ++y) {
        out << (y < 10 ? " " : "") << y << "|" << screen.rows[y] << "\n";
    }
    out << "cursor " << screen.cursor_x << "," << screen.cursor_y << "\n";
    return out.str();
}

std::string trimmed(std::string_view text) {
    const std::size_t end = text.find_last_not_of(' ');
    return std::string(end == std::string_view::npos ? std::string_view()
                                                     : text.substr(0, end + 1));
}

std::string shell_quoted(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::vector<ScriptPiece> parse_key_script(std::string_view script) {
    std::vector<ScriptPiece> pieces;
    std::size_t i = 0;
    while (i < script.size()) {
        if (script[i] == '{') {
            const std::size_t close = script.find('}', i);
            if (close == std::string_view::npos || close == i + 1) {
                throw std::invalid_argument("bad key name in script: " + std::string(script));
            }
            pieces.push_back({true, std::string(script.substr(i + 1, close - i - 1))});
            i = close + 1;
        } else {
            const std::size_t next = std::min(script.find('{', i), script.size());
            pieces.push_back({false, std::string(script.substr(i, next - i))});
            i = next;
        }
    }
    return pieces;
}

bool Tmux::installed() {
    return run_program({"tmux", "-V"}).status == 0;
}

Tmux::Tmux(int width, int height, const std::string& dir, const std::string& command) {
    std::ostringstream name;
    name << "qlx102-test-" << getpid() << "-" << this << "-"
         << std::chrono::steady_clock::now().time_since_epoch().count();
    socket_ = name.str();
    // The options go before the session exists: the program's first look at
    // the terminal already sees the whole size, and the command line is read
    // by a POSIX shell whatever the user's login shell.
    const CommandResult r = run(in_sequence({
        {"start-server"},
        {"set", "-g", "status", "off"},
        {"set", "-g", "default-shell", "/bin/sh"},
        {"new-session", "-d", "-s", "qlx", "-x", std::to_string(width), "-y",
         std::to_string(height), "-c", dir, command},
    }));
    started_ = r.status == 0;
    if (!started_) {
        start_error_ = r.err;
        return;
    }
    const std::vector<std::string> path = lines_of(run({"display", "-p", "#{socket_path}"}).out);
    if (!path.empty()) socket_path_ = path.front();
}

Tmux::~Tmux() {
    if (started_ && !killed_) run({"kill-server"});
    // The server leaves its socket behind.
    if (!socket_path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(socket_path_, ignored);
    }
}

CommandResult Tmux::run(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {"tmux", "-L", socket_, "-f", "/dev/null"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv);
}

void Tmux::send(std::string_view script) const {
    std::vector<std::vector<std::string>> commands;
    for (const ScriptPiece& piece : parse_key_script(script)) {
        if (piece.named) {
            commands.push_back({"send-keys", "-t", "qlx", tmux_key_name(piece.text)});
        } else {
            commands.push_back({"send-keys", "-t", "qlx", "-l", literal_argument(piece.text)});
        }
    }
    if (!commands.empty()) run(in_sequence(commands));
}

void Tmux::type(std::string_view text) const {
    run({"send-keys", "-t", "qlx", "-l", literal_argument(std::string(text))});
}

void Tmux::send_bytes(std::string_view bytes) const {
    std::vector<std::string> args = {"send-keys", "-t", "qlx", "-H"};
    for (unsigned char b : bytes) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", b);
        args.emplace_back(hex);
    }
    run(args);
}

bool Tmux::paste(const TempDir& dir, std::string_view text, bool marked) const {
    const std::string file = dir.file("tmux-paste");
    write_file(file, std::string(text));
    // -d: the buffer goes once pasted; line feeds are kept as they are (-r).
    std::vector<std::string> paste = {"paste-buffer", "-d", "-r", "-b", "qlx-paste", "-t", "qlx"};
    if (marked) paste.emplace_back("-p");
    return run({"load-buffer", "-b", "qlx-paste", file}).status == 0 && run(paste).status == 0;
}

TerminalScreen Tmux::screen() const {
    // One command line, so the rows and the cursor belong to the same moment.
    const CommandResult r = run(in_sequence({
        {"capture-pane", "-p", "-t", "qlx"},
        {"display", "-p", "-t", "qlx", "#{cursor_x},#{cursor_y},#{pane_height}"},
    }));
    TerminalScreen screen;
    std::vector<std::string> lines = lines_of(r.out);
    if (r.status != 0 || lines.empty()) return screen;
    int height = 0;
    if (std::sscanf(lines.back().c_str(), "%d,%d,%d", &screen.cursor_x, &screen.cursor_y,
                    &height) != 3) {
        return screen;
    }
    lines.pop_back();
    lines.resize(static_cast<std::size_t>(height));
    for (const std::string& line : lines)
        screen.rows.push_back(trimmed(line));
    return screen;
}

TerminalScreen Tmux::wait_for_screen(const std::function<bool(const TerminalScreen&)>& done) const {
    TerminalScreen last;
    wait_until([&] {
        last = screen();
        return done(last);
    });
    return last;
}

bool Tmux::resize(int width, int height) const {
    run({"resize-window", "-t", "qlx", "-x", std::to_string(width), "-y", std::to_string(height)});
    const std::string size = std::to_string(width) + "x" + std::to_string(height) + "\n";
    return wait_until([&] {
        return run({"display", "-p", "-t", "qlx", "#{pane_width}x#{pane_height}"}).out == size;
    });
}

pid_t Tmux::server_pid() const {
    const CommandResult r = run({"display", "-p", "-t", "qlx", "#{pid}"});
    return r.status == 0 ? static_cast<pid_t>(std::atol(r.out.c_str())) : -1;
}

void Tmux::kill_server() {
    run({"kill-server"});
    killed_ = true;
}

bool process_gone(pid_t pid) {
    if (pid <= 0) return false;
    if (kill(pid, 0) != 0 && errno == ESRCH) return true;
    // Where /proc shows it: a zombie has ended, only its parent has not collected it.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t name_end = stat.rfind(')');
    return name_end != std::string::npos && name_end + 2 < stat.size() && stat[name_end + 2] == 'Z';
}

bool cursor_row_is(const TerminalScreen& s, const std::string& text, int column) {
    return s.cursor_y >= 0 && s.cursor_y < static_cast<int>(s.rows.size()) &&
           s.rows[s.cursor_y] == trimmed(text) && s.cursor_x == column;
}

bool waiting_at(const TerminalScreen& s, const std::string& prompt) {
    return cursor_row_is(s, prompt, static_cast<int>(prompt.size()));
}

std::string wait_for_file_line(const TempDir& dir, const std::string& name) {
    std::string text;
    wait_until([&] {
        text = read_file(dir.file(name));
        return !text.empty() && text.back() == '\n';
    });
    return text;
}

std::optional<termios> pane_settings(const Tmux& tmux) {
    const std::string tty = tmux.run({"display", "-p", "-t", "qlx", "#{pane_tty}"}).out;
    const int fd = open(tty.substr(0, tty.find('\n')).c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    termios settings{};
    const bool got = tcgetattr(fd, &settings) == 0;
    close(fd);
    return got ? std::optional<termios>(settings) : std::nullopt;
}

bool pane_in_raw_mode(const Tmux& tmux) {
    const std::optional<termios> t = pane_settings(tmux);
    return t && (t->c_lflag & (ICANON | ECHO)) == 0;
}

testing::AssertionResult shell_command(const Tmux& tmux, const std::string& prompt,
                                       const std::string& line) {
    const auto at_prompt = [&](const TerminalScreen& s) { return waiting_at(s, prompt); };
    const TerminalScreen seen = tmux.wait_for_screen(at_prompt);
    if (!at_prompt(seen)) {
        return testing::AssertionFailure() << "no shell prompt for " << line << "\n"
                                           << describe(seen);
    }
    tmux.type(line);
    tmux.send("{Enter}");
    return testing::AssertionSuccess();
}

std::string path_with_folder_of(const std::string& program) {
    return "PATH=" + shell_quoted(std::filesystem::path(program).parent_path().string()) +
           ":\"$PATH\"";
}

}  // namespace testing_support
