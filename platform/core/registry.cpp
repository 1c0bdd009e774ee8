/*
 * Keeps per-user settings as a text file of keys holding named, typed values, and offers a
 * registry-style object over that file. Parse and Serialize convert between the line format and a
 * vector of keys. One process-wide Store caches the parsed image and reloads it when the file's
 * stat identity changes. It writes by applying change functions to a copy, writing a synced temp
 * file and renaming it over the store, all under an flock on registry.lock. TRegistry resolves key
 * paths against its open key, reads from the cache or from its batch's private copy, and turns
 * each change into a function that is written at once or queued until CommitBatch.
 */
#include "platform/core/registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_set>

#include "platform/core/clock.h"
#include "platform/core/regularfile.h"
#include "platform/core/strings.h"
#include "platform/core/sysutils.h"

namespace platform {

// --- the file format --------------------------------------------------------------------
//
//   lumacast registry 1
//   key "Software\\Maker\\Product\\setting"
//   value "Skin" string "/opt/lumacast/Images/DefaultImage.xml"
//   value "AutoUpdate" integer 0
//   value "Blob" binary 00ff10
//   value "Path" expand "$HOME/x"
//   end
//
// Texts are in double quotes with \\, \", \n, \r, \t and \xHH escapes; bytes from 0x80 up
// stand as they are (UTF-8). The closing "end" line tells a complete file from a cut one.

namespace regstore {

namespace {

// The exact first line Parse demands; Serialize always writes it first, so its output passes that
// check.
constexpr const char* kRegistryHeader = "lumacast registry 1";

// Maps each type to the word written on value lines; Parse answers the word unknown with an
// unknown value type error.
const char* TypeName(TRegDataType t) {
    switch (t) {
        case rdString: return "string";
        case rdExpandString: return "expand";
        case rdInteger: return "integer";
        case rdBinary: return "binary";
        default: return "unknown";
    }
}

// Appends s in double quotes. Backslash, quote, newline, CR and tab get short escapes, other bytes
// below 0x20 and 0x7F become \xHH in lower-case hex, and all other bytes, including 0x80 and up,
// are copied as they are. For example byte 0x1B becomes \x1b: 0x1B >> 4 is 1 and 0x1B & 15 is 11,
// giving 'b'. No raw control byte is ever written, so a quoted text stays on one line.
void Quote(std::string& out, const std::string& s) {
    static const char* hex = "0123456789abcdef";
    out += '"';
    for (unsigned char c : s) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += "\\x";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += char(c);
                }
        }
    }
    out += '"';
}

// Value of one hex digit in either case, or -1 for any other character; callers treat -1 as
// malformed input.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted text at line[pos]; pos ends after the closing quote.
bool Unquote(const std::string& line, size_t& pos, std::string& out) {
    // Reverses Quote, also accepting upper-case hex. A raw control byte or an unknown escape
    // fails, and a line that ends before the closing quote falls through to the final false.
    // Example: for the 7-character text "a\x41", out becomes aA and pos ends at 7, just past the
    // closing quote.
    if (pos >= line.size() || line[pos] != '"') return false;
    ++pos;
    out.clear();
    while (pos < line.size()) {
        unsigned char c = static_cast<unsigned char>(line[pos++]);
        if (c == '"') return true;
        // Raw control bytes, tab included, are refused inside quotes, because Quote always escapes
        // them; hand edits must use the same form.
        if (c < 0x20 || c == 0x7F) return false;
        if (c != '\\') {
            out += char(c);
            continue;
        }
        if (pos >= line.size()) return false;
        char e = line[pos++];
        switch (e) {
            case '\\': out += '\\'; break;
            case '"': out += '"'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'x': {
                // Both hex digits must come before the line ends; pos points just past the x here.
                if (pos + 2 > line.size()) return false;
                int hi = HexDigit(line[pos]), lo = HexDigit(line[pos + 1]);
                if (hi < 0 || lo < 0) return false;
                out += char(hi * 16 + lo);
                pos += 2;
                break;
            }
            default: return false;
        }
    }
    // Reached only when the line ends without a closing quote.
    return false;
}

bool ValidPath(const std::string& path) {
    if (path.empty()) return true;
    if (path.front() == '\\' || path.back() == '\\') return false;
    return path.find("\\\\") == std::string::npos;
}

}  // namespace

