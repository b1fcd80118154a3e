// Reading the driver's texts (the whole-word extension test, the version number) and the
// choices made from them. No GL calls, so the headless tests and the sanitizer build check
// them.
#include <cstdio>
#include <cstring>

#include "render/gl_caps.h"

int gl_extension_listed(const char *extensions, const char *name)
{
    if (!extensions || !name || !*name)
        return 0;
    const size_t length = strlen(name);
    for (const char *at = strstr(extensions, name); at; at = strstr(at + 1, name)) {
        const int starts = at == extensions || at[-1] == ' ';
        const int ends = at[length] == ' ' || at[length] == 0;
        if (starts && ends)
            return 1;
    }
    return 0;
}

int gl_version_parse(const char *version, int *major, int *minor)
{
    *major = *minor = 0;
    int a, b;
    if (!version || sscanf(version, "%d.%d", &a, &b) != 2)
        return 0;
    *major = a;
    *minor = b;
    return 1;
}

int gl_ground_method(int requested, int has_fbo)
{
    if (requested == 3 && has_fbo)
        return 3;
    return requested == 2 ? 2 : 1;
}
