/*
 * Tests how render detail is derived from the detail settings, and the headless start-up through
 * to shutdown. The fixture gives each test a scratch data home holding two tracks of its own. Its
 * run() passes a command line to startup_before_window and captures stdout and stderr. When
 * start-up says to go on, run() also calls game_shutdown, which writes the configuration and the
 * rest of the log. Tests then check the startup state, the track and demo lists, and the files
 * left in the home.
 */
#include "core/startup.h"

#include "core/command_line.h"

#include "files/data.h"
#include "platform/log.h"
#include "settings/settings.h"
#include "testsupport/testsupport.h"
#include "track/track.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// A baseline that every detail test starts from and then changes in a few fields, so the expected
// values below follow from these numbers.
static DetailConfig config_defaults() {
    DetailConfig c;
    c.ground_detail = 70;
    c.ground_texture_detail = 9;
    c.ground_texture_dim = 1;
    c.model_detail = 50;
    c.model_texture_detail = 10;
    c.roost_density = 1000;
    c.texture_compress = 0;
    c.reflections = 1;
    return c;
}

// In the table's scales, details below 50 follow (2 - detail/50)^3, so 20 gives 1.6^3 = 4.096 and
// 10 gives 1.8^3 = 5.832, while 75 expects half of the scale at 50 and 100 expects 0.
TEST(DetailDerive, ModelDetailSetsScaleAndBias) {
    struct Case {
        double model_detail;
        float scale, bias;
    } cases[] = {{50, 1.0f, 0.0f}, {0, 8.0f, 50.0f},   {100, 0.0f, 0.0f},
                 {75, 0.5f, 0.0f}, {20, 4.096f, 25.0f}, {10, 5.832f, 50.0f}};
    for (const Case &c : cases) {
        DetailConfig config = config_defaults();
        config.model_detail = c.model_detail;
        RenderDetail d = detail_derive(&config);
        EXPECT_NEAR(d.lod_scale, c.scale, 1e-5f) << c.model_detail;
        EXPECT_NEAR(d.lod_bias, c.bias, 1e-5f) << c.model_detail;
    }
}

TEST(DetailDerive, LevelsSizesAndTheValuesNoSettingSets) {
    DetailConfig config = config_defaults();
    RenderDetail d = detail_derive(&config);
    // Ground detail 70 appears as a divisor, giving 0.125/70.
    EXPECT_FLOAT_EQ(d.terrain_detail, 0.125f / 70);
    EXPECT_EQ(d.ground_texture_level, 1);
    EXPECT_EQ(d.ground_texture_size, 64);
    EXPECT_EQ(d.texture_level, 0);
    EXPECT_EQ(d.roost_frequency, 1000);
    EXPECT_EQ(d.texture_compression, 0);
    EXPECT_EQ(d.reflections, 1);
    EXPECT_EQ(d.erosion, 0.0f);
    EXPECT_EQ(d.max_detail_distance, 70.0f);
    EXPECT_EQ(d.detail_fade_end, 75.0f);

    // In these cases the size doubles per dim step from 32: dim 0 gives 32, 1 gives 64 and 5 gives
    // 1024.
    config.ground_texture_detail = 0.5;
    config.ground_texture_dim = 5;
    // Model texture detail 10 expects level 0 and 0 expects level 10.
    config.model_texture_detail = 0;
    // The roost density 455.9 expects a frequency of 455, dropping the fraction.
    config.roost_density = 455.9;
    d = detail_derive(&config);
    EXPECT_EQ(d.ground_texture_level, 9);
    EXPECT_EQ(d.ground_texture_size, 1024);
    EXPECT_EQ(d.texture_level, 10);
    EXPECT_EQ(d.roost_frequency, 455);
    config.ground_texture_dim = 0;
    EXPECT_EQ(detail_derive(&config).ground_texture_size, 32);
}

// The whole start-up as far as it goes headless, then the shutdown, against the archive the
// build generated beside the test program and a scratch home directory.
struct StartupTest : testing::Test {
    TempDir home;
    ScopedEnv xdg{"XDG_DATA_HOME", home.path.c_str()};
    ScopedEnv qz{"QZ_HOME", nullptr};
    ScopedEnv logfile{"KOBU_LOGFILE", nullptr};
    std::string err, out;
    std::vector<std::string> args;   // the start-up state points into the last run's arguments

    // Only bravo gets a desc file, so its choice text comes from that file, while alpha's falls
    // back to its track name.
    void SetUp() override {
        // Two tracks of our own, whatever the archive ships.
        home.write("Rutmoor/mytracks/bravo/terrain.hf", "");
        home.write("Rutmoor/mytracks/bravo/desc", "Bravo Hills\r\nrolling\n");
        home.write("Rutmoor/mytracks/alpha/terrain.hf.gz", "");
        // Both resets run before and after each test so log and data lookup state from another
        // test can't carry over.
        log_reset();
        data_reset();
    }
    void TearDown() override {
        log_reset();
        data_reset();
    }
    // Each run replaces args, so the argv pointers stay valid while the startup state still refers
    // to them.
    int run(std::vector<std::string> given) {
        args = given;
        args.insert(args.begin(), "rutmoor");
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        // On success the status is COMMAND_LINE_GO_ON, which run() turns into 0 after shutting
        // down; errors, --help and --version return their own status without the shutdown.
        int status = startup_before_window(int(args.size()), argv.data());
        if (status == COMMAND_LINE_GO_ON) {
            game_shutdown(nullptr, 1);
            status = 0;
        }
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
        return status;
    }
    std::string home_file(const char *name) { return read_whole_file(home.at("Rutmoor/") + name); }
    // Returns -1 when the name isn't in the track list.
    static int track_index(const char *name) {
        const TrackList *list = track_list();
        for (int i = 0; i < list->count; i++)
            if (strcmp(list->names[i], name) == 0)
                return i;
        return -1;
    }
};