// Parses a whole store text into keys, all or nothing: on any failure keys is emptied and error
// names the 1-based line. The text must start with the header line and end with an end line, with
// nothing after it. Every line, the end line included, must end in a newline. Key paths must be
// unique ignoring case, and so must value names within one key. Keys and values keep file order;
// Normalize sorts the keys later.
bool Parse(const std::string& text, std::vector<Key>& keys, std::string& error) {
    keys.clear();
    // A NUL byte anywhere rejects the file before any line is looked at, with a message of its own
    // rather than a per-line one.
    if (text.find('\0') != std::string::npos) {
        error = "the file holds binary data";
        return false;
    }
    size_t pos = 0;
    int lineNo = 0;
    bool ended = false;
    // Names compare without regard to case: the sets hold them upper-cased.
    std::unordered_set<std::string> keyPaths, valueNames;
    // Every line-level failure goes through here, so keys never keeps a partial result.
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(lineNo) + ": " + why;
        keys.clear();
        return false;
    };
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        // A last line without its newline counts as a cut file; lineNo is raised first so the
        // message names that line.
        if (nl == std::string::npos) {
            ++lineNo;
            return fail("the last line is cut off");
        }
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        ++lineNo;
        // Anything after the end line fails, even one more empty line.
        if (ended) return fail("text after the end line");
        if (lineNo == 1) {
            if (line != kRegistryHeader) return fail("not a settings store");
            continue;
        }
        if (line == "end") {
            ended = true;
            continue;
        }
        // rfind with position 0 is a starts-with test.
        if (line.rfind("key ", 0) == 0) {
            size_t p = 4;
            Key k;
            // The quoted path must end exactly at the end of the line; trailing text fails.
            if (!Unquote(line, p, k.path) || p != line.size() || !ValidPath(k.path)) return fail("bad key line");
            if (!keyPaths.insert(UpperCase(k.path)).second) return fail("key listed twice");
            // Value names need only be unique within one key, so the set restarts at each key
            // line.
            valueNames.clear();
            keys.push_back(std::move(k));
            continue;
        }
        if (line.rfind("value ", 0) == 0) {
            if (keys.empty()) return fail("value outside a key");
            size_t p = 6;
            Value v;
            // After the name come one space, the type word up to the next space, then the data for
            // the rest of the line. Example: for value "A" integer 5, p is 9 after the name, sp is
            // the space at 17, the type is the 7 characters from 10 (integer), and data is 5.
            if (!Unquote(line, p, v.name) || p >= line.size() || line[p] != ' ') return fail("bad value name");
            size_t sp = line.find(' ', p + 1);
            if (sp == std::string::npos) return fail("value without data");
            std::string type = line.substr(p + 1, sp - p - 1);
            std::string data = line.substr(sp + 1);
            if (type == "string" || type == "expand") {
                v.type = type == "string" ? rdString : rdExpandString;
                size_t q = 0;
                if (!Unquote(data, q, v.data) || q != data.size()) return fail("bad text");
            } else if (type == "integer") {
                v.type = rdInteger;
                int n;
                // Only the canonical decimal text is kept: it must convert and print back the
                // same, so 05 and +5 fail, and a leading space is refused outright.
                if (data.empty() || data[0] == ' ' || !TryStrToInt(data, n) || IntToStr(n) != data)
                    return fail("bad integer");
                // The integer is stored as its decimal text; ReadInteger converts it when asked.
                v.data = data;
            } else if (type == "binary") {
                v.type = rdBinary;
                // Binary data is hex, two digits per byte and no separators, in either case. An
                // odd digit count or a non-hex character fails. A line ending right after "binary
                // " gives an empty value.
                if (data.size() % 2 != 0) return fail("bad binary data");
                for (size_t i = 0; i < data.size(); i += 2) {
                    int hi = HexDigit(data[i]), lo = HexDigit(data[i + 1]);
                    if (hi < 0 || lo < 0) return fail("bad binary data");
                    v.data += char(hi * 16 + lo);
                }
            } else {
                return fail("unknown value type");
            }
            // The duplicate test comes after the data is parsed, so a duplicate with malformed
            // data reports the data error.
            if (!valueNames.insert(UpperCase(v.name)).second) return fail("value listed twice");
            keys.back().values.push_back(std::move(v));
            continue;
        }
        // Blank lines and comment lines are not accepted anywhere.
        return fail("unknown line");
    }
    // Empty text never enters the loop and gets a message of its own; keys is already empty.
    if (lineNo == 0) {
        error = "the file is empty";
        return false;
    }
    // A header and keys without an end line are treated as a cut-off file.
    if (!ended) {
        error = "the file is cut off (no end line)";
        keys.clear();
        return false;
    }
    return true;
}

// Writes keys in the given order in the form Parse reads, always finishing with end and a newline.
// Integers are written as their stored text, binary data as lower-case hex pairs, and both string
// types quoted. No check is made here that paths, names or integer texts would pass Parse.
std::string Serialize(const std::vector<Key>& keys) {
    static const char* hex = "0123456789abcdef";
    std::string out = std::string(kRegistryHeader) + "\n";
    for (const Key& k : keys) {
        out += "key ";
        Quote(out, k.path);
        out += '\n';
        for (const Value& v : k.values) {
            out += "value ";
            Quote(out, v.name);
            out += ' ';
            out += TypeName(v.type);
            out += ' ';
            if (v.type == rdBinary) {
                for (unsigned char c : v.data) {
                    out += hex[c >> 4];
                    out += hex[c & 15];
                }
            } else if (v.type == rdInteger) {
                out += v.data;
            } else {
                Quote(out, v.data);
            }
            out += '\n';
        }
    }
    out += "end\n";
    return out;
}

}  // namespace regstore

// --- the store file ---------------------------------------------------------------------

namespace {

using regstore::Key;
using regstore::Value;
using Image = std::vector<Key>;

// What stat tells about a file, compared as a whole to see whether the store file changed since it
// was read. A file that cannot be stat'ed gives the default value, with exists false.
struct FileId {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    std::int64_t mtimeNs = 0;
    bool operator==(const FileId&) const = default;
};

FileId Identify(const std::string& file) {
    FileId id;
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return id;
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    // The modification time in nanoseconds, so two writes within one second still differ where the
    // file system keeps sub-second times.
    id.mtimeNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return id;
}

// Whether the store's folder may be trusted: one that another user owns or may write to
// could hold settings planted there (and settings name files that get opened). A folder
// that does not exist yet is made by the first write, for this user alone.
bool TrustedDir(const std::string& dir, std::string& why) {
    // RegistryStoreDir returns an empty folder name when no home folder is found.
    if (dir.empty()) {
        why = "no home folder is known for this user";
        return false;
    }
    struct stat st {};
    // A missing folder is accepted; any other stat failure, such as EACCES, returns false and
    // leaves why empty.
    if (::stat(dir.c_str(), &st) != 0) return errno == ENOENT;
    // stat follows symlinks, so a link is judged by the folder it points to.
    if (!S_ISDIR(st.st_mode)) why = "the settings folder \"" + dir + "\" is not a folder";
    else if (st.st_uid != ::geteuid()) why = "the settings folder \"" + dir + "\" belongs to another user";
    else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) why = "other users may write to the settings folder \"" + dir + "\"";
    else return true;
    return false;
}

// Guards both hooks. Users copy the function out under this mutex and call the copy unlocked, so a
// hook may itself replace the hooks.
std::mutex hooksMutex;
std::function<void(const std::string&)>& ReportHook() {
    // Allocated once and never freed, so the hook object still exists while static objects are
    // being destroyed.
    static auto* f = new std::function<void(const std::string&)>;
    return *f;
}
std::function<void(const std::string&)>& WriteHook() {
    static auto* f = new std::function<void(const std::string&)>;
    return *f;
}

