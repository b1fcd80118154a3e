// Scratch directories and files for tests. Each TempDir is a fresh directory under the
// system's temporary directory, removed with everything in it when the object goes away.
#pragma once

#include <string>

struct TempDir {
    std::string path;   // no trailing '/'
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    // path + "/" + relative
    std::string at(const std::string &relative) const;
    // Writes bytes to path + "/" + relative, creating parent directories.
    void write(const std::string &relative, const std::string &bytes) const;
};

// The whole content of a file, or "" when it cannot be read.
std::string read_whole_file(const std::string &path);
// Sets an environment variable for the life of the object and restores it afterwards.
struct ScopedEnv {
    std::string name, old;
    bool had;
    ScopedEnv(const char *name, const char *value);   // value null unsets
    ~ScopedEnv();
};
// The repository's top directory (tests read committed fixtures from it).
std::string source_dir();
// The path of a program built beside this test executable ("rutmoor-sim").
std::string sibling_program(const char *name);
// Runs a shell command line and appends what it writes to standard output to *out. Returns
// its exit status, or -1 when it could not start or did not exit.
int run_command(const std::string &command, std::string *out);
// The files of a minimal track that loads, under relative in dir: a flat 128 ft "terrain.hf"
// at height 2, "shadingx2.ppm", "texturelist" and "tilemap".
void write_minimal_track(const TempDir &dir, const std::string &relative);

// Points DISPLAY at the Xvfb server the "xvfb" test fixture started (its display number is
// in <build>/xvfb/display, found from this executable's place in <build>/bin) and makes SDL
// use its X11 driver. Returns 1, or records a test failure and returns 0 when there is none:
// window tests fail without a display, they never skip.
int test_display_attach();
