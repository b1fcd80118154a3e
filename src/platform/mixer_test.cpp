// The mixer: level tables, channel levels, the voice limit by loudness, rate conversion,
// the sign-change rule, looping and stopping, shared data and writes while playing.
#include "platform/mixer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct MixerFixture {
    Mixer *m;
    MixerFixture(int rate, int channels, int limit) : m(mixer_create(rate, channels, limit, 64)) {}
    ~MixerFixture() { mixer_destroy(m); }
    std::vector<int> mix(int frames) {
        std::vector<uint8_t> out(size_t(frames * mixer_channels(m)));
        mixer_mix(m, out.data(), frames);
        std::vector<int> s;
        for (uint8_t u : out) s.push_back(int(u) - 128);
        return s;
    }
};

Voice *voice_of(Mixer *m, std::vector<uint8_t> data, int loop = 1) {
    Voice *v = voice_create(m, int(data.size()), data.data(), 0);
    voice_set_loop(v, loop);
    voice_play(v);
    return v;
}

TEST(Mixer, LevelTablesScaleTheSampleLessOne) {
    struct Case { int level, u, want; };
    const Case cases[] = {
        {31, 128, 0},   {31, 129, 0},    {31, 130, 0},   {31, 255, 126 * 31 / 32},
        {16, 192, 31},  {31, 127, 0},    {31, 126, 0},   {31, 1, -(126 * 31 / 32)},
        {31, 0, -123},  {1, 0, -3},      {1, 255, 3},   {16, 64, -31},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mixer_level_value(c.level, c.u), c.want) << c.level << " " << c.u;
}

TEST(Mixer, ChannelLevelsFollowVolumeAndPan) {
    MixerFixture stereo(22050, 2, 16), mono(22050, 1, 16);
    struct Case { int volume, pan, left, right; };
    const Case cases[] = {
        {32767, 0, 15, 15}, {32767, -16384, 23, 7}, {32767, -32767, 31, 0},
        {32767, 32767, 0, 31}, {0, 0, 0, 0}, {16384, 0, 7, 8},
    };
    uint8_t silence[8] = {128, 128, 128, 128, 128, 128, 128, 128};
    for (const Case &c : cases) {
        Voice *v = voice_create(stereo.m, 8, silence, 0);
        voice_set_volume(v, c.volume);
        voice_set_pan(v, c.pan);
        int l, r;
        voice_levels(v, &l, &r);
        EXPECT_EQ(l, c.left) << c.volume << " " << c.pan;
        EXPECT_EQ(r, c.right) << c.volume << " " << c.pan;
        voice_free(v);
    }
    Voice *v = voice_create(mono.m, 8, silence, 0);
    voice_set_pan(v, 32767);   // held hard left on a mono output
    int l, r;
    voice_levels(v, &l, &r);
    EXPECT_EQ(l, 31);
}

TEST(Mixer, LoudestEntriesUpToTheLimitAreHeardTheRestKeepTime) {
    // Stereo, voice limit 2, three voices at equal levels: the first voice takes both
    // channels, the others are silent but move on.
    MixerFixture f(22050, 2, 2);
    Voice *a = voice_of(f.m, std::vector<uint8_t>(100, 200));
    Voice *b = voice_of(f.m, std::vector<uint8_t>(100, 200));
    Voice *c = voice_of(f.m, std::vector<uint8_t>(100, 200));
    for (Voice *v : {a, b, c}) voice_set_pan(v, -1);
    std::vector<int> s = f.mix(10);
    int one = mixer_level_value(15, 200);
    EXPECT_EQ(s[0], one);
    EXPECT_EQ(s[1], one);
    EXPECT_EQ(voice_position(c), 10);
    // A louder voice takes the channels from quieter ones; a silent voice takes none.
    voice_set_volume(a, 0);
    voice_stop(a);
    voice_play(a);
    s = f.mix(10);
    EXPECT_EQ(s[0], one);   // b now
    voice_set_volume(b, 0);
    voice_stop(b);
    voice_play(b);
    s = f.mix(10);
    EXPECT_EQ(s[0], one);   // c now, though a and b come first in the lists
    EXPECT_EQ(voice_position(a), 30);
}

TEST(Mixer, PriorityZeroIsNeverHeard) {
    MixerFixture f(22050, 1, 16);
    Voice *v = voice_of(f.m, std::vector<uint8_t>(10, 255));
    voice_set_volume(v, 1000);   // level (65535 * 1000) >> 26 = 0
    voice_stop(v);
    voice_play(v);
    for (int x : f.mix(20)) EXPECT_EQ(x, 0);
}