// Sends the message to the callback set with SetRegistryReport, or to standard error when none is
// set.
void Report(const std::string& message) {
    std::function<void(const std::string&)> report;
    {
        std::lock_guard<std::mutex> lock(hooksMutex);
        report = ReportHook();
    }
    if (report) report(message);
    else std::cerr << "lumacast: " << message << std::endl;
}

// Renames a damaged store aside without replacing anything; returns the new name or "".
std::string MoveAside(const std::string& file) {
    // The aside name is the store name plus .damaged-YYYYMMDD-HHMMSS in local time. Later tries
    // add -2, -3 and so on up to -999; after that an empty name is returned.
    SYSTEMTIME t;
    GetLocalTime(&t);
    std::string base = file + Format(".damaged-%04u%02u%02u-%02u%02u%02u", t.wYear, t.wMonth, t.wDay, t.wHour,
                                     t.wMinute, t.wSecond);
    for (int n = 1; n < 1000; ++n) {
        std::string aside = n == 1 ? base : base + "-" + std::to_string(n);
        // RENAME_NOREPLACE makes the rename fail with EEXIST instead of overwriting an earlier
        // aside file, and the loop then tries the next name.
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
        if (errno == EEXIST) continue;
        // Where the flag is not supported, an existence check followed by a plain rename is used
        // instead. Any other error gives an empty name.
        if (errno == EINVAL || errno == ENOSYS) {  // a file system without no-replace renames
            if (::access(aside.c_str(), F_OK) == 0) continue;
            if (::rename(file.c_str(), aside.c_str()) == 0) return aside;
        }
        return "";
    }
    return "";
}

