// Engine synthesis: the firing frequency from rpm, minimum rpm, bias and scale; the four-cell
// blend; the pipe; bounded output for hostile rpm and torque; Doppler, distance and pan.
#include "sound/engine_sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/mixer.h"
#include "sound/sound_test_support.h"

namespace {

// Firing frequencies over n samples at a steady rpm, one per firing.
std::vector<float> firings(EngineSound *e, float rpm, int samples, float torque = 0) {
    std::vector<float> f;
    for (int k = 0; k < samples; k++) {
        uint32_t before = e->firings;
        engine_sound_synthesise(e, rpm, torque, 1);
        if (e->firings != before) f.push_back(e->frequency);
    }
    return f;
}

TEST(EngineSound, FiringFrequencyFollowsRpmWithTheIdleFloor) {
    SoundHome home;
    struct Case { const char *engine_class; float rpm, min_rpm, want_hz; };
    const Case cases[] = {
        {"125", 6000, 1000, 100},    // two-stroke: rpm / 60
        {"450f", 6000, 1000, 50},    // four-stroke: rpm / 120
        {"125", 0, 1000, 1000 / 60.0f},
        {"125", -3000, 1000, 1000 / 60.0f},
        {"125", 0, 0, 5},            // never below 5 Hz
        {"125", 1e9f, 1000, 2205},   // bounded: the phase cannot overflow
        {"125", NAN, 1000, 1000 / 60.0f},
    };
    for (const Case &c : cases) {
        EngineSound *e = engine_sound_create(nullptr, c.engine_class, nullptr);
        e->desc.min_rpm = c.min_rpm;
        engine_sound_synthesise(e, c.rpm, 0, 8000);
        engine_sound_synthesise(e, c.rpm, 0, 8000);
        EXPECT_NEAR(e->frequency, c.want_hz, c.want_hz * 1e-4f) << c.engine_class << " " << c.rpm;
        engine_sound_free(e);
    }
}

TEST(EngineSound, BiasMakesAnUnevenIdle) {
    SoundHome home;
    EngineSound *e = engine_sound_create(nullptr, "125", nullptr);
    braap_line(&e->desc, "bias 0 50 0 -50");
    firings(e, 3000, 2000);   // settle at 3000 rpm
    uint32_t c0 = e->firings;
    std::vector<float> f = firings(e, 3000, 10000);
    ASSERT_GE(f.size(), 8u);
    for (size_t i = 0; i < 8; i++) {
        // The frequency set at firing c is from that firing's rpm.
        uint32_t c = c0 + uint32_t(i);
        float want = (3000 + (c % 4 == 1 ? 50 : c % 4 == 3 ? -50 : 0)) / 60.0f;
        EXPECT_NEAR(f[i], want, 1e-3f) << c;
    }
    engine_sound_free(e);
}

TEST(EngineSound, OneByOneTablePlaysItsCellAtFullWeight) {
    SoundHome home;
    std::vector<int> cycle;
    for (int i = 0; i < 441; i++) cycle.push_back(i < 100 ? 16000 : 0);
    home.samples("one.raw", cycle);
    home.put("one.table", "SOUNDTABLE 1 1\n6000\n0.5\n-1 1 @one.raw\n");
    EngineSound *e = engine_sound_create(nullptr, "125", nullptr);
    braap_line(&e->desc, "soundtable @one.table");
    braap_line(&e->desc, "pipe 1 1 0");   // no pipe: the cell alone
    for (float torque : {-100.0f, 0.0f, 100.0f}) {
        firings(e, 6000, 6000, torque);
        EXPECT_FLOAT_EQ(e->slot[3].gain, 1);
        EXPECT_FLOAT_EQ(e->slot[0].gain + e->slot[1].gain + e->slot[2].gain, 0);
        EXPECT_EQ(e->slot[3].data, e->desc.table->cells[0].data);
    }
    // At the row's rpm one cycle takes one firing period: 441 samples at 100 Hz.
    int first = engine_sound_synthesise(e, 6000, 0, 4410);
    int loud = 0;
    for (int k = 0; k < 4410; k++) loud += e->ring[(first + k) & (SOUND_RING - 1)] > 0.4f;
    EXPECT_NEAR(loud, 1000, 30);
    engine_sound_free(e);
}

TEST(EngineSound, BlendWeightsByRpmAndLoad) {
    SoundHome home;
    home.samples("c.raw", std::vector<int>(100, 1000));
    home.put("b.table", "SOUNDTABLE 2 2\n2000 6000\n0 1\n-1 1 @c.raw\n-1 1 @c.raw\n"
                        "-1 1 @c.raw\n-1 1 @c.raw\n");
    EngineSound *e = engine_sound_create(nullptr, "125", nullptr);
    braap_line(&e->desc, "soundtable @b.table");
    braap_line(&e->desc, "lowtorque 0");
    braap_line(&e->desc, "hightorque 10");
    struct Case { float rpm, torque, g[4]; };
    const Case cases[] = {
        {3000, 2.5f, {0.5625f, 0.1875f, 0.1875f, 0.0625f}},
        {1000, 20, {0, 0, 0, 1}},     // below the first row, beyond full load: one cell
        {9000, -5, {0, 1, 0, 0}},     // above the last row: that row alone
    };
    for (const Case &c : cases) {
        firings(e, c.rpm, 10000, c.torque);
        for (int s = 0; s < 4; s++) EXPECT_NEAR(e->slot[s].gain, c.g[s], 1e-5f) << c.rpm << " " << s;
    }
    // An empty torque span is a step, not a division by zero.
    braap_line(&e->desc, "hightorque 0");
    firings(e, 2000, 10000);
    EXPECT_NEAR(e->slot[2].gain, 1, 1e-6f);
    engine_sound_free(e);
}

TEST(EngineSound, HostileInputsGiveBoundedSamples) {
    SoundHome home;
    EngineSound *e = engine_sound_create(nullptr, "450f", nullptr);
    braap_line(&e->desc, "pipe 5 0.9 -40");   // a pipe that would ring up without bound
    const float rpms[] = {0, 1e6f, -1e6f, INFINITY, NAN, 12000};
    const float torques[] = {0, INFINITY, -INFINITY, NAN, 1e30f, 3};
    for (int i = 0; i < 6; i++) {
        int first = engine_sound_synthesise(e, rpms[i], torques[i], ENGINE_MAX_UPDATE);
        for (int k = 0; k < ENGINE_MAX_UPDATE; k++) {
            float s = e->ring[(first + k) & (SOUND_RING - 1)];
            ASSERT_TRUE(std::isfinite(s));
            ASSERT_LE(std::fabs(s), 16.0f);
        }
    }
    engine_sound_free(e);
}

TEST(EngineSound, DopplerDistanceAndPan) {
    SoundListener l = {vec3(0, 0, 0), vec3(0, 0, 0), vec3(1, 0, 0)};
    int rate, level, pan;
    float v = 50 * 22.0f / 15.0f;   // 50 mph
    // Coming straight at the listener from -x, then going away towards +x.
    engine_sound_voice_params(vec3(-100, 0, 0), vec3(v, 0, 0), 1, &l, &rate, &level, &pan);
    EXPECT_NEAR(rate / 44100.0, 1 / (1 - v / 1140.63), 1e-3);
    EXPECT_NEAR(rate / 44100.0, 1.07, 0.005);
    EXPECT_EQ(pan, -32767);   // on the left
    engine_sound_voice_params(vec3(100, 0, 0), vec3(v, 0, 0), 1, &l, &rate, &level, &pan);
    EXPECT_NEAR(rate / 44100.0, 1 / (1 + v / 1140.63), 1e-3);
    EXPECT_NEAR(rate / 44100.0, 0.94, 0.005);
    EXPECT_EQ(pan, 32767);
    EXPECT_EQ(level, int(32767 / ((100 - 1) / 48.0f + 1)));
    // Within 1/32 ft: no shift, centred, full volume; a listener moving away lowers it.
    engine_sound_voice_params(vec3(0.01f, 0, 0), vec3(v, 0, 0), 0.5f, &l, &rate, &level, &pan);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(pan, 0);
    EXPECT_EQ(level, 16383);
    l.velocity = vec3(-2000, 0, 0);   // faster than sound away from the bike
    engine_sound_voice_params(vec3(100, 0, 0), vec3(0, 0, 0), 1, &l, &rate, &level, &pan);
    EXPECT_GE(rate, 100);
}

TEST(EngineSound, StreamsAheadOfPlaybackIntoItsVoice) {
    SoundHome home;
    Mixer *m = mixer_create(44100, 1, 16, 689);
    EngineSound *e = engine_sound_create(m, "125", nullptr);
    SoundListener l = {vec3(0, 0, 0), vec3(0, 0, 0), vec3(1, 0, 0)};
    std::vector<uint8_t> out(689);
    int moving = 0;
    for (int frame = 0; frame < 200; frame++) {
        engine_sound_update(e, 8000, 3, vec3(0, 0, 0), vec3(0, 0, 0), 1, &l);
        int ahead = (e->write - voice_position(e->voice)) & (SOUND_RING - 1);
        if (frame > 20) {
            EXPECT_EQ(ahead, int(ENGINE_AHEAD) - int(SOUND_RING)) << frame;
        }
        mixer_mix(m, out.data(), 689);
        for (uint8_t u : out) moving += frame > 20 && u != 128;
    }
    EXPECT_GT(moving, 10000);   // the engine is heard once playback reaches the synthesis
    engine_sound_free(e);
    mixer_destroy(m);
}

}  // namespace
