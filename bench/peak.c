/* Peak resident memory of one process of a command's tree, read from the
 * kernel when the process is reaped rather than by polling, which misses what
 * happens just before the process ends.
 *   peak NAME COMMAND...   prints the largest ru_maxrss (kB) of the processes
 *                          whose command line contains NAME, skipping those
 *                          that contain SKIP (environment, optional).
 * Wine starts each program as an orphan; as child subreaper we receive them. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#define MAX_WATCHED 64

static pid_t watched[MAX_WATCHED];
static int watchedCount;

static int matches(pid_t pid, const char* name, const char* skip)
{
    char path[64], line[4096];
    snprintf(path, sizeof path, "/proc/%d/cmdline", (int)pid);
    FILE* file = fopen(path, "rb");
    if (!file)
        return 0;
    size_t length = fread(line, 1, sizeof line - 1, file);
    fclose(file);
    for (size_t i = 0; i < length; ++i)
        if (line[i] == '\0')
            line[i] = ' ';
    line[length] = '\0';
    return strstr(line, name) && !(skip && *skip && strstr(line, skip));
}

static pid_t parentOf(pid_t pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
    FILE* file = fopen(path, "r");
    if (!file)
        return 0;
    int parent = 0;
    /* pid (comm) state ppid: comm may hold blanks, so start after its ')'. */
    char line[512];
    if (fgets(line, sizeof line, file)) {
        char* end = strrchr(line, ')');
        if (end)
            sscanf(end + 1, " %*c %d", &parent);
    }
    fclose(file);
    return (pid_t)parent;
}

static int isDescendant(pid_t pid)
{
    for (int depth = 0; pid > 1 && depth < 64; ++depth) {
        pid = parentOf(pid);
        if (pid == getpid())
            return 1;
    }
    return 0;
}

static int isWatched(pid_t pid)
{
    for (int i = 0; i < watchedCount; ++i)
        if (watched[i] == pid)
            return 1;
    return 0;
}

/* Notes every process below us, so far unseen, whose command line matches. */
static void scan(const char* name, const char* skip)
{
    DIR* proc = opendir("/proc");
    struct dirent* entry;
    while (proc && (entry = readdir(proc))) {
        pid_t pid = (pid_t)atoi(entry->d_name);
        if (pid <= 0 || pid == getpid() || isWatched(pid) || watchedCount == MAX_WATCHED)
            continue;
        if (isDescendant(pid) && matches(pid, name, skip))
            watched[watchedCount++] = pid;
    }
    if (proc)
        closedir(proc);
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: peak NAME COMMAND...\n");
        return 2;
    }
    const char* name = argv[1];
    const char* skip = getenv("SKIP");
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    pid_t command = fork();
    if (command == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    long peak = 0;
    int commandStatus = -1;
    struct timespec pause = {0, 5 * 1000 * 1000};
    for (;;) {
        scan(name, skip);
        struct rusage usage;
        int status;
        pid_t reaped;
        while ((reaped = wait4(-1, &status, WNOHANG, &usage)) > 0) {
            if (reaped == command)
                commandStatus = status;
            if (isWatched(reaped) && usage.ru_maxrss > peak)
                peak = usage.ru_maxrss;
        }
        /* Done once the command has ended and no watched process is left. */
        int pendingWatched = 0;
        for (int i = 0; i < watchedCount; ++i)
            if (kill(watched[i], 0) == 0 || errno != ESRCH)
                pendingWatched = 1;
        if (commandStatus != -1 && !pendingWatched)
            break;
        nanosleep(&pause, NULL);
    }
    printf("%ld\n", peak);
    return WIFEXITED(commandStatus) ? WEXITSTATUS(commandStatus) : 1;
}