// Reads the file to its end into text, retrying reads interrupted by signals. On failure err holds
// errno. The size from OpenRegularFile only sizes the reserve, so the loop reads whatever the file
// holds.
bool ReadWhole(const std::string& file, std::string& text, int& err) {
    std::uint64_t size = 0;
    int fd = OpenRegularFile(file, size);
    if (fd < 0) {
        err = errno;
        return false;
    }
    text.reserve(size_t(size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = errno;
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        text.append(buf, size_t(n));
    }
    ::close(fd);
    return true;
}

using Change = std::function<bool(Image&)>;

// Declared here because Store and Refresh call them before their definitions further down.
void AddKey(Image& image, const std::string& path);
void Normalize(Image& image);
void RemoveStaleTemps(const std::string& dir);

// The cached image of the store file, reloaded when the file changes.
class Store {
public:
    // The current image; never null.
    std::shared_ptr<const Image> Read() {
        // reports is declared before the lock, so it is destroyed after the lock is released;
        // messages Refresh queued are then sent without mutex_ held.
        ReportLater reports{*this};
        std::lock_guard<std::mutex> lock(mutex_);
        Refresh();
        // Callers keep the returned image alive by holding the pointer, even after a later Refresh
        // replaces image_.
        return image_;
    }

    // Applies the changes, in order, to a copy of the current image and writes it in one
    // transaction. A change returns false when it changes nothing; nothing is written when
    // none does. Raises ERegistryException with the failure prefix; a change may raise too,
    // and then nothing of the others is written either.
    void Write(const std::vector<Change>& changes, const std::string& failure) {
        ReportLater reports{*this};
        std::lock_guard<std::mutex> lock(mutex_);
        // Both are worked out from the environment on each call, so a changed environment variable
        // moves the store.
        const std::string dir = RegistryStoreDir();
        const std::string file = RegistryStoreFile();
        auto raise = [&](const std::string& why) { throw ERegistryException(failure + ": " + why); };
        std::string why;
        // For a refused folder, Refresh also resets the cache to an empty image and queues its
        // message. A stat error other than a missing folder leaves why empty, so the default text
        // is raised.
        if (dir.empty() || !TrustedDir(dir, why)) {
            Refresh();  // reports it
            raise(why.empty() ? std::string("no home folder is known for this user") : why);
        }
        // Missing folders are created with mode 0700. TrustedDir accepted a missing folder above,
        // so the folder is checked again once it exists.
        if (!MakeDirs(dir)) raise("cannot create the folder \"" + dir + "\": " + std::strerror(errno));
        if (!TrustedDir(dir, why)) raise(why);  // made by someone else meanwhile
        // Held until Write returns. Writers in other processes block here, so their
        // read-change-rename steps never interleave with this one.
        StoreLock storeLock(dir, why);
        if (!storeLock.Held()) raise(why);

        // Runs under the lock; only temp files whose writer process is gone are removed.
        RemoveStaleTemps(dir);
        // Always from the file as it is now: another process may have changed it without
        // changing what stat tells (a reused inode number, the same size, a coarse time).
        Refresh(true, true);
        // writable_ is false when the file could not be read and could not be moved aside, or when
        // the folder was refused; writing over it is then refused.
        if (!writable_) raise("the settings store \"" + file + "\" is damaged and could not be kept aside");
        // Changes go to a copy, so readers holding the old image_ never see half a change, and a
        // change that throws leaves image_ as it was.
        auto next = std::make_shared<Image>(*image_);
        bool changed = false;
        // change(*next) is evaluated before changed, so every change runs even after an earlier
        // one has reported a change.
        for (const Change& change : changes) changed = change(*next) || changed;
        // Nothing changed: no file is written and image_ stays the freshly loaded one.
        if (!changed) return;
        std::string text = regstore::Serialize(*next);

        // The pid and counter make each temp name unique, for example registry.tmp-4242-3.
        // RemoveStaleTemps reads the pid 4242 back from such a name.
        static std::atomic<unsigned> counter{0};
        std::string temp = file + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
        if (!WriteSynced(temp, text, why)) {
            ::unlink(temp.c_str());
            raise(why);
        }
        // The write hook gets the finished temp file before it replaces the store. If the hook
        // throws, the temp file is removed, the store is left unchanged and the exception passes
        // on.
        try {
            std::function<void(const std::string&)> hook;
            {
                std::lock_guard<std::mutex> hooks(hooksMutex);
                hook = WriteHook();
            }
            if (hook) hook(temp);
        } catch (...) {
            ::unlink(temp.c_str());
            throw;
        }
        // rename replaces the store in one step, so readers see either the old or the new file in
        // full.
        if (::rename(temp.c_str(), file.c_str()) != 0) {
            why = "cannot replace \"" + file + "\": " + std::strerror(errno);
            ::unlink(temp.c_str());
            raise(why);
        }
        // Syncing the folder makes the rename itself reach the disk; if the folder cannot be
        // opened, this step is skipped.
        int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0) {
            ::fsync(dirFd);
            ::close(dirFd);
        }
        // The cache now matches the file just written, so the next Read does not parse it again.
        image_ = std::move(next);
        file_ = file;
        id_ = Identify(file);
    }

private:
    // The exclusive lock on registry.lock that every change of the store file is made
    // under, held while the object lives.
    class StoreLock {
    public:
        // Opens or creates registry.lock in the store folder with mode 0600, then blocks until it
        // holds an exclusive flock. On failure why says what failed and Held() is false.
        StoreLock(const std::string& dir, std::string& why) {
            const std::string name = dir + "/registry.lock";
            fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd_ < 0) fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);  // a folder we may only read
            if (fd_ < 0) {
                why = "cannot open \"" + name + "\": " + std::strerror(errno);
                return;
            }
            // A signal may interrupt flock while it waits; the call is then repeated.
            while (::flock(fd_, LOCK_EX) != 0) {
                if (errno == EINTR) continue;
                why = "cannot lock \"" + name + "\": " + std::strerror(errno);
                ::close(fd_);
                fd_ = -1;
                return;
            }
        }
        ~StoreLock() {
            if (fd_ >= 0) ::close(fd_);  // closing drops the lock
        }
        // Not copyable, so the descriptor is closed exactly once.
        StoreLock(const StoreLock&) = delete;
        StoreLock& operator=(const StoreLock&) = delete;
        bool Held() const { return fd_ >= 0; }

    private:
        int fd_ = -1;
    };

    // Passes on what Refresh found once the store is unlocked, so that the report
    // callback may use the store itself.
    struct ReportLater {
        Store& store;
        ~ReportLater() {
            // Takes the queued messages under mutex_ and sends them after releasing it, so a
            // report callback that calls Read or Write does not block on mutex_.
            std::vector<std::string> messages;
            {
                std::lock_guard<std::mutex> lock(store.mutex_);
                messages.swap(store.pending_);
            }
            for (const std::string& m : messages) Report(m);
        }
    };

    // Creates every prefix of dir that ends before a slash, then dir itself, each with mode 0700;
    // existing ones are left as they are. For /home/u/.config/x it tries /home, /home/u,
    // /home/u/.config and /home/u/.config/x. It succeeds only when dir is a folder at the end.
    static bool MakeDirs(const std::string& dir) {
        for (size_t i = 1; i <= dir.size(); ++i) {
            if (i < dir.size() && dir[i] != '/') continue;
            std::string part = dir.substr(0, i);
            if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        }
        struct stat st {};
        return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }

    // Writes text to a new file; O_EXCL makes it fail if that name already exists. It loops over
    // partial writes and EINTR, and a write of zero bytes is reported as ENOSPC. fsync runs before
    // close, so the contents are on disk before the rename.
    static bool WriteSynced(const std::string& temp, const std::string& text, std::string& why) {
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            why = "cannot create \"" + temp + "\": " + std::strerror(errno);
            return false;
        }
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                why = "cannot write \"" + temp + "\": " + std::strerror(n < 0 ? errno : ENOSPC);
                ::close(fd);
                return false;
            }
            done += size_t(n);
        }
        if (::fsync(fd) != 0 || ::close(fd) != 0) {
            why = "cannot write \"" + temp + "\": " + std::strerror(errno);
            return false;
        }
        return true;
    }

    // Loads the store file unless the image is of the same file as it is now (or always,
    // with reload). locked: the caller holds the store's lock. Called with mutex_ held.
    void Refresh(bool reload = false, bool locked = false) {
        // Worked out on each call; image_ belongs to file_ and is reloaded when the path changes.
        const std::string file = RegistryStoreFile();
        std::string untrusted;
        // For a refused folder the cache becomes an empty image with writable_ false. The message
        // is queued only when its text differs from the last one, so repeated reads do not repeat
        // it.
        if (!TrustedDir(RegistryStoreDir(), untrusted)) {
            // Neither read nor written: the program runs on its defaults and says why.
            if (untrusted != reportedUntrusted_)
                pending_.push_back("The settings are not used: " + untrusted + "; settings are not saved in this session.");
            reportedUntrusted_ = untrusted;
            image_ = std::make_shared<Image>();
            file_.clear();
            id_ = FileId{};
            writable_ = false;
            return;
        }
        // Clearing this lets the message be queued again if the folder is later refused again.
        reportedUntrusted_.clear();
        FileId id = Identify(file);
        // The cache is kept only when the path and every stat field match the last load; reload
        // skips this test.
        if (!reload && image_ && file == file_ && id == id_) return;
        file_ = file;
        id_ = id;
        // A damaged file that cannot be moved aside clears this again below.
        writable_ = true;
        auto image = std::make_shared<Image>();
        // A missing file gives an empty image and no message.
        if (id.exists) {
            std::string text, error;
            int err = 0;
            // error ends up non-empty for a read error (the strerror text) or a parse error
            // (Parse's message), and empty after a good parse.
            if (!ReadWhole(file, text, err)) {
                error = std::strerror(err);
            } else if (regstore::Parse(text, *image, error)) {
                error.clear();
                // Normalize sorts the keys and adds missing parents. AddKey's insertion point
                // needs that order, and GetKeyNames needs the parents.
                Normalize(*image);
            }
            if (!error.empty() && !locked) {
                // Only under the lock, so that another process's good store, written since
                // this one was read, is never taken for the damaged one: look again there.
                std::string why;
                // The store lock is taken here with mutex_ still held. The nested Refresh(true,
                // true) reads the file again and, if it is still damaged, may move it aside.
                StoreLock lock(RegistryStoreDir(), why);
                // When the lock cannot be had, control falls through with locked false, so the
                // file is neither moved nor written over.
                if (lock.Held()) {
                    Refresh(true, true);
                    return;
                }
            }
            if (!error.empty()) {
                image->clear();
                // Kept aside only when it is still the file that was read.
                std::string aside = locked && Identify(file) == id ? MoveAside(file) : std::string();
                // aside is empty when the move failed, and also when no move was tried because the
                // lock was not held or the file changed since it was read.
                if (aside.empty()) {
                    writable_ = false;  // never write over a store we could not keep
                    // Reported once per file path and stat identity, so repeated reads of the same
                    // damaged file stay quiet until it changes.
                    if (!(reported_ == id && reportedFile_ == file))
                        pending_.push_back("The settings store \"" + file + "\" cannot be read (" + error +
                               ") nor kept aside; settings are not saved in this session.");
                    reported_ = id;
                    reportedFile_ = file;
                } else {
                    pending_.push_back("The settings store \"" + file + "\" cannot be read (" + error + "); it was kept as \"" +
                           aside + "\" and the program starts with empty settings.");
                    // id_ is taken again after the move, so the next Refresh compares against the
                    // path's state after the move.
                    id_ = Identify(file);
                }
            }
        }
        // A new shared image replaces the old one; readers holding the old one keep it.
        image_ = std::move(image);
    }

    // Guards every field below; Refresh expects it to be held by its caller.
    std::mutex mutex_;
    // Null until the first Refresh; Read and Write always call Refresh before using it.
    std::shared_ptr<const Image> image_;
    std::string file_;
    // The stat identity of file_ when image_ was loaded or written; Refresh compares it to decide
    // whether to read again.
    FileId id_;
    // False while the folder is refused or a damaged file could not be moved aside; Write refuses
    // to write then.
    bool writable_ = true;
    // Messages waiting for ReportLater to send them once mutex_ is released.
    std::vector<std::string> pending_;
    // The stat identity of the damaged file last reported; together with reportedFile_ it makes
    // each damaged file reported once.
    FileId reported_;
    std::string reportedFile_;
    // The last refused-folder message, kept so it is not repeated.
    std::string reportedUntrusted_;
};

