// Scratch directories and files for tests.
#include "testsupport/testsupport.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

// mkdtemp fills in the X's in place. If it fails, path keeps the unfilled pattern.
TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "rutmoor-test-XXXXXX").string();
    char *made = mkdtemp(pattern.data());
    path = made ? made : pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing; errors are ignored.
    fs::remove_all(path, ec);
}

std::string TempDir::at(const std::string &relative) const { return path + "/" + relative; }

void TempDir::write(const std::string &relative, const std::string &bytes) const {
    fs::path p = at(relative);
    // Throws filesystem_error if a directory cannot be made. A failed open or write of the file
    // itself goes unreported.
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_whole_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    // A file that cannot be opened gives a null buffer, the insert fails, and the result is "".
    all << in.rdbuf();
    return all.str();
}

// Records whether the variable existed and its old value, so the destructor can restore it
// exactly.
ScopedEnv::ScopedEnv(const char *n, const char *value) : name(n) {
    const char *was = getenv(n);
    had = was != nullptr;
    if (had)
        old = was;
    if (value)
        setenv(n, value, 1);
    else
        unsetenv(n);
}

ScopedEnv::~ScopedEnv() {
    // A variable that did not exist before is removed again, not set to "".
    if (had)
        setenv(name.c_str(), old.c_str(), 1);
    else
        unsetenv(name.c_str());
}

std::string source_dir() {
    const char *dir = getenv("RUTMOOR_SOURCE_DIR");
    // The environment variable overrides the path fixed at build time.
    return dir ? dir : RUTMOOR_SOURCE_DIR_DEFAULT;
}

std::string sibling_program(const char *name) {
    char exe[4096];
    ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    // If the executable cannot be found, the bare name is returned.
    if (length <= 0)
        return name;
    std::string path(exe, size_t(length));
    // Keeps everything up to and including the last '/'.
    return path.substr(0, path.rfind('/') + 1) + name;
}

// Output is appended to *out, not replacing it. An exit by signal gives -1.
int run_command(const std::string &command, std::string *out) {
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out->append(buffer, n);
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void write_minimal_track(const TempDir &dir, const std::string &relative) {
    const size_t size = 129;
    std::string hf = "6 1.0 0 4\n:";
    // The terrain is 129 × 129 samples, each of two bytes.
    for (size_t k = 0; k < size * size; k++)
        hf += std::string("\x00\x80", 2);   // 32768 of 65535: just above half way
    dir.write(relative + "/terrain.hf", hf);
    // A 129 × 129 RGB image with every byte 0x80.
    dir.write(relative + "/shadingx2.ppm", "P6 129 129 255\n" + std::string(size * size * 3, '\x80'));
    dir.write(relative + "/texturelist", "dirt.ppm\n");
    dir.write(relative + "/tilemap", std::string(64 * 64, '\0'));
}

int test_display_attach() {
    char exe[4096];
    ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length <= 0) {
        ADD_FAILURE() << "can't find the test executable's directory";
        return 0;
    }
    // readlink does not NUL-terminate, hence the explicit terminator.
    exe[length] = 0;
    std::string dir(exe);
    dir = dir.substr(0, dir.rfind('/'));
    // Goes from <build>/bin up to <build>/xvfb/display.
    std::string file = dir + "/../xvfb/display";
    std::string display = read_whole_file(file);
    // Strips trailing newlines and spaces so DISPLAY gets only the display name.
    while (!display.empty() && (display.back() == '\n' || display.back() == ' '))
        display.pop_back();
    if (display.empty()) {
        ADD_FAILURE() << "no Xvfb display in " << file
                      << " (the xvfb.start test fixture starts one; run through ctest)";
        return 0;
    }
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    return 1;
}
