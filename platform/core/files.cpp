/*
 * Implements the file, folder and path helpers over POSIX calls. Existence checks use stat, so a
 * symbolic link counts as what it points to. Failures come back as false with errno set, and
 * copies are written to a temporary sibling that is then renamed into place. Path functions only
 * split strings at the last "/". FindFirst reads, filters and sorts a whole folder at once into a
 * list shared through the TSearchRec; FindNext hands the entries out one at a time, and FindClose
 * drops the list.
 */
#include "platform/core/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>

namespace platform {

namespace {

// An empty path is refused before stat and given ENOENT, so callers that read errno see the same
// reason as for a missing file.
bool StatOf(const std::string& path, struct stat& st) {
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    return ::stat(path.c_str(), &st) == 0;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// With RENAME_NOREPLACE an existing target makes renameat2 fail with EEXIST. The link fallback
// fails the same way, so the no-replace rule holds on both paths. If the unlink fails, both names
// remain and the call still reports success.
bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without no-replace renames: link, then drop the old name.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

}  // namespace

bool FileExists(const std::string& fileName) {
    struct stat st {};
    return StatOf(fileName, st) && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& dir) {
    struct stat st {};
    return StatOf(dir, st) && S_ISDIR(st.st_mode);
}

bool CreateDir(const std::string& dir) { return !dir.empty() && ::mkdir(dir.c_str(), 0777) == 0; }

// Works up to the first existing ancestor, then creates on the way back. For "/a/b/c" with only
// "/a" present, the recursion stops at "/a", then creates "/a/b" and then "/a/b/c". At "/", the
// parent equals the folder itself, which ends the recursion.
bool ForceDirectories(const std::string& dir) {
    std::string d = ExcludeTrailingPathDelimiter(dir);
    if (d.empty()) {
        errno = ENOENT;
        return false;
    }
    if (DirectoryExists(d)) return true;
    std::string parent = ExtractFileDir(d);
    if (!parent.empty() && parent != d && !ForceDirectories(parent)) return false;
    // EEXIST is accepted when another process created the folder meanwhile, but only if what now
    // exists is a folder.
    return CreateDir(d) || (errno == EEXIST && DirectoryExists(d));
}

bool RemoveDir(const std::string& dir) { return !dir.empty() && ::rmdir(dir.c_str()) == 0; }

bool DeleteFile(const std::string& fileName) {
    if (DirectoryExists(fileName)) {
        errno = EISDIR;
        return false;
    }
    return !fileName.empty() && ::unlink(fileName.c_str()) == 0;
}

bool RenameFile(const std::string& oldName, const std::string& newName) {
    return !oldName.empty() && !newName.empty() && RenameNoReplace(oldName, newName);
}

// The failIfExists check below is an early answer only. The final RenameNoReplace enforces it
// again, against a target that appears during the copy.
bool CopyFile(const std::string& source, const std::string& target, bool failIfExists) {
    if (target.empty() || DirectoryExists(target)) {
        errno = EISDIR;
        return false;
    }
    if (failIfExists && ::access(target.c_str(), F_OK) == 0) {
        errno = EEXIST;
        return false;
    }
    // Only a regular file is copied; a named pipe is refused, never waited on.
    std::uint64_t size = 0;
    int in = OpenRegularFile(source, size);
    if (in < 0) return false;
    struct stat st {};
    ::fstat(in, &st);
    // The pid keeps temporary names apart between processes and the counter keeps them apart
    // within one, for example "/d/.x.swf.copy-1234-1" for target "/d/x.swf". O_EXCL refuses any
    // name that already exists.
    static std::atomic<unsigned> counter{0};
    std::string temp = ExtractFilePath(target) + "." + ExtractFileName(target) + ".copy-" +
                       std::to_string(::getpid()) + "-" + std::to_string(++counter);
    // The temporary file is created with the source's mode, which the umask may narrow; fchmod
    // below restores the full mode.
    int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
    if (out < 0) {
        int e = errno;
        ::close(in);
        errno = e;
        return false;
    }
    bool ok = true;
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        // Loops until the whole chunk is written, because write may accept only part of it.
        for (ssize_t done = 0; ok && done < n;) {
            ssize_t w = ::write(out, buf + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) ok = false;
            else done += w;
        }
        if (!ok) break;
    }
    // Saves the loop's errno, because the close calls below may overwrite it.
    int e = errno;
    ::close(in);
    if (ok) ::fchmod(out, st.st_mode & 07777);  // the umask must not narrow the copy
    if (::close(out) != 0) ok = false;
    if (ok) ok = failIfExists ? RenameNoReplace(temp, target) : ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        // Uses the errno of the step that failed last if one is set, otherwise the one saved after
        // the loop. The temporary file is removed either way.
        e = errno ? errno : e;
        ::unlink(temp.c_str());
        errno = e;
    }
    return ok;
}

std::string GetCurrentDir() {
    char buf[PATH_MAX];
    return ::getcwd(buf, sizeof buf) != nullptr ? std::string(buf) : std::string();
}