// One store for the whole process, created on first use and never destroyed.
Store& TheStore() {
    static Store* store = new Store;
    return *store;
}

// --- key and value lookup ---------------------------------------------------------------

const Key* FindKey(const Image& image, const std::string& path) {
    // Linear search ignoring case through SameText; the first match is returned.
    for (const Key& k : image)
        if (SameText(k.path, path)) return &k;
    return nullptr;
}

// Non-const overload built on the const search; the cast only removes the const that the call
// itself added.
Key* FindKey(Image& image, const std::string& path) {
    return const_cast<Key*>(FindKey(static_cast<const Image&>(image), path));
}

// A null key, as from a failed FindKey, gives null, so the two lookups can be chained.
const Value* FindValue(const Key* key, const std::string& name) {
    if (key == nullptr) return nullptr;
    for (const Value& v : key->values)
        if (SameText(v.name, name)) return &v;
    return nullptr;
}

// True when path lies anywhere under parent, not only one level down; every non-empty path is
// below the root. Example: A\B\C is below A, because path[1] is a backslash and A matches, while
// AB is not, as its length 2 is not above 1 + 1.
bool IsBelow(const std::string& path, const std::string& parent) {
    if (parent.empty()) return !path.empty();
    return path.size() > parent.size() + 1 && path[parent.size()] == '\\' &&
           SameText(path.substr(0, parent.size()), parent);
}

// Keys are kept in path order, names compared without regard to case and "\\" before
// any other character, so that children follow their parent.
std::string SortKey(const std::string& path) {
    // Mapping the backslash to \x01 puts children right after their parent. A sorts before A\x01B,
    // which sorts before A0. With the plain backslash (0x5C), A0 (0x30) would come before A\B.
    std::string k = UpperCase(path);
    std::replace(k.begin(), k.end(), '\\', '\x01');
    return k;
}

// Adds the key and its missing parents, each at its place in path order.
void AddKey(Image& image, const std::string& path) {
    // Ensures each prefix ending before a backslash, then the full path. For A\B that is A, then
    // A\B; the root is added only when path itself is empty. Each missing key goes to its
    // lower_bound place, which needs image already sorted in SortKey order.
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '\\') continue;
        std::string part = path.substr(0, i);
        if (FindKey(image, part) != nullptr) continue;
        const std::string key = SortKey(part);
        // The comparator recomputes SortKey for each key it compares against the target.
        auto at = std::lower_bound(image.begin(), image.end(), key,
                                   [](const Key& k, const std::string& x) { return SortKey(k.path) < x; });
        image.insert(at, Key{part, {}});
    }
}

