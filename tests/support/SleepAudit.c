/* SPDX-License-Identifier: GPL-3.0-or-later */
/* An LD_PRELOAD module that records the time a process asks to sleep for through nanosleep,
 * clock_nanosleep, usleep and sleep (std::this_thread::sleep_for and QThread::msleep end up in
 * these) and forwards each call to the C library unchanged. With LUMORA_SLEEP_AUDIT_FILE set it
 * appends to that file, for each call before it sleeps, a line "S <pid> <microseconds> <exe>"
 * (so a process killed while it sleeps is counted too), and at exit a line
 * "E <pid> <total microseconds> <calls> <exe>". Without the variable it only forwards. Waits
 * with a time-out on a condition, a poll or an event loop are not sleeps and are not counted.
 * An absolute clock_nanosleep counts the time left until its deadline. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static atomic_llong g_totalNs;
static atomic_llong g_calls;

static long long ToNs(const struct timespec* ts)
{
    if (ts == NULL || ts->tv_sec < 0) {
        return 0;
    }
    return (long long)ts->tv_sec * 1000000000LL + ts->tv_nsec;
}

/* Appends one line to the audit file with a single write, so that lines of threads and
 * processes that record at once do not mix. */
static void Append(const char* kind, long long first, long long second, int withSecond)
{
    const char* path = getenv("LUMORA_SLEEP_AUDIT_FILE");
    if (path == NULL || path[0] == '\0') {
        return;
    }
    char exe[512];
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    exe[length > 0 ? length : 0] = '\0';
    char line[700];
    const int size = withSecond
        ? snprintf(line, sizeof line, "%s %ld %lld %lld %s\n", kind, (long)getpid(), first, second, exe)
        : snprintf(line, sizeof line, "%s %ld %lld %s\n", kind, (long)getpid(), first, exe);
    const int saved = errno;
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        if (size > 0) {
            const ssize_t written = write(fd, line, (size_t)(size < (int)sizeof line ? size : (int)sizeof line - 1));
            (void)written;
        }
        close(fd);
    }
    errno = saved;
}

static void Count(long long ns)
{
    if (ns < 0) {
        ns = 0;
    }
    atomic_fetch_add(&g_totalNs, ns);
    atomic_fetch_add(&g_calls, 1);
    Append("S", ns / 1000LL, 0, 0);
}

static void* Next(const char* name)
{
    return dlsym(RTLD_NEXT, name);
}

int nanosleep(const struct timespec* req, struct timespec* rem)
{
    static int (*real)(const struct timespec*, struct timespec*);
    if (real == NULL) {
        real = (int (*)(const struct timespec*, struct timespec*))Next("nanosleep");
    }
    Count(ToNs(req));
    return real(req, rem);
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec* req, struct timespec* rem)
{
    static int (*real)(clockid_t, int, const struct timespec*, struct timespec*);
    if (real == NULL) {
        real = (int (*)(clockid_t, int, const struct timespec*, struct timespec*))Next("clock_nanosleep");
    }
    long long ns = ToNs(req);
    if ((flags & TIMER_ABSTIME) != 0) {
        struct timespec now;
        ns = clock_gettime(clock, &now) == 0 ? ns - ToNs(&now) : 0;
    }
    Count(ns);
    return real(clock, flags, req, rem);
}

int usleep(useconds_t usec)
{
    static int (*real)(useconds_t);
    if (real == NULL) {
        real = (int (*)(useconds_t))Next("usleep");
    }
    Count((long long)usec * 1000LL);
    return real(usec);
}

unsigned int sleep(unsigned int seconds)
{
    static unsigned int (*real)(unsigned int);
    if (real == NULL) {
        real = (unsigned int (*)(unsigned int))Next("sleep");
    }
    Count((long long)seconds * 1000000000LL);
    return real(seconds);
}

/* glibc's usleep and sleep call nanosleep internally, but through a private alias that this
 * module does not see, so no call is counted twice. */

__attribute__((destructor)) static void WriteTotal(void)
{
    Append("E", atomic_load(&g_totalNs) / 1000LL, atomic_load(&g_calls), 1);
}
