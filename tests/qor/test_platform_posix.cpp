/*
 * POSIX versions of the test helpers: the folder comes from the /proc/self/exe link, the id from
 * getpid, and a program runs through fork, chdir and execve with this process's environment.
 */
#include "test_platform.h"

#include <climits>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

extern char** environ;

namespace qortest {

std::string OwnFolder()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

unsigned long ProcessId()
{
    return static_cast<unsigned long>(getpid());
}

int RunProgram(const std::string& program, const std::string& workingFolder)
{
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        // The child's 126 and 127 reach the caller as ordinary exit codes, not as -1.
        if (chdir(workingFolder.c_str()) != 0) _exit(126);
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        execve(program.c_str(), argv, environ);
        _exit(127);
    }
    int status = 0;
    // A child ended by a signal has no exit code, so it also gives -1.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace qortest