// A loaded file may list keys in any order and leave out parent keys (a hand edit): sorts
// once, on keys computed once (a file this program wrote is in order already), then adds
// the missing parents in one walk down the sorted list.
void Normalize(Image& image) {
    // Upper-cased paths with "\\" as \x01, so that children sort right after their parent.
    std::vector<std::string> order(image.size());
    bool oddNames = false;  // names holding \x00 or \x01 could sort among a key's children
    // order[i] is the sort key of image[i], the same mapping as SortKey, built in one pass.
    for (size_t i = 0; i < image.size(); ++i) {
        std::string& o = order[i];
        o = UpperCase(image[i].path);
        for (char& c : o) {
            if (c == '\\') c = '\x01';
            else if (c == '\x00' || c == '\x01') oddNames = true;
        }
    }
    std::vector<size_t> index(image.size());  // the keys in path order
    for (size_t i = 0; i < index.size(); ++i) index[i] = i;
    // A file this program wrote is already in order, so the sort is skipped and index stays 0, 1,
    // 2 and so on.
    const bool inOrder = std::is_sorted(order.begin(), order.end());
    // Indexes are sorted rather than keys, so image is untouched until the rebuild below.
    if (!inOrder) std::sort(index.begin(), index.end(), [&](size_t a, size_t b) { return order[a] < order[b]; });
    // In this order a key's descendants follow it: a stack of the keys above the current
    // one tells which parents are missing, and each belongs just before its first child.
    std::unordered_set<std::string> listed;  // only for odd names, whose order cannot tell
    if (oddNames)
        for (const Key& k : image) listed.insert(UpperCase(k.path));
    std::vector<std::pair<size_t, std::string>> missing;  // (before which key, path)
    std::vector<std::string_view> above;                   // the root ("") first
    // Example: sorted keys A\B\C and D. For A\B\C the stack is empty, so the root is missing
    // before it and is pushed. The scan finds backslashes at 1 and 3, so A and A\B are missing
    // before it too, and the stack becomes root, A, A\B, A\B\C. For D the pops stop at the root
    // and nothing is added. The result is root, A, A\B, A\B\C, D.
    for (size_t r = 0; r < index.size(); ++r) {
        const size_t i = index[r];
        const std::string_view key = order[i];
        // Tests whether a is an ancestor of the current key; the root is above every non-empty
        // key. The loop after it pops entries until only the current key's ancestors remain.
        auto isAbove = [&](std::string_view a) {
            return a.empty() ? !key.empty() : key.size() > a.size() && key[a.size()] == '\x01' && key.substr(0, a.size()) == a;
        };
        while (!above.empty() && !isAbove(above.back())) above.pop_back();
        auto addMissing = [&](std::string path) {
            // With odd names the order cannot be relied on, so a path already in the file or
            // already added is skipped; otherwise each gap found is new.
            if (!oddNames || listed.insert(UpperCase(path)).second) missing.emplace_back(r, std::move(path));
        };
        if (!key.empty()) {
            if (above.empty()) {
                addMissing("");
                above.emplace_back();
            }
            // The search starts just past the deepest ancestor on the stack, so only the levels
            // between it and this key are added.
            for (size_t j = key.find('\x01', above.back().empty() ? 0 : above.back().size() + 1); j != std::string::npos;
                 j = key.find('\x01', j + 1)) {
                addMissing(image[i].path.substr(0, j));
                above.push_back(key.substr(0, j));
            }
        }
        above.push_back(key);
    }
    // Nothing to sort and nothing to add: image is left as it is.
    if (inOrder && missing.empty()) return;
    Image out;
    out.reserve(image.size() + missing.size());
    size_t next = 0;
    // Rebuilds in sorted order, placing each missing parent just before the key whose scan found
    // it.
    for (size_t r = 0; r < index.size(); ++r) {
        for (; next < missing.size() && missing[next].first == r; ++next) out.push_back(Key{std::move(missing[next].second), {}});
        out.push_back(std::move(image[index[r]]));
    }
    image.swap(out);
}

// Temporary files of writers that died between writing and renaming (called under the lock).
void RemoveStaleTemps(const std::string& dir) {
    // Removes registry.tmp-<pid>-… files whose pid names no running process. kill with signal 0
    // only tests for the process, and ESRCH means there is none. Names without a positive pid,
    // this process's own files, and pids that exist or give another error are kept.
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return;
    const std::string prefix = "registry.tmp-";
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name.rfind(prefix, 0) != 0) continue;
        long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        if (pid > 0 && pid != ::getpid() && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            ::unlink((dir + "/" + name).c_str());
    }
    ::closedir(d);
}

// Puts a value name in single quotes for error messages.
std::string Quoted(const std::string& name) { return "'" + name + "'"; }

// The root key always exists; the others when the store lists them.
bool KeyPathExists(const Image& image, const std::string& path) { return path.empty() || FindKey(image, path) != nullptr; }

}  // namespace

// Picks the store folder, first match wins. The first environment variable read is used as given
// when it is non-empty, even if relative. Next comes a subfolder of XDG_CONFIG_HOME when that is
// absolute. Last comes .config under the home folder, taken from HOME when absolute, or else from
// the password entry of the real user id. An empty name means no home was found.
std::string RegistryStoreDir() {
    if (const char* dir = std::getenv("LUMACAST_REGISTRY_DIR"); dir != nullptr && *dir != '\0') return dir;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') return std::string(xdg) + "/lumacast";
    std::string home;
    if (const char* env = std::getenv("HOME"); env != nullptr && *env == '/') {
        home = env;
    } else {
        // Never a shared folder such as /tmp, where anyone could plant settings: the home
        // the system keeps for the user, or none.
        long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
        // sysconf gives -1 when there is no fixed limit; 16384 bytes are used then.
        std::vector<char> buffer(size_t(size > 0 ? size : 16384));
        passwd entry {};
        passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
            found->pw_dir != nullptr && found->pw_dir[0] == '/')
            home = found->pw_dir;
    }
    if (home.empty()) return "";
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    // Trailing slashes were dropped above, so /home/u/ and /home/u give the same folder; a home of
    // / gives /.config/… rather than //.config/….
    return (home == "/" ? std::string() : home) + "/.config/lumacast";
}

// The store file is registry inside that folder, or empty when there is no folder.
std::string RegistryStoreFile() {
    const std::string dir = RegistryStoreDir();
    return dir.empty() ? std::string() : dir + "/registry";
}

// Replaces the report callback; an empty function sends reports to standard error again.
void SetRegistryReport(std::function<void(const std::string&)> report) {
    std::lock_guard<std::mutex> lock(hooksMutex);
    ReportHook() = std::move(report);
}

// The hook receives the temp file's path just before it is renamed over the store; throwing from
// it cancels that write.
void SetRegistryWriteHook(std::function<void(const std::string&)> hook) {
    std::lock_guard<std::mutex> lock(hooksMutex);
    WriteHook() = std::move(hook);
}

// --- TRegistry --------------------------------------------------------------------------

// The changes of an open batch, and the image this object reads meanwhile: the store as
// it was when the batch began, with the batch's changes applied.
struct TRegistry::Batch {
    // Nesting count: BeginBatch adds one, and only the outermost CommitBatch writes.
    int depth = 0;
    // Created by the first change in the batch as a copy of the store at that moment; View reads
    // it while it exists.
    std::shared_ptr<Image> image;
    // Every change in call order, run again on the store's current image at commit.
    std::vector<Change> changes;
};

// Only HKEY_CURRENT_USER resolves; with any other root every key path fails to resolve.
TRegistry::TRegistry() : rootKey_(HKEY_CURRENT_USER) {}

