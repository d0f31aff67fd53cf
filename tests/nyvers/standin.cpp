// Stands in for the main program in tests: logs its start to "standin.log" beside its own
// file, stays running until it is asked to close (SIGTERM), and logs that too.
// Started with the first argument "ignore-term" it does not answer SIGTERM. A copy whose
// file ends with the bytes "die-at-once" logs its start and ends at once, as a program that
// crashes while it starts; one ending with "clean-and-die" first deletes the old copies
// beside it (names whose extension starts with a capital O), as the main program does
// when it starts.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace
{
std::string logPath()
{
    char exe[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string path(exe, n > 0 ? static_cast<size_t>(n) : 0);
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() &&
        path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    return path.substr(0, path.rfind('/') + 1) + "standin.log";
}

void append(const std::string &line)
{
    if (FILE *f = std::fopen(logPath().c_str(), "a")) {
        std::fputs(line.c_str(), f);
        std::fclose(f);
    }
}

bool endsWith(const std::string &bytes, const std::string &mark)
{
    return bytes.size() > mark.size() &&
           bytes.compare(bytes.size() - mark.size(), mark.size(), mark) == 0;
}

std::string ownBytes()
{
    std::ifstream self("/proc/self/exe", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(self)), std::istreambuf_iterator<char>());
}

void deleteOldCopies()
{
    const std::string log = logPath();
    const std::string folder = log.substr(0, log.rfind('/') + 1);
    if (DIR *dir = opendir(folder.c_str())) {
        while (dirent *entry = readdir(dir)) {
            const std::string name = entry->d_name;
            const size_t dot = name.rfind('.');
            if (dot != std::string::npos && dot > 0 && dot + 1 < name.size() &&
                name[dot + 1] == 'O')
                unlink((folder + name).c_str());
        }
        closedir(dir);
    }
}
} // namespace

int main(int argc, char *argv[])
{
    const bool ignoreTerm = argc > 1 && std::strcmp(argv[1], "ignore-term") == 0;
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    if (ignoreTerm)
        std::signal(SIGTERM, SIG_IGN);
    else
        sigprocmask(SIG_BLOCK, &set, nullptr);

    char cwd[4096] = {};
    if (!getcwd(cwd, sizeof cwd))
        cwd[0] = 0;
    std::string line = "start " + std::to_string(getpid()) + " cwd=" + cwd + " args=";
    for (int i = 1; i < argc; ++i)
        line += std::string(i > 1 ? "|" : "") + argv[i];
    append(line + "\n");
    const std::string bytes = ownBytes();
    if (endsWith(bytes, "clean-and-die"))
        deleteOldCopies();
    if (endsWith(bytes, "die-at-once") || endsWith(bytes, "clean-and-die"))
        return 3;

    if (ignoreTerm) {
        for (;;)
            pause();
    }
    int sig = 0;
    sigwait(&set, &sig);
    append("closed " + std::to_string(getpid()) + "\n");
    return 0;
}
