// rutmoor-sim's engine recordings end to end: a ride recorded to a WAV file, the same bytes
// every run, a listener standing far off hears less, an unwritable file leaves the ride
// silent but riding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "sound/sound_test_support.h"
#include "testsupport/testsupport.h"

namespace {

int run_sim(const std::string &args, std::string *out) {
    return run_command(sibling_program("rutmoor-sim") + " " + args + " 2>&1", out);
}

// A flat track in a scratch home and a two-second ride at full throttle.
struct RecordHome {
    TempDir tmp;
    ScopedEnv xdg{"XDG_DATA_HOME", tmp.path.c_str()};
    ScopedEnv qz{"QZ_HOME", tmp.at("install").c_str()};
    RecordHome() {
        write_minimal_track(tmp, "Rutmoor/flat");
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


// The shipped yz125 and crf450(2013) ridden on rabbithill: full throttle in first gear to
// the limiter, then the clutch pulled to an idle. Over every second of steady rpm the
// recording repeats at max(minimum rpm, rpm) x firings per revolution / 60 within 3 %, the
// rpm taken 0.1 s earlier, as far as the synthesis runs ahead.
TEST(RecordAudio, ShippedEnginesFireAtTheirRpm) {
    TempDir home;
    ScopedEnv xdg("XDG_DATA_HOME", home.path.c_str());
    ScopedEnv qz("QZ_HOME", nullptr);
    home.write("ride.txt", "0 throttle=1\n3.5 throttle=0 clutch=0\n10 end\n");
    struct Case { const char *bike; double min_rpm, firings; };
    const Case cases[] = {{"yz125", 1400, 1.0}, {"crf450(2013)", 900, 0.5}};
    for (const Case &c : cases) {
        std::string out, wav = home.at("engine.wav");
        int status = run_sim("--ride " + home.at("ride.txt") + " --track rabbithill --bike '" +
                             c.bike + "' --trace-every 4 --record-audio " + wav, &out);
        ASSERT_EQ(status, 0) << out;
        std::vector<double> t, rpm;
        size_t at = out.find('\n') + 1;
        while (at < out.size()) {
            double v[6];
            if (sscanf(out.c_str() + at, "%lf,%lf,%lf,%lf,%lf,%lf", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) == 6) {
                t.push_back(v[0]);
                rpm.push_back(v[5]);
            }
            at = out.find('\n', at) + 1;
            if (at == 0) break;
        }
        std::string bytes = read_whole_file(wav);
        ASSERT_GT(bytes.size(), 44u);
        const int16_t *samples = reinterpret_cast<const int16_t *>(bytes.data() + 44);
        size_t count = (bytes.size() - 44) / 2;
        int windows = 0, idle = 0, limiter = 0;
        for (double start = 0.5; start + 1.0 <= 10.0; start += 0.25) {
            double lo = 1e9, hi = 0;
            for (size_t i = 0; i < t.size(); i++) {
                if (t[i] >= start - 0.1 && t[i] <= start + 0.9) {
                    lo = std::fmin(lo, rpm[i]);
                    hi = std::fmax(hi, rpm[i]);
                }
            }
            double mid = (lo + hi) / 2;
            if (hi - lo > 0.02 * std::fmax(mid, c.min_rpm)) continue;
            double want = std::fmax(c.min_rpm, mid) * c.firings / 60;
            size_t first = size_t(start * 88320);
            if (first + 88320 > count) break;
            double got = firing_hz(samples + first, 88320, 88320, 5, 14000 * c.firings / 60 * 1.5);
            EXPECT_NEAR(got, want, 0.03 * want) << c.bike << " at " << start << " s, " << mid << " rpm";
            windows++;
            idle += mid < 2500;
            limiter += mid > 10000;
        }
        EXPECT_GE(idle, 3) << c.bike;
        EXPECT_GE(limiter, 1) << c.bike;
        printf("%s: %d steady windows (%d idle, %d at the limiter)\n", c.bike, windows, idle, limiter);
    }
}

}  // namespace
