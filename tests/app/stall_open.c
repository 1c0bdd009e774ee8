// Loaded into lumacast with LD_PRELOAD by a desktop test: a step of a conversion that is
// stuck in an open, as when a source is swapped for a named pipe after the program looked
// at it. While the file STALL_ARMED exists, the media libraries' open of STALL_PATH first
// creates STALL_ARMED.waiting and then opens the named pipe STALL_FIFO, which waits for a
// writer that never comes. Otherwise the call goes on to FFmpeg's own.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef int (*avio_open2_fn)(void**, const char*, int, const void*, void**);

static int FindFormatLibrary(struct dl_phdr_info* info, size_t size, void* found) {
    (void)size;
    if (info->dlpi_name && strstr(info->dlpi_name, "/libavformat.so")) {
        *(const char**)found = info->dlpi_name;
        return 1;
    }
    return 0;
}

// FFmpeg's own avio_open2. The program loads the converter (and FFmpeg with it) only when
// it first needs it, in a scope of its own that RTLD_NEXT does not search: then the loaded
// libavformat is looked up by name.
static avio_open2_fn NextOpen(void) {
    avio_open2_fn next = (avio_open2_fn)dlsym(RTLD_NEXT, "avio_open2");
    if (next) return next;
    const char* name = NULL;
    dl_iterate_phdr(FindFormatLibrary, &name);
    void* library = name ? dlopen(name, RTLD_LAZY | RTLD_NOLOAD) : NULL;
    return library ? (avio_open2_fn)dlsym(library, "avio_open2") : NULL;
}

int avio_open2(void** context, const char* url, int flags, const void* interrupt, void** options) {
    const char* path = getenv("STALL_PATH");
    const char* armed = getenv("STALL_ARMED");
    const char* fifo = getenv("STALL_FIFO");
    if (path && armed && fifo && url && strcmp(url, path) == 0 && access(armed, F_OK) == 0) {
        char waiting[4096];
        snprintf(waiting, sizeof waiting, "%s.waiting", armed);
        int mark = open(waiting, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (mark >= 0) close(mark);
        int fd = open(fifo, O_RDONLY | O_CLOEXEC);  // waits for ever
        if (fd >= 0) close(fd);
    }
    avio_open2_fn next = NextOpen();
    return next ? next(context, url, flags, interrupt, options) : -1;
}
