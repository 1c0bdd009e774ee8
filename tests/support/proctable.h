#pragma once
// The machine's processes as /proc shows them, for tests that follow a program's helpers.
// Processes end while /proc is read (a helper and its browser processes as the program
// closes): one that vanished is simply not listed. Files are read plainly, as a stream
// throws when its process ends between opening and reading.
#include <dirent.h>
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace testsupport {

// The numbers that name the entries of a /proc folder (processes, or a process's threads).
inline std::vector<pid_t> NumberedEntries(const std::string& folder) {
    std::vector<pid_t> out;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return out;
    while (dirent* entry = readdir(dir)) {
        char* end = nullptr;
        long id = std::strtol(entry->d_name, &end, 10);
        if (id > 0 && end && *end == '\0') out.push_back(pid_t(id));
    }
    closedir(dir);
    return out;
}

struct ProcStat {
    pid_t pid = 0;
    std::string name;                 // as the kernel keeps it, cut to 15 characters
    std::vector<std::string> fields;  // after the name: [0] state, [1] parent, ... [11] user
                                      // time, [12] system time
};

// The start of one of a process's short /proc files (a kilobyte); empty when it is gone.
inline std::string ReadProcFile(pid_t pid, const char* name) {
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/" + name).c_str(), "r");
    if (!f) return {};
    char text[1024] = {};
    size_t n = std::fread(text, 1, sizeof(text) - 1, f);
    std::fclose(f);
    return std::string(text, n);
}

// One process's /proc/<pid>/stat; false when it is gone.
inline bool ReadProcStat(pid_t pid, ProcStat& out) {
    const std::string stat = ReadProcFile(pid, "stat");
    size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    out.pid = pid;
    out.name = stat.substr(open + 1, close - open - 1);
    out.fields.clear();
    for (size_t at = close + 2; at < stat.size();) {
        size_t end = stat.find(' ', at);
        if (end == std::string::npos) end = stat.size();
        out.fields.push_back(stat.substr(at, end - at));
        at = end + 1;
    }
    return out.fields.size() > 1;
}

inline pid_t ParentOf(const ProcStat& p) { return pid_t(std::atoi(p.fields[1].c_str())); }

// The scheduling group of a process's session as the kernel names it, and its nice value
// (an empty name when the kernel has no such groups or the process is gone).
struct Autogroup {
    std::string name;
    int nice = 0;
};
inline Autogroup AutogroupOf(pid_t pid) {
    Autogroup group;
    const std::string text = ReadProcFile(pid, "autogroup");
    size_t space = text.find(" nice ");
    if (space == std::string::npos) return group;
    group.name = text.substr(0, space);
    group.nice = std::atoi(text.c_str() + space + 6);
    return group;
}

// Every process now.
inline std::vector<ProcStat> Processes() {
    std::vector<ProcStat> out;
    for (pid_t pid : NumberedEntries("/proc")) {
        ProcStat p;
        if (ReadProcStat(pid, p)) out.push_back(std::move(p));
    }
    return out;
}

// The process and every process below it.
inline std::vector<pid_t> WithDescendants(pid_t root) {
    std::vector<ProcStat> all = Processes();
    std::vector<pid_t> out = {root};
    for (size_t i = 0; i < out.size(); ++i)
        for (const ProcStat& p : all)
            if (ParentOf(p) == out[i]) out.push_back(p.pid);
    return out;
}

}  // namespace testsupport
