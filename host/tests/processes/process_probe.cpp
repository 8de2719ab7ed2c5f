// A small program the process tests start as a child, to see what it was given:
//   argv ARGS...     writes each argument followed by a zero byte
//   exit N           ends with exit status N
//   spew N           writes N bytes 'o' to its output and "spewed" to its errors
//   interleave       writes to output and errors by turns, each flushed at once
//   cat              copies its input to its output
//   fds              writes the numbers of its open descriptors, one a line
//   signals          writes the SigBlk and SigIgn lines of its status
//   nice             writes its niceness
//   raise N          raises signal N
//   stubborn         ignores the terminate signal, says "ready" and waits for ever
//   leave-behind     starts a process that keeps the output open for 10 s, writes its pid, ends
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iostream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

int Fail(const char* what) {
    std::fprintf(stderr, "process_probe: %s\n", what);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Fail("no mode");
    const std::string mode = argv[1];
    if (mode == "argv") {
        for (int i = 2; i < argc; ++i)
            std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, stdout);
        return 0;
    }
    if (mode == "exit" && argc == 3) return std::atoi(argv[2]);
    if (mode == "spew" && argc == 3) {
        const std::string chunk(4096, 'o');
        for (long left = std::atol(argv[2]); left > 0; left -= static_cast<long>(chunk.size()))
            std::fwrite(chunk.data(), 1, std::min<size_t>(chunk.size(), left), stdout);
        std::fputs("spewed", stderr);
        return 0;
    }
    if (mode == "interleave") {
        for (int i = 1; i <= 3; ++i) {
            std::printf("out%d\n", i);
            std::fflush(stdout);
            std::fprintf(stderr, "err%d\n", i);
            std::fflush(stderr);
        }
        return 0;
    }
    if (mode == "cat") {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
            std::fwrite(buffer, 1, n, stdout);
        return 0;
    }
    if (mode == "fds") {
        DIR* folder = opendir("/proc/self/fd");
        if (!folder) return Fail("no /proc/self/fd");
        const int own = dirfd(folder);
        while (const dirent* entry = readdir(folder)) {
            if (entry->d_name[0] == '.') continue;
            if (std::atoi(entry->d_name) != own) std::printf("%s\n", entry->d_name);
        }
        closedir(folder);
        return 0;
    }
    if (mode == "signals") {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("SigBlk:", 0) == 0 || line.rfind("SigIgn:", 0) == 0)
                std::cout << line << "\n";
        return 0;
    }
    if (mode == "nice") {
        std::printf("%d\n", getpriority(PRIO_PROCESS, 0));
        return 0;
    }
    if (mode == "raise" && argc == 3) {
        std::raise(std::atoi(argv[2]));
        return Fail("signal did not end the probe");
    }
    if (mode == "stubborn") {
        std::signal(SIGTERM, SIG_IGN);
        std::puts("ready");
        std::fflush(stdout);
        for (;;)
            pause();
    }
    if (mode == "leave-behind") {
        const pid_t child = fork();
        if (child < 0) return Fail("fork");
        if (child == 0) {
            sleep(10);
            _exit(0);
        }
        std::printf("%d\n", static_cast<int>(child));
        return 0;
    }
    return Fail("unknown mode");
}
