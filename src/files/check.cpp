// The start-up check that the shipped game data is present (which also names the log file)
// and showing the home directory in the desktop file manager. Kept apart from the rest of
// the data files so that programs without the build's digests can link them.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/ripemd160.h"
#include "files/build_digest.h"
#include "files/data.h"
#include "files/files_local.h"
#include "platform/log.h"

enum {
    CHECK_BYTES = 1048576,   // the digest covers the archive's first megabyte
    CHECK_PIECE = 256,       // read in pieces of this many bytes
    PLACES_BYTES = 2048,     // the report of the places a failed check looked in
};

// What the last check found at each place it looked, for the player's message.
static char check_places[PLACES_BYTES];

// Adds "  <dir>zzzz.saf: <finding>" to the report; a report that is full stays as it is.
static void places_add(const char *dir, const char *finding) {
    size_t used = strlen(check_places);
    snprintf(check_places + used, sizeof check_places - used, "  %szzzz.saf: %s\n", dir, finding);
}

// 1 when the archive holds every byte its member lines promise. The digest covers only the
// first megabyte, so an archive cut off further on would pass it and fail later, member by
// member, with nothing to say why.
static int archive_complete(FILE *file) {
    if (fseek(file, 0, SEEK_SET) != 0)
        return 0;
    long long promised = 0;
    char line[1024];
    for (;;) {
        if (!fgets(line, sizeof line, file))
            return 0;
        size_t length = strlen(line);
        if (length == 0 || line[length - 1] != '\n')
            return 0;
        promised += (long long)length;
        if (!strcmp(line, "-\n"))
            break;
        char *end;
        long size = strtol(line, &end, 10);
        if (end == line || size < 0 || size > INT32_MAX)   // sizes are 32-bit
            return 0;
        promised += size;
    }
    if (fseek(file, 0, SEEK_END) != 0)
        return 0;
    return (long long)ftell(file) >= promised;
}

int data_check_digest(const char *hex) {
    if (const char *home = data_dir(0)) {
        data_make_parents(home);
        // The log takes its file name from its first message; the whole message is cut to
        // 1023 characters.
        char logfile[1024];
        snprintf(logfile, sizeof logfile - strlen("KOBU_LOGFILE="), "%slastlog.txt", home);
        log("KOBU_LOGFILE=%s", logfile);
    }
    check_places[0] = 0;
    int installed_listed = 0;
    const char *installed = data_installed_wanted();
    for (int k = 0; const char *dir = data_dir(k); k++) {
        installed_listed |= installed && !strcmp(dir, installed);
        char path[4096];
        if (snprintf(path, sizeof path, "%szzzz.saf", dir) >= int(sizeof path)) {
            places_add(dir, "path too long");
            continue;
        }
        FILE *file = fopen(path, "rb");
        if (!file) {
            places_add(dir, "not there");
            continue;
        }
        Ripemd160 context;
        ripemd160_init(&context);
        uint8_t piece[CHECK_PIECE];
        size_t total = 0, got;
        while (total < CHECK_BYTES && (got = fread(piece, 1, sizeof piece, file)) > 0) {
            ripemd160_update(&context, piece, got);
            total += got;
        }
        uint8_t digest[20];
        char digest_hex[41];
        ripemd160_final(&context, digest);
        ripemd160_hex(digest, digest_hex);
        int same = !strcmp(digest_hex, hex);
        int complete = same && archive_complete(file);
        fclose(file);
        if (complete)
            return 1;
        places_add(dir, same                  ? "cut short"
                        : total < CHECK_BYTES ? "cut short or from another version"
                                              : "damaged or from another version");
    }
    if (installed && !installed_listed)
        places_add(installed, "no such directory");
    return 0;
}

const char *data_check_places() { return check_places; }

int data_check() { return data_check_digest(DATA_ARCHIVE_DIGEST); }

void open_home_folder() {
    const char *home = data_dir(0);
    if (!home)
        return;
    data_make_parents(home);
    char folder[1024];
    if (snprintf(folder, sizeof folder, "%s", home) >= int(sizeof folder))
        return;
    for (size_t n = strlen(folder); n > 1 && folder[n - 1] == '/'; n--)
        folder[n - 1] = 0;
    // The file manager outlives us: a child starts it from a grandchild and exits at once,
    // so nothing is left to reap. Without xdg-open the grandchild just ends.
    pid_t child = fork();
    if (child == 0) {
        if (fork() == 0) {
            execlp("xdg-open", "xdg-open", folder, static_cast<char *>(nullptr));
            _exit(127);
        }
        _exit(0);
    }
    if (child > 0)
        waitpid(child, nullptr, 0);
}