// Only the open key is closed; a batch still open is dropped unwritten when batch_ is destroyed.
TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::BeginBatch() {
    // Nested begins share one Batch.
    if (!batch_) batch_ = std::make_unique<Batch>();
    ++batch_->depth;
}

void TRegistry::CommitBatch() {
    // Inner commits only count down; the outermost one writes.
    if (!batch_ || --batch_->depth > 0) return;
    std::unique_ptr<Batch> batch = std::move(batch_);  // over, whatever the write does
    // All queued changes go to Store::Write as one transaction, run on the file as it is then. An
    // exception passes to the caller with the batch already gone.
    if (!batch->changes.empty()) TheStore().Write(batch->changes, "Failed to write the settings store");
}

// Drops the whole batch at any depth, outer levels included; none of it is written.
void TRegistry::CancelBatch() { batch_.reset(); }

// Inside a batch that has changes, reads see the batch image with its uncommitted changes;
// otherwise they see the cached store image.
std::shared_ptr<const TRegistry::Image> TRegistry::View() const {
    if (batch_ && batch_->image) return batch_->image;
    return TheStore().Read();
}

// Without a batch the change is written at once. Inside one it is applied to the batch image, so
// later reads see it, and it is queued for commit.
void TRegistry::Apply(const Change& change, const std::string& failure) {
    if (!batch_) {
        TheStore().Write({change}, failure);
        return;
    }
    // The batch image copies the store as it is at the batch's first change.
    if (!batch_->image) batch_->image = std::make_shared<Image>(*TheStore().Read());
    // A change that throws here leaves before it is queued, so it is never run at commit.
    change(*batch_->image);
    // Kept even when it changes nothing here: at commit the store may hold something else.
    batch_->changes.push_back(change);
}

// Changing the root closes any open key.
void TRegistry::SetRootKey(HKEY root) {
    CloseKey();
    rootKey_ = root;
}

// Only tells whether a key is open: every open key gives the same non-null value.
HKEY TRegistry::CurrentKey() const { return open_ ? reinterpret_cast<HKEY>(std::uintptr_t(1)) : nullptr; }

bool TRegistry::ResolveKey(const std::string& key, std::string& path) const {
    if (rootKey_ != HKEY_CURRENT_USER) return false;
    std::string k = key;
    bool absolute = !k.empty() && k[0] == '\\';
    if (absolute) k.erase(0, 1);
    while (!k.empty() && k.back() == '\\') k.pop_back();
    if (!absolute && open_ && !currentPath_.empty()) path = k.empty() ? currentPath_ : currentPath_ + "\\" + k;
    else path = k;
    return path.find("\\\\") == std::string::npos && (path.empty() || path[0] != '\\');
}

// A missing key is created, parents included, only when canCreate. Through CreateKey that writes
// at once unless a batch is open, and a failed write makes OpenKey return false rather than throw.
// The key is then open for writing.
bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
    std::string path;
    if (!ResolveKey(key, path)) return false;
    if (!KeyPathExists(*View(), path)) {
        if (!canCreate) return false;
        try {
            CreateKey("\\" + path);
        } catch (const ERegistryException&) {
            return false;
        }
    }
    open_ = true;
    readOnly_ = false;
    currentPath_ = path;
    return true;
}

// Fails for a missing key instead of creating it; while a key is open this way, WriteValue throws
// and DeleteValue returns false.
bool TRegistry::OpenKeyReadOnly(const std::string& key) {
    std::string path;
    if (!ResolveKey(key, path) || !KeyPathExists(*View(), path)) return false;
    open_ = true;
    readOnly_ = true;
    currentPath_ = path;
    return true;
}

// Leaves any batch alone; only the open key is forgotten.
void TRegistry::CloseKey() {
    open_ = false;
    readOnly_ = false;
    currentPath_.clear();
}

// Creates the key and any missing parents. An invalid path throws, and an existing key writes
// nothing. Returns true whenever it does not throw.
bool TRegistry::CreateKey(const std::string& key) {
    std::string path;
    if (!ResolveKey(key, path)) throw ERegistryException("Failed to create key " + key);
    Apply(
        [path](Image& image) {
            // Checked again inside the change, because at commit the store may already hold the
            // key.
            if (FindKey(image, path) != nullptr) return false;
            AddKey(image, path);
            return true;
        },
        "Failed to create key " + key);
    return true;
}

// Removes the key and everything below it. The root cannot be deleted, and a key missing from the
// current view gives false without writing.
bool TRegistry::DeleteKey(const std::string& key) {
    std::string path;
    if (!ResolveKey(key, path) || path.empty()) return false;
    if (FindKey(*View(), path) == nullptr) return false;
    Apply(
        [path](Image& image) {
            // remove_if keeps the other keys in their order, so the image stays sorted.
            auto gone = [&](const Key& k) { return SameText(k.path, path) || IsBelow(k.path, path); };
            auto end = std::remove_if(image.begin(), image.end(), gone);
            if (end == image.end()) return false;
            image.erase(end, image.end());
            return true;
        },
        "Failed to delete key " + key);
    return true;
}

// The root always exists here, even in an empty store.
bool TRegistry::KeyExists(const std::string& key) {
    std::string path;
    return ResolveKey(key, path) && KeyPathExists(*View(), path);
}

// A descendant at any depth counts.
bool TRegistry::HasSubKeys() {
    if (!open_) return false;
    auto image = View();
    return std::any_of(image->begin(), image->end(), [&](const Key& k) { return IsBelow(k.path, currentPath_); });
}

// Lists the names of direct children only, in image order, which is path order. With A open and
// keys A\B and A\B\C, only B is added.
void TRegistry::GetKeyNames(TStrings* list) {
    if (list == nullptr) return;
    list->BeginUpdate();
    list->Clear();
    if (open_) {
        auto image = View();
        for (const Key& k : *image) {
            if (!IsBelow(k.path, currentPath_)) continue;
            std::string rest = currentPath_.empty() ? k.path : k.path.substr(currentPath_.size() + 1);
            if (rest.find('\\') == std::string::npos) list->Add(rest);
        }
    }
    list->EndUpdate();
}

