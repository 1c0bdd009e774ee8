/*
 * Keeps a process-wide table of raw resource bytes keyed by upper-cased name and resource type,
 * guarded by one mutex. RegisterResource stores an entry, FindResourceData looks one up and
 * LoadResourceData throws EResNotFound when it is absent. Names match regardless of ASCII case,
 * and registering the same name and type again replaces the earlier entry.
 */
#include "platform/graphics/resources.h"

#include <cctype>
#include <map>
#include <mutex>

namespace platform {
namespace {
std::mutex& Lock() {
    static std::mutex m;
    return m;
}
std::map<std::pair<std::string, ResourceType>, ResourceData>& Resources() {
    static std::map<std::pair<std::string, ResourceType>, ResourceData> t;
    return t;
}
// Upper-cases byte by byte through unsigned char, so "icon" and "ICON" share a key; bytes above
// 127 are left to the C locale.
std::string ResourceKey(const std::string& name) {
    std::string k = name;
    for (char& c : k) c = char(std::toupper(static_cast<unsigned char>(c)));
    return k;
}
}  // namespace

const HINSTANCE HInstance = reinterpret_cast<HINSTANCE>(std::uintptr_t(0x400000));

void RegisterResource(const std::string& name, ResourceType type, const BYTE* data, std::size_t size) {
    std::lock_guard lock(Lock());
    // The table stores only the pointer and size, so the caller's bytes must outlive every later
    // lookup.
    Resources()[{ResourceKey(name), type}] = ResourceData{data, size};
}

std::optional<ResourceData> FindResourceData(const std::string& name, ResourceType type) {
    std::lock_guard lock(Lock());
    auto it = Resources().find({ResourceKey(name), type});
    if (it == Resources().end()) return std::nullopt;
    return it->second;
}

ResourceData LoadResourceData(const std::string& name, ResourceType type) {
    auto r = FindResourceData(name, type);
    // The message uses the name as given, not its upper-cased key.
    if (!r) throw EResNotFound("Resource " + name + " not found");
    return *r;
}

}  // namespace platform
