// Running a host's helper program (a plug-in scanner, a headless session) from
// a test: where the package installed it, and its output and exit status
// under a time limit, so that a hung program fails the test instead of the run.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace scanner_run
{
// The executable of a Debian package whose path ends in `suffix` (e.g.
// "/ardour-vst-scanner"); empty when the package or the program is missing.
inline std::string installedProgram(const std::string& package, const std::string& suffix)
{
    FILE* pipe = popen(("dpkg -L '" + package + "' 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return {};
    std::string found;
    char line[4096];
    while (fgets(line, sizeof line, pipe))
    {
        std::string path = line;
        while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
            path.pop_back();
        if (path.size() > suffix.size() &&
            path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0 &&
            access(path.c_str(), X_OK) == 0)
            found = path;
    }
    pclose(pipe);
    return found;
}

// Text as one shell word.
inline std::string shellWord(const std::string& text)
{
    std::string result = "'";
    for (char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

struct ProgramRun
{
    std::string output; // standard output and error together
    int status = -1;    // as waitpid reports it; -1 when the program could not be started

    // Exited on its own with code 0 (a timeout ends it with 124).
    bool succeeded() const { return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0; }
};

// Runs a shell command line (variable assignments, pipes and all) with `input`
// on its standard input, ended after `timeoutSeconds`.
inline ProgramRun runProgram(const std::string& commandLine, const std::string& input = {},
                             int timeoutSeconds = 300)
{
    std::string line =
        "timeout " + std::to_string(timeoutSeconds) + " sh -c " + shellWord(commandLine) + " 2>&1";
    line = "printf '%s' " + shellWord(input) + " | " + line;
    ProgramRun run;
    FILE* pipe = popen(line.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, pipe))
        run.output += buffer;
    run.status = pclose(pipe);
    return run;
}
} // namespace scanner_run