// Lists value names in the order they were added or read from the file.
void TRegistry::GetValueNames(TStrings* list) {
    if (list == nullptr) return;
    list->BeginUpdate();
    list->Clear();
    if (open_) {
        auto image = View();
        if (const Key* k = FindKey(*image, currentPath_))
            for (const Value& v : k->values) list->Add(v.name);
    }
    list->EndUpdate();
}

// Same lookup as GetDataType; a value counts when it is found with any type other than rdUnknown.
bool TRegistry::ValueExists(const std::string& name) { return GetDataType(name) != rdUnknown; }

// rdUnknown when no key is open or the value is missing.
TRegDataType TRegistry::GetDataType(const std::string& name) {
    if (!open_) return rdUnknown;
    auto image = View();
    const Value* v = FindValue(FindKey(*image, currentPath_), name);
    return v == nullptr ? rdUnknown : v->type;
}

// 4 for an integer whatever its digits; the byte count for binary; the text length plus one for
// strings, as if NUL-terminated; -1 when the value is missing or no key is open.
int TRegistry::GetDataSize(const std::string& name) {
    if (!open_) return -1;
    auto image = View();
    const Value* v = FindValue(FindKey(*image, currentPath_), name);
    if (v == nullptr) return -1;
    if (v->type == rdInteger) return 4;
    return int(v->data.size()) + (v->type == rdBinary ? 0 : 1);
}

// Returns false without writing when no key is open, the key is read-only, or the value is missing
// from the current view.
bool TRegistry::DeleteValue(const std::string& name) {
    if (!open_ || readOnly_ || GetDataType(name) == rdUnknown) return false;
    Apply(
        [path = currentPath_, name](Image& image) {
            Key* k = FindKey(image, path);
            if (k == nullptr) return false;
            auto& vs = k->values;
            auto end = std::remove_if(vs.begin(), vs.end(), [&](const Value& v) { return SameText(v.name, name); });
            if (end == vs.end()) return false;
            vs.erase(end, vs.end());
            return true;
        },
        "Failed to delete value " + Quoted(name));
    return true;
}

// A missing value or no open key gives an empty text without error, but a value of another type
// throws.
std::string TRegistry::ReadString(const std::string& name) {
    if (!open_) return "";
    auto image = View();
    const Value* v = FindValue(FindKey(*image, currentPath_), name);
    if (v == nullptr) return "";
    if (v->type != rdString && v->type != rdExpandString)
        throw ERegistryException("Invalid data type for " + Quoted(name));
    return v->data;
}

// Unlike ReadString, a missing value throws. StrToIntDef turns the stored text into the int, with
// 0 when it does not convert.
int TRegistry::ReadInteger(const std::string& name) {
    auto image = View();
    const Value* v = open_ ? FindValue(FindKey(*image, currentPath_), name) : nullptr;
    if (v == nullptr) throw ERegistryException("Failed to get data for " + Quoted(name));
    if (v->type != rdInteger) throw ERegistryException("Invalid data type for " + Quoted(name));
    return StrToIntDef(v->data, 0);
}

// Copies the bytes and returns their count. Throws when the value is missing, of another type, or
// larger than bufferSize. A null buffer is accepted only for empty data, which returns 0.
int TRegistry::ReadBinaryData(const std::string& name, void* buffer, int bufferSize) {
    auto image = View();
    const Value* v = open_ ? FindValue(FindKey(*image, currentPath_), name) : nullptr;
    if (v == nullptr) throw ERegistryException("Failed to get data for " + Quoted(name));
    if (v->type != rdBinary) throw ERegistryException("Invalid data type for " + Quoted(name));
    if (int(v->data.size()) > bufferSize || (buffer == nullptr && !v->data.empty()))
        throw ERegistryException("Failed to get data for " + Quoted(name));
    if (!v->data.empty()) std::memcpy(buffer, v->data.data(), v->data.size());
    return int(v->data.size());
}

// Every write goes through here; data is moved into the change, so it stays with the queued batch.
void TRegistry::WriteValue(const std::string& name, TRegDataType type, std::string data) {
    const std::string failure = "Failed to set data for " + Quoted(name);
    if (!open_) throw ERegistryException(failure + ": no key is open");
    if (readOnly_) throw ERegistryException(failure + ": the key is open for reading only");
    Apply(
        [path = currentPath_, name, type, data = std::move(data), failure](Image& image) {
            if (path.empty()) AddKey(image, "");  // the root always exists
            Key* k = FindKey(image, path);
            // Throws when the key was deleted after it was opened, in this process or another.
            // Inside a batch this happens when the change is applied to the batch image; otherwise
            // it happens inside Store::Write, and nothing is written.
            if (k == nullptr) throw ERegistryException(failure + ": the key no longer exists");
            for (Value& v : k->values)
                if (SameText(v.name, name)) {
                    // Same type and data counts as no change, so writing an unchanged value does
                    // not touch the file.
                    if (v.type == type && v.data == data) return false;
                    v.type = type;
                    v.data = data;
                    return true;
                }
            // New values go at the end of the key's list.
            k->values.push_back(Value{name, type, data});
            return true;
        },
        failure);
}

void TRegistry::WriteString(const std::string& name, const std::string& value) { WriteValue(name, rdString, value); }

void TRegistry::WriteExpandString(const std::string& name, const std::string& value) {
    WriteValue(name, rdExpandString, value);
}

// Integers are stored as decimal text, the form Parse accepts.
void TRegistry::WriteInteger(const std::string& name, int value) { WriteValue(name, rdInteger, IntToStr(value)); }

// A negative size, or a null buffer with a positive size, throws before anything is written; size
// 0 stores an empty binary value.
void TRegistry::WriteBinaryData(const std::string& name, const void* buffer, int size) {
    if (size < 0 || (size > 0 && buffer == nullptr))
        throw ERegistryException("Failed to set data for " + Quoted(name) + ": no data");
    WriteValue(name, rdBinary, std::string(static_cast<const char*>(buffer), size_t(size)));
}

}  // namespace platform
