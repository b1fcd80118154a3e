// The game's engine sounds: recording each step to a file, Doppler heard in the recorded
// pitch, a sound per slot created by the reset's hook and gone with its bike, the listener's
// velocity, and the "pipe" setting of every engine.
#include "sound/sound.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "platform/log.h"
#include "platform/mixer.h"
#include "sound/sound_test_support.h"

namespace {

// Records steps of one engine at steady rpm into path; returns the file.
std::string record(const std::string &path, int steps) {
    EXPECT_EQ(sound_record_open(path.c_str()), 1);
    // Opening installed the recording mixer, so sound_mixer() returns it for this engine.
    EngineSound *e = engine_sound_create(sound_mixer(), "125", nullptr);
    SoundListener l = {vec3(0, 0, 0), vec3(0, 0, 0), vec3(1, 0, 0)};
    for (int s = 0; s < steps; s++) {
        // The rpm rises 20 per step, from a source 3 ft from the listener; each update is followed
        // by one recorded step.
        engine_sound_update(e, 3000 + 20.0f * float(s), 5, vec3(3, 0, 0), vec3(0, 0, 0), 1, &l);
        sound_record_step();
    }
    // This engine belongs to no slot, so closing would not free it; it must go before close
    // destroys the recording mixer.
    engine_sound_free(e);
    sound_record_close();
    return read_whole_file(path);
}

// Reads the little-endian word that put32 wrote.
uint32_t le32(const std::string &b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
           uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}

TEST(SoundRecording, EachStepAppends690SamplesTheSameEveryRun) {
    SoundHome home;
    std::string raw = record(home.user.at("engine.raw"), 200);
    // 200 steps of 690 samples at two bytes each give 276000 bytes.
    ASSERT_EQ(raw.size(), 200u * 1380u);
    // A second run with the same inputs must give byte-identical samples.
    EXPECT_EQ(record(home.user.at("again.raw"), 200), raw);
    // Skips the first 20 steps (27600 bytes) before looking for a nonzero byte.
    EXPECT_NE(raw.find_first_not_of('\0', 20 * 1380), std::string::npos);   // not silent
    // A ".wav" name gets a header before the same samples.
    std::string wav = record(home.user.at("engine.wav"), 200);
    ASSERT_EQ(wav.size(), 44 + raw.size());
    EXPECT_EQ(wav.compare(0, 4, "RIFF"), 0);
    // 36 + 276000 = 276036.
    EXPECT_EQ(le32(wav, 4), 36 + raw.size());
    EXPECT_EQ(wav.compare(8, 8, "WAVEfmt "), 0);
    EXPECT_EQ(le32(wav, 20), 1u | 1u << 16);   // PCM, mono
    EXPECT_EQ(le32(wav, 24), 88320u);
    EXPECT_EQ(le32(wav, 40), raw.size());
    EXPECT_EQ(wav.substr(44), raw);
}

TEST(SoundRecording, AnUnwritableFileLeavesTheProgramSilent) {
    SoundHome home;
    // Sends the log to a file in the test's home so its text can be checked.
    ScopedEnv log_name("KOBU_LOGFILE", home.user.at("log.txt").c_str());
    log_reset();
    log("\x13" "FLUSH");
    // The directory does not exist, so fopen fails.
    EXPECT_EQ(sound_record_open(home.user.at("no/such/dir/x.raw").c_str()), 0);
    EXPECT_FALSE(sound_recording());
    // Failure installs no mixer.
    EXPECT_EQ(sound_mixer(), nullptr);
    // With no file open, step and close do nothing.
    sound_record_step();
    sound_record_close();
    std::string text = read_whole_file(home.user.at("log.txt"));
    log_reset();
    EXPECT_NE(text.find("Can't write the audio recording '"), std::string::npos) << text;
    // The absent line shows that failure returned before the recording mixer was created.
    EXPECT_EQ(text.find("Opening readback audio"), std::string::npos);
}

// A bike at 50 mph along x passes a listener standing 20 ft off its line: the recorded
// firing frequency over the engine's own follows a / b within 1 %.
TEST(SoundRecording, DopplerShiftOfABikeCruisingPast) {
    SoundHome home;
    Mixer *m = mixer_create(RECORD_RATE_HZ, 1, 16, RECORD_STEP_SAMPLES);
    EngineSound *e = engine_sound_create(m, "125", nullptr);
    const float speed = 50 * 22.0f / 15.0f, rpm = 6000;
    const double firing = rpm / 60.0;
    SoundListener l = {vec3(0, 0, 20), vec3(0, 0, 0), vec3(1, 0, 0)};
    std::vector<int16_t> out;
    std::vector<float> x_at_step;
    int16_t step[RECORD_STEP_SAMPLES];
    for (int s = 0; s < 128 * 12; s++) {
        // 690 samples at 88320 Hz are 1/128 s, so x moves speed/128 per step: from -440 to about
        // 440 over 12 s at 73.3 ft/s.
        float x = -440 + speed * float(s) / 128;
        engine_sound_update(e, rpm, 5, vec3(x, 0, 0), vec3(speed, 0, 0), 1, &l);
        mixer_mix16(m, step, RECORD_STEP_SAMPLES);
        out.insert(out.end(), step, step + RECORD_STEP_SAMPLES);
        x_at_step.push_back(x);
    }
    // Takes 32 steps (1/4 s) from the first step at or past x0. The expected ratio 1/(1 -
    // v·u/1140.63) uses the source-to-listener direction at the window's middle step; u.x near 1
    // while approaching gives about 1.07.
    auto window = [&](float x0) {
        size_t s = 0;
        while (x_at_step[s] < x0) s++;
        std::vector<int16_t> w(out.begin() + long(s * RECORD_STEP_SAMPLES),
                               out.begin() + long((s + 32) * RECORD_STEP_SAMPLES));
        double heard = firing_hz(w, RECORD_RATE_HZ, 60, 150) / firing;
        float xm = x_at_step[s + 16];
        Vec3 u = vec_normalize(l.position - vec3(xm, 0, 0));
        double want = 1.0 / (1.0 - speed * u.x / 1140.63);
        return std::pair<double, double>(heard, want);
    };
    auto [near, near_want] = window(-300);
    // At x = 250 the bike is past the listener, so u.x is negative and the ratio falls below 1.
    auto [far, far_want] = window(250);
    printf("approaching: heard %.4f, a/b %.4f; receding: heard %.4f, a/b %.4f\n", near, near_want,
           far, far_want);
    EXPECT_NEAR(near, near_want, 0.01 * near_want);
    EXPECT_NEAR(far, far_want, 0.01 * far_want);
    EXPECT_NEAR(near, 1.07, 0.01);
    EXPECT_NEAR(far, 0.94, 0.01);
    engine_sound_free(e);
    mixer_destroy(m);
}

TEST(Sound, EachSlotHasASoundWhileAMixerIsOpenAndLosesItWithItsBike) {
    SoundHome home;
    // bike_create needs the physics set up.
    ASSERT_EQ(physics_init(), 1);
    Bike *bike = bike_create("yz125", 3, "7", nullptr, nullptr, nullptr, nullptr);
    Bike *bikes[SOUND_SLOTS] = {};
    bikes[3] = bike;
    SoundListener l = {vec3(0, 0, 0), vec3(0, 0, 0), vec3(1, 0, 0)};
    sound_bike_created(3, bike, "@yz125-red.png");
    // With no mixer set, the hook makes no sound.
    EXPECT_EQ(sound_of_slot(3), nullptr);   // nothing to play into
    Mixer *m = mixer_create(22050, 2, 16, 344);
    sound_set_mixer(m);
    sound_bike_created(3, bike, "@yz125-red.png");
    ASSERT_NE(sound_of_slot(3), nullptr);
    // bikes[3] is the same pointer the hook stored, so the sound is kept.
    sound_frame_update(bikes, SOUND_SLOTS, 1, &l);
    EXPECT_NE(sound_of_slot(3), nullptr);
    // "pipe" reaches every engine.
    sound_pipe_command("3 0.5 -0.6 2 2");
    EXPECT_FLOAT_EQ(sound_of_slot(3)->desc.tap_gain[2], -0.6f);
    bikes[3] = nullptr;                     // the bike went
    // A null bike in the slot frees its sound at the next frame.
    sound_frame_update(bikes, SOUND_SLOTS, 1, &l);
    EXPECT_EQ(sound_of_slot(3), nullptr);
    sound_bike_created(3, bike, nullptr);
    sound_set_mixer(nullptr);               // another mixer: every sound goes
    EXPECT_EQ(sound_of_slot(3), nullptr);
    // The mixer is destroyed only after its sounds are gone.
    mixer_destroy(m);
    bike_destroy(bike);
    physics_shutdown();
}

TEST(Sound, ListenerVelocityIsItsMovementAndZeroAfterACut) {
    SoundListener l = {vec3(0, 0, 0), vec3(0, 0, 0), vec3(1, 0, 0)};
    // 1 ft in 0.5 s gives a velocity of 2.
    sound_listener_move(&l, vec3(1, 0, 0), vec3(1, 0, 0), 0.5f, 0);
    EXPECT_FLOAT_EQ(l.velocity.x, 2);
    // The 499 ft jump is ignored after a cut, yet right still changes.
    sound_listener_move(&l, vec3(500, 0, 0), vec3(0, 0, 1), 0.01f, 1);   // a cut
    EXPECT_FLOAT_EQ(l.velocity.x, 0);
    EXPECT_FLOAT_EQ(l.right.z, 1);
    // Zero seconds, as when paused, gives zero velocity.
    sound_listener_move(&l, vec3(600, 0, 0), vec3(0, 0, 1), 0, 0);       // paused
    EXPECT_FLOAT_EQ(l.velocity.x, 0);
}

}  // namespace