TEST(Mixer, RateConversionTakesTheNearestSampleBelow) {
    MixerFixture f(22050, 1, 16);
    std::vector<uint8_t> data = {128, 140, 160, 180, 200};
    Voice *v = voice_create(f.m, 5, data.data(), 11025);   // stored as 10 samples
    voice_play(v);
    std::vector<int> s = f.mix(12);
    for (int k = 0; k < 10; k++) EXPECT_EQ(s[size_t(k)], mixer_level_value(31, data[size_t(k / 2)])) << k;
    EXPECT_FALSE(voice_playing(v));   // not looping: it ended
    EXPECT_EQ(s[10], 0);
    // A voice played at half the rate repeats each sample.
    Voice *w = voice_of(f.m, data);
    voice_stop(v);
    voice_set_rate(w, 11025);
    s = f.mix(6);
    EXPECT_EQ(s[2], mixer_level_value(31, 140));
    EXPECT_EQ(s[3], mixer_level_value(31, 140));
    EXPECT_EQ(s[4], mixer_level_value(31, 160));
}

TEST(Mixer, BadVoicesAreRefused) {
    MixerFixture f(22050, 1, 16);
    uint8_t one = 128;
    EXPECT_EQ(voice_create(f.m, 0, &one, 0), nullptr);
    EXPECT_EQ(voice_create(f.m, 1, &one, -5), nullptr);
    EXPECT_EQ(voice_create(f.m, 1, &one, 100000), nullptr);   // converts to 0 samples
    EXPECT_EQ(mixer_create(0, 1, 16, 64), nullptr);
    EXPECT_EQ(mixer_create(22050, 3, 16, 64), nullptr);
}

TEST(Mixer, NewLevelWaitsForTheNextSignChange) {
    MixerFixture f(22050, 1, 16);
    std::vector<uint8_t> data(40, 200);
    for (int i = 20; i < 40; i++) data[size_t(i)] = 60;
    Voice *v = voice_of(f.m, data);
    f.mix(5);
    voice_set_volume(v, 16384);   // level 15
    std::vector<int> s = f.mix(30);
    EXPECT_EQ(s[0], mixer_level_value(31, 200));    // old level until the sign changes
    EXPECT_EQ(s[14], mixer_level_value(31, 200));
    EXPECT_EQ(s[15], mixer_level_value(15, 60));    // position 20: the first negative sample
}

TEST(Mixer, LoopingWrapsAndWritesWrapAroundTheEnd) {
    MixerFixture f(22050, 1, 16);
    Voice *v = voice_of(f.m, {128, 129, 200, 250});
    std::vector<int> s = f.mix(9);
    EXPECT_EQ(s[2], s[6]);
    EXPECT_EQ(voice_position(v), 1);
    EXPECT_TRUE(voice_playing(v));
    uint8_t patch[3] = {50, 60, 70};
    voice_write(v, 3, patch, 3);   // samples 3, 0, 1
    s = f.mix(4);
    EXPECT_EQ(s[0], mixer_level_value(31, 70));
    EXPECT_EQ(s[3], mixer_level_value(31, 60));
    // A duplicate shares the data and outlives the original.
    Voice *d = voice_duplicate(v);
    voice_free(v);
    voice_play(d);
    s = f.mix(1);
    EXPECT_EQ(s[0], mixer_level_value(31, 60));
}

TEST(Mixer, ReadBackIsTheEightBitMixTimes256) {
    MixerFixture a(22050, 2, 16), b(22050, 2, 16);
    std::vector<uint8_t> data;
    for (int i = 0; i < 300; i++) data.push_back(uint8_t((i * 37) & 255));
    for (Mixer *m : {a.m, b.m}) {
        for (int k = 0; k < 3; k++) {
            Voice *v = voice_of(m, data);
            voice_set_rate(v, 13000 + 7000 * k);
            voice_set_pan(v, -20000 + 20000 * k);
        }
    }
    std::vector<uint8_t> u(2000);
    std::vector<int16_t> w(2000);
    mixer_mix(a.m, u.data(), 1000);
    mixer_mix16(b.m, w.data(), 1000);
    int clipped = 0;
    for (size_t i = 0; i < u.size(); i++) {
        ASSERT_EQ((int(u[i]) - 128) * 256, w[i]) << i;
        clipped += u[i] == 0 || u[i] == 255;
    }
    EXPECT_GT(clipped, 0);   // the sum of three loud voices clips, the same way in both
}

}  // namespace
