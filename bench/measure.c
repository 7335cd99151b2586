/* Runs programs side by side and reports their wall time, processor time and
 * peak memory.
 *
 *   measure RUNS INPUT FOLDER COMMAND...
 *
 * Each COMMAND is a program path with its arguments separated by blanks. The
 * commands run in turn, RUNS rounds, each with INPUT as standard input,
 * standard output on /dev/null and FOLDER as working folder, from which the
 * memo file is removed before every run (outside the timing). Interleaving
 * the commands lets them share whatever the machine is doing meanwhile.
 *
 * One line per command: median and minimum wall time in microseconds, median
 * user plus system time in microseconds, and the largest peak resident set in
 * kilobytes, as wait4 reports it. The driver forks from a small process, so
 * the peak includes little of its own. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { max_commands = 8, max_words = 16 };

struct command {
    char* argv[max_words + 1];
    long long* wall_us;
    long long* cpu_us;
    long max_rss_kb;
};

static long long now_us(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

static long long timeval_us(struct timeval t) {
    return (long long)t.tv_sec * 1000000 + t.tv_usec;
}

static int by_value(const void* a, const void* b) {
    const long long x = *(const long long*)a;
    const long long y = *(const long long*)b;
    return (x > y) - (x < y);
}

static void split(char* text, struct command* c) {
    int n = 0;
    for (char* word = strtok(text, " "); word != NULL && n < max_words; word = strtok(NULL, " ")) {
        c->argv[n++] = word;
    }
    c->argv[n] = NULL;
}

/* One run; returns 0 when the program ended with status 0. */
static int run_once(struct command* c, const char* input, const char* folder, int round) {
    char memo[4096];
    snprintf(memo, sizeof memo, "%s/mc-qlx101.txt", folder);
    unlink(memo);
    const long long start = now_us();
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        const int in = open(input, O_RDONLY);
        const int out = open("/dev/null", O_WRONLY);
        if (in < 0 || out < 0 || chdir(folder) != 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        close(in);
        close(out);
        execv(c->argv[0], c->argv);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (wait4(pid, &status, 0, &usage) != pid) return -1;
    c->wall_us[round] = now_us() - start;
    c->cpu_us[round] = timeval_us(usage.ru_utime) + timeval_us(usage.ru_stime);
    if (usage.ru_maxrss > c->max_rss_kb) c->max_rss_kb = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}

int main(int argc, char** argv) {
    if (argc < 5 || argc - 4 > max_commands) {
        fprintf(stderr, "usage: %s RUNS INPUT FOLDER COMMAND...\n", argv[0]);
        return 2;
    }
    const int runs = atoi(argv[1]);
    if (runs < 1) {
        fprintf(stderr, "%s: RUNS must be at least 1\n", argv[0]);
        return 2;
    }
    const int count = argc - 4;
    struct command commands[max_commands];
    for (int k = 0; k < count; ++k) {
        split(argv[4 + k], &commands[k]);
        commands[k].wall_us = calloc((size_t)runs, sizeof(long long));
        commands[k].cpu_us = calloc((size_t)runs, sizeof(long long));
        commands[k].max_rss_kb = 0;
        if (commands[k].argv[0] == NULL || !commands[k].wall_us || !commands[k].cpu_us) return 2;
    }
    for (int round = 0; round < runs; ++round) {
        for (int k = 0; k < count; ++k) {
            if (run_once(&commands[k], argv[2], argv[3], round) != 0) {
                fprintf(stderr, "%s: %s failed\n", argv[0], commands[k].argv[0]);
                return 1;
            }
        }
    }
    for (int k = 0; k < count; ++k) {
        struct command* c = &commands[k];
        qsort(c->wall_us, (size_t)runs, sizeof(long long), by_value);
        qsort(c->cpu_us, (size_t)runs, sizeof(long long), by_value);
        printf("%lld %lld %lld %ld\n", c->wall_us[runs / 2], c->wall_us[0], c->cpu_us[runs / 2],
               c->max_rss_kb);
    }
    return 0;
}
