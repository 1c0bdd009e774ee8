// The converter's functions as the program calls them: each loads libmorvconverter.so at its
// first call (see libraryloader.h). Without the library, results say so: crInternalError,
// no record, and the reason as the failure text.
#include <cstring>

#include "app/libraryloader.h"
#include "libs/morvconverter/morvconverter.h"

namespace {

// One loader is shared by every entry below; when loading fails, its Error() text is what
// getConvertFailureText hands back.
LazyLibrary gConverter("libmorvconverter.so");

// Looks a symbol up by name as a pointer of type F; the callers treat a null result as the
// converter being absent.
template <class F> F ConverterEntry(const char* name) { return gConverter.Find<F>(name); }

}  // namespace

extern "C" {

std::int32_t isSupportFormat(const char* path) {
    // decltype(&isSupportFormat) gives the pointer this declaration's own signature. The static is
    // set once, on the first call (thread-safe in C++11), and later calls reuse it, a null one
    // included, so a missing symbol is not searched for again.
    static const auto f = ConverterEntry<decltype(&isSupportFormat)>("isSupportFormat");
    return f ? f(path) : crInternalError;
}

std::int32_t getFileInfo(MediaInfo* info) {
    static const auto f = ConverterEntry<decltype(&getFileInfo)>("getFileInfo");
    return f ? f(info) : crInternalError;
}

std::int32_t getDVDProperties(MediaInfo* info) {
    static const auto f = ConverterEntry<decltype(&getDVDProperties)>("getDVDProperties");
    return f ? f(info) : crInternalError;
}

// Without the converter this returns nullptr and never touches group, so callers must check the
// result.
GroupMediaUIOption* createGroupMediaUIOptionForDVD(GroupMediaUIOption** group, const DvdDisc* disc,
                                                   const char* formatName, std::int32_t formatNumber) {
    static const auto f = ConverterEntry<decltype(&createGroupMediaUIOptionForDVD)>("createGroupMediaUIOptionForDVD");
    return f ? f(group, disc, formatName, formatNumber) : nullptr;
}

GroupMediaUIOption* createGroupMediaUIOption(GroupMediaUIOption** group, const char* formatName,
                                             std::int32_t formatNumber) {
    static const auto f = ConverterEntry<decltype(&createGroupMediaUIOption)>("createGroupMediaUIOption");
    return f ? f(group, formatName, formatNumber) : nullptr;
}

MediaUIOption* createMediaUIOptionForDVD(GroupMediaUIOption* group, const DvdChapter* chapter) {
    static const auto f = ConverterEntry<decltype(&createMediaUIOptionForDVD)>("createMediaUIOptionForDVD");
    return f ? f(group, chapter) : nullptr;
}

MediaUIOption* createMediaUIOption(GroupMediaUIOption* group, const char* path) {
    static const auto f = ConverterEntry<decltype(&createMediaUIOption)>("createMediaUIOption");
    return f ? f(group, path) : nullptr;
}

// The void entries do nothing when the converter is absent.
void freeGroupMediaUIOption(GroupMediaUIOption** group) {
    static const auto f = ConverterEntry<decltype(&freeGroupMediaUIOption)>("freeGroupMediaUIOption");
    if (f) f(group);
}

std::int32_t converteToMedia(GroupMediaUIOption* group, const char* formatName, std::int32_t formatNumber) {
    static const auto f = ConverterEntry<decltype(&converteToMedia)>("converteToMedia");
    return f ? f(group, formatName, formatNumber) : crInternalError;
}

// Without the converter, this reports the loader's error in place of a conversion failure.
std::int32_t getConvertFailureText(const GroupMediaUIOption* group, char* text, std::int32_t size) {
    static const auto f = ConverterEntry<decltype(&getConvertFailureText)>("getConvertFailureText");
    if (f) return f(group, text, size);
    const std::string why = gConverter.Error();
    // A null buffer or a size of zero or less gets nothing written, but the length is still
    // returned, so a caller can size its buffer first.
    if (text && size > 0) {
        // size is at least 1 here, so size - 1 cannot go negative. Example: a 40-character reason
        // with size 16 copies 15 characters, puts the terminator at text[15] and returns 40.
        const std::size_t n = std::min(why.size(), std::size_t(size - 1));
        std::memcpy(text, why.data(), n);
        text[n] = 0;
    }
    // Returns the full length rather than the number copied, so a result of size or more shows the
    // text was cut.
    return std::int32_t(why.size());
}

void setProgressHandle(const ProgressHandle* handle) {
    static const auto f = ConverterEntry<decltype(&setProgressHandle)>("setProgressHandle");
    if (f) f(handle);
}

void setMessagePoster(ConverterMessagePoster poster) {
    static const auto f = ConverterEntry<decltype(&setMessagePoster)>("setMessagePoster");
    if (f) f(poster);
}

void freeConvertProgressInfo(ConvertProgressInfo* info) {
    static const auto f = ConverterEntry<decltype(&freeConvertProgressInfo)>("freeConvertProgressInfo");
    if (f) f(info);
}

void setUsingPreview(std::int32_t on) {
    static const auto f = ConverterEntry<decltype(&setUsingPreview)>("setUsingPreview");
    if (f) f(on);
}

void setPreviewSink(ConverterPreviewSink sink, void* context) {
    static const auto f = ConverterEntry<decltype(&setPreviewSink)>("setPreviewSink");
    if (f) f(sink, context);
}

}  // extern "C"