TEST_F(StartupTest, RunsUpToTheWindowAndShutdownSavesTheConfiguration) {
    ASSERT_EQ(run({}), 0) << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(startup.fixed_files_ok, 1);
    EXPECT_GT(track_list()->count, 0);
    EXPECT_EQ(startup.track_choice.count, track_list()->count);
    EXPECT_NE(home_file("lastlog.txt").find("KOBU 0.31\n"), std::string::npos);
    EXPECT_NE(home_file("config").find("xres="), std::string::npos);
    EXPECT_EQ(startup.width, settings.xres);
    std::string log = home_file("lastlog.txt");
    // Bike deallocation must start before it is reported finished in the log.
    size_t bikes = log.find("Deallocating bikes\n");
    EXPECT_NE(bikes, std::string::npos);
    EXPECT_LT(bikes, log.find("Finished deallocating bikes\n"));
}

TEST_F(StartupTest, CommandLineTrackIsChosenUnlessConnecting) {
    ASSERT_EQ(run({"--track", "mytracks/bravo"}), 0) << err;
    int bravo = track_index("mytracks/bravo");
    ASSERT_GE(bravo, 0);
    EXPECT_EQ(startup.track_choice.index, bravo);
    EXPECT_STREQ(choice_text(&startup.track_choice), "Bravo Hills");
    EXPECT_STREQ(startup.track, "mytracks/bravo");

    // The configured track is the choice when the command line names none; a server
    // chooses its own track, so "--connect" drops "--track".
    home.write("Rutmoor/config", "track=mytracks/alpha\n");
    // The config names alpha and the command line names bravo; "--connect" must drop the track,
    // leaving the configured alpha as the choice.
    ASSERT_EQ(run({"--connect=rutmoor:race.example.org", "--track=mytracks/bravo"}), 0) << err;
    EXPECT_EQ(startup.track, nullptr);
    EXPECT_STREQ(startup.connect, "race.example.org");
    EXPECT_EQ(startup.track_choice.index, track_index("mytracks/alpha"));
    EXPECT_STREQ(choice_text(&startup.track_choice), "mytracks/alpha");

    // "mytracks" names a directory, not a track, so the expected choice is index 0.
    ASSERT_EQ(run({"--track", "mytracks"}), 0) << err;
    EXPECT_EQ(startup.track_choice.index, 0);
}

TEST_F(StartupTest, DemoListHoldsTheDemosOfTheDataDirectories) {
    home.write("Rutmoor/demos/race1.qzdemo", "x");
    home.write("Rutmoor/demos/old/ghost.qzdemo", "x");
    home.write("Rutmoor/demos/notes.txt", "x");
    home.write("Rutmoor/race2.qzdemo", "x");
    ASSERT_EQ(run({"--debug"}), 0) << err;
    const DemoList *demos = demo_list();
    ASSERT_EQ(demos->count, 2);
    EXPECT_STREQ(demos->names[0], "demos/old/ghost.qzdemo");
    EXPECT_STREQ(demos->displays[0], "ghost");
    EXPECT_STREQ(demos->displays[1], "race1");
    EXPECT_EQ(demos->page, 0);
    EXPECT_NE(home_file("lastlog.txt").find("demos/race1.qzdemo -> race1\n"), std::string::npos);
}

// Both errors end start-up before shutdown, so no configuration is written.
TEST_F(StartupTest, CommandLineErrorsEndStartUpWithStatus1) {
    EXPECT_EQ(run({"--fake-lag=abc"}), 1);
    EXPECT_EQ(err, "Bad arg for --fake-lag\n");
    EXPECT_EQ(run({"a.qzdemo", "b.qzdemo"}), 1);
    EXPECT_EQ(err, "Too many files!\n");
    // The configuration is written only by a normal shutdown.
    EXPECT_EQ(home_file("config"), "");
}

TEST_F(StartupTest, MissingGameDataIsReportedAsAFailure) {
    TempDir empty;
    ScopedEnv other("QZ_HOME", empty.path.c_str());
    // The data lookup is reset so it searches again under the new QZ_HOME.
    data_reset();
    EXPECT_EQ(run({}), 1);
    // rfind at position 0 checks that stderr begins with this message.
    EXPECT_EQ(err.rfind("Problem starting Rutmoor: Can't find game data\nLooked in:\n", 0), 0u) << err;
    EXPECT_NE(err.find("  " + empty.path + "/zzzz.saf: not there\n"), std::string::npos) << err;

    // Help and the version need no game data.
    EXPECT_EQ(run({"--help"}), 0);
    EXPECT_NE(out.find("Usage: rutmoor"), std::string::npos);
    EXPECT_EQ(run({"--version"}), 0);
    EXPECT_NE(out.find("(Rutmoor) "), std::string::npos);
}
