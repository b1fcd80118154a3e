// rutmoor-sim's engine recordings end to end: a ride recorded to a WAV file, the same bytes
// every run, a listener standing far off hears less, an unwritable file leaves the ride
// silent but riding.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

#include "testsupport/testsupport.h"

namespace {

std::string sim_path() {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "rutmoor-sim";
    std::string path(self, size_t(n));
    return path.substr(0, path.rfind('/') + 1) + "rutmoor-sim";
}

int run_sim(const std::string &args, std::string *out) {
    FILE *p = popen((sim_path() + " " + args + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out->append(buffer, n);
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A flat track in a scratch home and a two-second ride at full throttle.
struct RecordHome {
    TempDir tmp;
    ScopedEnv xdg{"XDG_DATA_HOME", tmp.path.c_str()};
    ScopedEnv qz{"QZ_HOME", tmp.at("install").c_str()};
    RecordHome() {
        int size = 129;
        std::string hf = "6 1.0 0 4\n:";
        for (int k = 0; k < size * size; k++) hf += std::string("\x00\x80", 2);
        tmp.write("Rutmoor/flat/terrain.hf", hf);
        tmp.write("Rutmoor/flat/shadingx2.ppm",
                  "P6 129 129 255\n" + std::string(size_t(size * size * 3), '\x80'));
        tmp.write("Rutmoor/flat/texturelist", "dirt.ppm\n");
        tmp.write("Rutmoor/flat/tilemap", std::string(64 * 64, '\0'));
        tmp.write("install/.keep", "");
        tmp.write("ride.txt", "0 throttle=1\n2 end\n");
    }
    std::string ride(const std::string &file, const std::string &more, int *status) {
        std::string out;
        *status = run_sim("--ride " + tmp.at("ride.txt") + " --track flat --at 60,60,0 --bike yz125 "
                          "--record-audio " + file + " " + more, &out);
        return out;
    }
};

double rms(const std::string &wav) {
    double sum = 0;
    size_t n = (wav.size() - 44) / 2;
    for (size_t i = 0; i < n; i++) {
        int16_t v = int16_t(uint8_t(wav[44 + 2 * i]) | uint8_t(wav[45 + 2 * i]) << 8);
        sum += double(v) * v;
    }
    return std::sqrt(sum / double(n ? n : 1));
}

TEST(RecordAudio, RideRecordsTheSameBytesEveryRun) {
    RecordHome home;
    int status;
    std::string out = home.ride(home.tmp.at("a.wav"), "", &status);
    ASSERT_EQ(status, 0) << out;
    home.ride(home.tmp.at("b.wav"), "", &status);
    std::string a = read_whole_file(home.tmp.at("a.wav")), b = read_whole_file(home.tmp.at("b.wav"));
    ASSERT_EQ(a.size(), 44u + 256u * 1380u);
    EXPECT_EQ(a, b);
    EXPECT_GT(rms(a), 300);   // the engine is heard
    // From 5000 ft away the engine is a whisper.
    home.ride(home.tmp.at("far.wav"), "--listener 5000,0,0", &status);
    EXPECT_EQ(status, 0);
    EXPECT_LT(rms(read_whole_file(home.tmp.at("far.wav"))), rms(a) / 10);
}

TEST(RecordAudio, AnUnwritableFileLeavesTheRideSilent) {
    RecordHome home;
    int status;
    std::string out = home.ride(home.tmp.at("no/dir/x.wav"), "", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("t,x,y,z"), std::string::npos);   // the ride went on
    EXPECT_EQ(read_whole_file(home.tmp.at("no/dir/x.wav")), "");
    std::string bad;
    EXPECT_EQ(run_sim("--ride " + home.tmp.at("ride.txt") + " --listener 1,2", &bad), 2);
}

}  // namespace