bool SetCurrentDir(const std::string& dir) { return !dir.empty() && ::chdir(dir.c_str()) == 0; }

std::string ProgramFileName() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

void IgnoreFileSizeSignal() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

void IgnoreBrokenPipeSignal() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

std::string ProgramDir() { return ExtractFilePath(ProgramFileName()); }

std::string IncludeTrailingPathDelimiter(const std::string& path) {
    return !path.empty() && path.back() == PathDelim ? path : path + PathDelim;
}

// Stops at one character, so "///" becomes "/" and the root stays the root.
std::string ExcludeTrailingPathDelimiter(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == PathDelim) p.pop_back();
    return p;
}

std::string ExtractFilePath(const std::string& fileName) {
    auto slash = fileName.rfind(PathDelim);
    return slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
}

// "/a/b" gives "/a", "/x" gives "/", and a bare "x" gives "".
std::string ExtractFileDir(const std::string& fileName) {
    std::string path = ExtractFilePath(fileName);
    return path.size() > 1 ? path.substr(0, path.size() - 1) : path;
}

std::string ExtractFileName(const std::string& fileName) {
    auto slash = fileName.rfind(PathDelim);
    return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

// The dot is searched for in the name part only, so "/a.b/c" has no extension. A name such as
// ".profile" is its own extension.
std::string ExtractFileExt(const std::string& fileName) {
    std::string name = ExtractFileName(fileName);
    auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string ChangeFileExt(const std::string& fileName, const std::string& extension) {
    std::string ext = ExtractFileExt(fileName);
    return fileName.substr(0, fileName.size() - ext.size()) + extension;
}

// Worked example: name "ab.swf" with mask "*.swf". The '*' is recorded, then "." fails against 'a'
// and then 'b', each failure restarting one character later. From n=2 the rest matches and m
// reaches the end of the mask, so the answer is true. An empty mask matches only an empty name.
bool MatchesMask(const std::string& name, const std::string& mask) {
    if (mask == "*.*" || mask == "*") return true;
    // Iterative wildcard match with one back-tracking point for the last "*".
    size_t n = 0, m = 0, starM = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || Upper(mask[m]) == Upper(name[n]))) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            starM = m++;
            starN = n;
        } else if (starM != std::string::npos) {
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

struct SearchState {
    std::vector<TSearchRec> entries;
    size_t next = 0;
};

// Releases any earlier search held by rec, so reusing a record without calling FindClose leaks
// nothing.
int FindFirst(const std::string& pattern, int attr, TSearchRec& rec) {
    FindClose(rec);
    std::string dir = ExtractFilePath(pattern);
    std::string mask = ExtractFileName(pattern);
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return 3;
    auto state = std::make_shared<SearchState>();
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == ".." || !MatchesMask(name, mask)) continue;
        struct stat st {}, lst {};
        std::string full = dir + name;
        if (::lstat(full.c_str(), &lst) != 0) continue;  // gone meanwhile
        bool link = S_ISLNK(lst.st_mode);
        // A link is described by its target; a broken link keeps its own lstat data.
        if (!link || ::stat(full.c_str(), &st) != 0) st = lst;
        int a = 0;
        if (S_ISDIR(st.st_mode)) a |= faDirectory;
        else if (S_ISREG(st.st_mode)) a |= faArchive;
        else a |= faSysFile;
        if (link) a |= faSymLink;
        if (name[0] == '.') a |= faHidden;
        // access checks whether this process may write, not the file's mode bits.
        if (::access(full.c_str(), W_OK) != 0) a |= faReadOnly;
        // Special kinds are listed only when asked for, as with the system's search.
        if ((a & (faDirectory | faHidden | faSysFile)) & ~attr) continue;
        TSearchRec r;
        r.Name = name;
        r.Attr = a;
        r.Size = S_ISREG(st.st_mode) ? std::int64_t(st.st_size) : 0;
        r.Time = std::int64_t(st.st_mtime);
        state->entries.push_back(std::move(r));
    }
    ::closedir(d);
    std::sort(state->entries.begin(), state->entries.end(),
              [](const TSearchRec& a, const TSearchRec& b) { return a.Name < b.Name; });
    if (state->entries.empty()) return 2;
    rec.FindHandle = state;
    // Hands out the first entry; the record keeps the shared list for the calls that follow.
    return FindNext(rec);
}

// Copies every field except FindHandle, so the record stays attached to the same search. A record
// with no search also answers 18.
int FindNext(TSearchRec& rec) {
    SearchState* s = rec.FindHandle.get();
    if (s == nullptr || s->next >= s->entries.size()) return 18;
    const TSearchRec& e = s->entries[s->next++];
    rec.Time = e.Time;
    rec.Size = e.Size;
    rec.Attr = e.Attr;
    rec.Name = e.Name;
    return 0;
}

void FindClose(TSearchRec& rec) { rec.FindHandle.reset(); }

}  // namespace platform
