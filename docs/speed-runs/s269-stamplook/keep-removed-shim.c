#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
/* Copies a removed .vld file into $SHIM_DIR (numbered) before it goes. */
int remove(const char* path) {
    static int (*real)(const char*) = 0;
    static int n = 0;
    if (!real) real = (int (*)(const char*))dlsym(RTLD_NEXT, "remove");
    const char* dir = getenv("SHIM_DIR");
    size_t len = strlen(path);
    if (dir && len > 4 && strcmp(path + len - 4, ".vld") == 0) {
        FILE* in = fopen(path, "rb");
        if (in) {
            char name[4096];
            snprintf(name, sizeof name, "%s/%03d.vld", dir, n++);
            FILE* out = fopen(name, "wb");
            char buf[65536];
            size_t got;
            while (out && (got = fread(buf, 1, sizeof buf, in)) > 0) fwrite(buf, 1, got, out);
            if (out) fclose(out);
            fclose(in);
        }
    }
    return real(path);
}
