// The SDL audio output, on SDL's "disk" and "dummy" drivers (no sound card needed): what the
// device plays is what our read-back mix gives, a missing driver leaves the game silent with
// one log line, and the mix-ahead option is bounded.
#include "platform/audio_out.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/mixer.h"
#include "testsupport/testsupport.h"

namespace {

struct AudioOutTest : testing::Test {
    TempDir dir;
    ScopedEnv log_name{"KOBU_LOGFILE", dir.at("log.txt").c_str()};
    void SetUp() override {
        log_reset();
        log("\x13" "FLUSH");
    }
    void TearDown() override {
        if (audio_out_mixer())
            audio_out_close();
        log_reset();
    }
    std::string log_text() { return read_whole_file(dir.at("log.txt")); }
    static int count(const std::string &text, const std::string &what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            n++;
        return n;
    }
};

std::vector<uint8_t> wave(int length, int seed) {
    std::vector<uint8_t> w;
    for (int i = 0; i < length; i++) w.push_back(uint8_t(128 + ((i * (37 + seed)) % 200) - 100));
    w[0] = 250;   // a loud first sample marks where playing began
    return w;
}

// Three looping voices with their own rate, volume and pan, started together.
void start_voices(Mixer *m) {
    Voice *v[3];
    for (int k = 0; k < 3; k++) {
        std::vector<uint8_t> w = wave(500 + 100 * k, k);
        v[k] = voice_create(m, int(w.size()), w.data(), 0);
        voice_set_loop(v[k], 1);
        voice_set_rate(v[k], 15000 + 6000 * k);
        voice_set_volume(v[k], 12000 + 9000 * k);
        voice_set_pan(v[k], -25000 + 25000 * k);
    }
    for (Voice *x : v) voice_play(x);
}

TEST_F(AudioOutTest, DiskDriverPlaysWhatTheReadBackMixGives) {
    std::string raw = dir.at("out.raw");
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv file("SDL_DISKAUDIOFILE", raw.c_str());
    ScopedEnv options("KOBU_OPTIONS", "[sound-rate:22050][sound-channels:16]");
    Mixer *out = audio_out_open();
    ASSERT_NE(out, nullptr) << log_text();
    const int channels = mixer_channels(out), fragment = 22050 / 64;
    ASSERT_EQ(mixer_fragment_samples(out), fragment);
    // All three start in the same fragment: the device's callback waits meanwhile (the
    // first device SDL opens by id is 2; 1 is the old single-device interface).
    SDL_LockAudioDevice(2);
    start_voices(out);
    SDL_UnlockAudioDevice(2);
    int target = audio_out_fragments() + 60;
    for (int i = 0; i < 500 && audio_out_fragments() < target; i++) SDL_Delay(10);
    audio_out_close();
    std::string played = read_whole_file(raw);
    // Playing began at the first fragment holding anything but silence.
    size_t first = played.find_first_not_of(char(128));
    ASSERT_NE(first, std::string::npos);
    size_t size = size_t(fragment * channels);
    size_t start = first / size * size;
    ASSERT_GE(played.size(), start + 40 * size);

    Mixer *back = mixer_create(22050, channels, 16, fragment);
    start_voices(back);
    std::vector<uint8_t> want(40 * size);
    mixer_mix(back, want.data(), 40 * fragment);
    for (size_t i = 0; i < want.size(); i++)
        ASSERT_EQ(uint8_t(played[start + i]), want[i]) << "byte " << i;
    std::vector<int16_t> wide(40 * size);
    Mixer *back16 = mixer_create(22050, channels, 16, fragment);
    start_voices(back16);
    mixer_mix16(back16, wide.data(), 40 * fragment);
    for (size_t i = 0; i < want.size(); i++)
        ASSERT_EQ(wide[i], (int(want[i]) - 128) * 256) << "sample " << i;
    mixer_destroy(back);
    mixer_destroy(back16);
    std::string text = log_text();
    for (const char *line : {"Opening waveOut audio...\n", "Waveout rate: 22050\n",
                             "Waveout channels: 16\n", "Audio opened!\n", "Audio thread begin\n",
                             "Closing audio\n", "Audio thread end\n"})
        EXPECT_EQ(count(text, line), 1) << line << text;
}

TEST_F(AudioOutTest, MissingDriverLeavesTheGameSilentWithOneLine) {
    ScopedEnv driver("SDL_AUDIODRIVER", "no_such_driver");
    EXPECT_EQ(audio_out_open(), nullptr);
    EXPECT_EQ(audio_out_mixer(), nullptr);
    audio_out_update();   // nothing to watch
    audio_out_close();
    std::string text = log_text();
    EXPECT_EQ(count(text, "No audio device: "), 1) << text;
    EXPECT_EQ(count(text, "Audio opened!"), 0);
    EXPECT_EQ(count(text, "Can't close audio, not open\n"), 1);
    // Switched off, nothing is tried.
    ScopedEnv options("KOBU_OPTIONS", "[waveout:off]");
    EXPECT_EQ(audio_out_open(), nullptr);
    EXPECT_EQ(count(log_text(), "Opening waveOut audio"), 1);
}

TEST_F(AudioOutTest, MixaheadIsOneToThirtyTwoFragments) {
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    struct Case { const char *options; int fragments; const char *line; };
    const Case cases[] = {
        {"[sound-mixahead:0]", 1, "Waveout mixahead: 15\n"},
        {"[sound-mixahead:1000]", 32, "Waveout mixahead: 500\n"},
        {"", 8, "Waveout mixahead: 125\n"},
    };
    for (const Case &c : cases) {
        ScopedEnv options("KOBU_OPTIONS", c.options);
        ASSERT_NE(audio_out_open(), nullptr) << log_text();
        EXPECT_EQ(audio_out_mixahead(), c.fragments) << c.options;
        EXPECT_EQ(audio_out_open(), audio_out_mixer());   // already open
        audio_out_close();
        EXPECT_EQ(count(log_text(), c.line), 1) << c.options;
    }
    EXPECT_EQ(count(log_text(), "Audio already open\n"), 3);
}

TEST_F(AudioOutTest, AStalledDeviceIsOpenedAgainWithItsVoices) {
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    Mixer *out = audio_out_open();
    ASSERT_NE(out, nullptr);
    std::vector<uint8_t> w = wave(300, 1);
    Voice *v = voice_create(out, int(w.size()), w.data(), 0);
    voice_set_loop(v, 1);
    voice_play(v);
    for (int i = 0; i < 300 && audio_out_fragments() < 4; i++) SDL_Delay(10);
    SDL_PauseAudioDevice(2, 1);   // the device by id, as above
    SDL_Delay(1200);
    audio_out_update();
    EXPECT_EQ(count(log_text(), "Audio thread: Timeout on fragment "), 1) << log_text();
    int before = audio_out_fragments();
    for (int i = 0; i < 300 && audio_out_fragments() < before + 4; i++) SDL_Delay(10);
    EXPECT_GE(audio_out_fragments(), before + 4);   // playing again
    EXPECT_TRUE(voice_playing(v));                  // the voice survived the reopening
    audio_out_update();
    EXPECT_EQ(count(log_text(), "Audio thread: Timeout on fragment "), 1);
}

}  // namespace
