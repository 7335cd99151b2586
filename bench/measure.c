/* Runs programs interleaved on one processor and reports every round's times
 * and the peak memory of each.
 *
 *   measure ROUNDS FOLDER COMMAND...
 *
 * Each COMMAND is an input file, a program path and its arguments, separated
 * by blanks. Every round runs each command once, with the input as standard
 * input, standard output on /dev/null and FOLDER as working folder, from which
 * the memo file is removed before every run (outside the timing). Each round
 * runs the commands in an order of its own, shuffled, so that none always runs
 * first or right after a given other (what one run leaves in the caches and
 * the page tables falls on whichever runs next); whatever the machine does
 * meanwhile falls on all of them.
 *
 * The launcher pins itself, and so every run, to one processor: the one named
 * by QLX_BENCH_CPU, else the last it may run on. Its environment is the runs'
 * environment.
 *
 * Output: one line a round, the processor time (user and system) of each
 * command in microseconds, in the commands' order; then a line "rss" and the
 * largest peak resident set of each command in kilobytes, as wait4 reports
 * both. Processor time, not wall time: the machine may be shared, and another
 * process given the same processor would lengthen the wall time of whichever
 * run it fell on. The driver forks from a small process, so the peak includes
 * little of its own. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

enum { max_commands = 8, max_words = 16 };

struct command {
    const char* input;
    char* argv[max_words + 1];
    long long* cpu_us;
    long max_rss_kb;
};

static long long timeval_us(struct timeval t) {
    return (long long)t.tv_sec * 1000000 + t.tv_usec;
}

static int split(char* text, struct command* c) {
    int n = 0;
    c->input = strtok(text, " ");
    for (char* word = strtok(NULL, " "); word != NULL && n < max_words; word = strtok(NULL, " ")) {
        c->argv[n++] = word;
    }
    c->argv[n] = NULL;
    return c->input != NULL && n > 0;
}

/* The processor to run on; -1 when none could be chosen. */
static int chosen_cpu(void) {
    const char* named = getenv("QLX_BENCH_CPU");
    if (named != NULL && *named != 0) return atoi(named);
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return -1;
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu) {
        if (CPU_ISSET(cpu, &allowed)) return cpu;
    }
    return -1;
}

/* One run; returns 0 when the program ended with status 0. */
static int run_once(struct command* c, const char* folder, int round) {
    char memo[4096];
    snprintf(memo, sizeof memo, "%s/mc-qlx101.txt", folder);
    unlink(memo);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        const int in = open(c->input, O_RDONLY);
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
    c->cpu_us[round] = timeval_us(usage.ru_utime) + timeval_us(usage.ru_stime);
    if (usage.ru_maxrss > c->max_rss_kb) c->max_rss_kb = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}

int main(int argc, char** argv) {
    if (argc < 4 || argc - 3 > max_commands) {
        fprintf(stderr, "usage: %s ROUNDS FOLDER COMMAND...\n", argv[0]);
        return 2;
    }
    const int rounds = atoi(argv[1]);
    if (rounds < 1) {
        fprintf(stderr, "%s: ROUNDS must be at least 1\n", argv[0]);
        return 2;
    }
    const int cpu = chosen_cpu();
    cpu_set_t one;
    CPU_ZERO(&one);
    if (cpu >= 0) CPU_SET(cpu, &one);
    if (cpu < 0 || sched_setaffinity(0, sizeof one, &one) != 0) {
        fprintf(stderr, "%s: cannot run on processor %d\n", argv[0], cpu);
        return 2;
    }
    const int count = argc - 3;
    struct command commands[max_commands];
    for (int k = 0; k < count; ++k) {
        commands[k].cpu_us = calloc((size_t)rounds, sizeof(long long));
        commands[k].max_rss_kb = 0;
        if (!split(argv[3 + k], &commands[k]) || commands[k].cpu_us == NULL) {
            fprintf(stderr, "%s: a command needs an input and a program: '%s'\n", argv[0],
                    argv[3 + k]);
            return 2;
        }
    }
    int order[max_commands];
    for (int k = 0; k < count; ++k)
        order[k] = k;
    unsigned state = 2463534242u; /* a fixed seed: the same orders every time */
    for (int round = 0; round < rounds; ++round) {
        for (int k = count - 1; k > 0; --k) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const int other = (int)(state % (unsigned)(k + 1));
            const int kept = order[k];
            order[k] = order[other];
            order[other] = kept;
        }
        for (int step = 0; step < count; ++step) {
            struct command* c = &commands[order[step]];
            if (run_once(c, argv[2], round) != 0) {
                fprintf(stderr, "%s: %s failed\n", argv[0], c->argv[0]);
                return 1;
            }
        }
    }
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < count; ++k)
            printf(k == 0 ? "%lld" : " %lld", commands[k].cpu_us[round]);
        printf("\n");
    }
    printf("rss");
    for (int k = 0; k < count; ++k)
        printf(" %ld", commands[k].max_rss_kb);
    printf("\n");
    return 0;
}
