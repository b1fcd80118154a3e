// A scratch home directory for sound tests: description, table and sample files written by
// name ("@name" reads them), the caches forgotten before and after.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/console.h"
#include "files/data.h"
#include "sound/soundtable.h"
#include "testsupport/testsupport.h"

struct SoundHome {
    TempDir user;
    ScopedEnv xdg{"XDG_DATA_HOME", user.path.c_str()};
    ScopedEnv qz{"QZ_HOME", user.at("install").c_str()};
    SoundHome() { reset(); }
    ~SoundHome() { reset(); }
    static void reset() {
        data_reset();
        soundtable_cache_clear();
    }
    void put(const std::string &name, const std::string &bytes) const {
        user.write("Rutmoor/" + name, bytes);
    }
    // count samples of value v (-32768 .. 32767) as a raw sample file.
    void samples(const std::string &name, const std::vector<int> &values) const {
        std::string bytes;
        for (int v : values) {
            bytes += char(v & 255);
            bytes += char((v >> 8) & 255);
        }
        put(name, bytes);
    }
};

// 1 when one of the newest 40 console lines is exactly text.
inline int console_shown(const std::string &text) {
    for (int i = 0; i < 40 && console_ring_line(i); i++)
        if (text == console_ring_line(i))
            return 1;
    return 0;
}

// The mean firing frequency of a recording: the first autocorrelation peak of the signal
// smoothed over 2 ms (at 11040 Hz; the smoothing forgives the uneven idle) that reaches 70 %
// of the highest, between fmin and fmax Hz.
inline double firing_hz(const int16_t *samples, size_t count, double rate, double fmin, double fmax) {
    const int d = 8;
    double fs = rate / d;
    std::vector<double> e(count / d);
    for (size_t i = 0; i < e.size(); i++) {
        double s = 0;
        for (int k = 0; k < d; k++) s += samples[i * d + size_t(k)];
        e[i] = s / d;
    }
    int width = int(0.002 * fs);
    std::vector<double> env(e.size(), 0.0);
    double sum = 0, mean = 0;
    for (size_t i = 0; i < e.size(); i++) {
        sum += e[i];
        if (i >= size_t(width)) sum -= e[i - size_t(width)];
        env[i] = sum / width;
        mean += env[i];
    }
    mean /= double(env.size());
    for (double &v : env) v -= mean;
    int lo = int(fs / fmax), hi = int(fs / fmin) + 2;
    int n = int(env.size());
    std::vector<double> ac(size_t(hi + 1));
    for (int lag = lo - 1; lag <= hi; lag++) {
        double s = 0;
        for (int i = 0; i + lag < n; i++) s += env[size_t(i)] * env[size_t(i + lag)];
        ac[size_t(lag)] = s / (n - lag);
    }
    double best = 0;
    for (int lag = lo; lag < hi; lag++) best = std::fmax(best, ac[size_t(lag)]);
    for (int lag = lo; lag < hi; lag++) {
        double p = ac[size_t(lag - 1)], q = ac[size_t(lag)], r = ac[size_t(lag + 1)];
        if (q >= p && q > r && q >= 0.7 * best) {
            double den = p - 2 * q + r;
            double offset = den < 0 ? 0.5 * (p - r) / den : 0;
            return fs / (lag + offset);
        }
    }
    return 0;
}

inline double firing_hz(const std::vector<int16_t> &samples, double rate, double fmin, double fmax) {
    return firing_hz(samples.data(), samples.size(), rate, fmin, fmax);
}
