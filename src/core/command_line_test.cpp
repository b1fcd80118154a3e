/*
 * Tests the command-line parser through its public entry points; each case builds a fresh start-up
 * state from defaults and runs command_line_apply on a made-up argument list. The CommandLine
 * helper adds a program name and captures both output streams around the call. It also keeps the
 * strings alive, because text values in the state point into them. The tests cover error messages
 * with status 1, clamping and unit scaling, flags and texts reaching the state, both value forms,
 * the "--" separator, server link prefixes, the options that end the program, and the render-tool
 * record. That record is a global, so its test resets it before and after.
 */
#include "core/command_line.h"

#include "build_info.h"
#include "core/render_tools.h"
#include "core/startup.h"
#include "platform/log.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Applies the arguments after the program name to a fresh state; keeps the argument texts
// alive as long as the state points into them.
struct CommandLine {
    // Owns the argument texts; argv holds pointers into their buffers, so args must not be changed
    // after construction.
    std::vector<std::string> args;
    std::vector<char *> argv;
    StartupState state;
    // What command_line_apply returned: COMMAND_LINE_GO_ON or an exit status.
    int status;
    std::string err, out;

    explicit CommandLine(std::vector<std::string> given) : args(std::move(given)) {
        // command_line_apply starts at argv[1], so a program name fills slot 0.
        args.insert(args.begin(), "rutmoor");
        for (std::string &a : args)
            argv.push_back(a.data());
        // Ends argv with a null as main receives it; the argc passed below excludes it.
        argv.push_back(nullptr);
        startup_defaults(&state);
        // Capture starts before the call and ends after it, so out and err hold exactly what
        // parsing printed.
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        status = command_line_apply(&state, int(args.size()), argv.data());
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
    }
};

// Each case checks the exact error-stream text. "25O" ends in the letter O, so the float has
// leftover text, and "nan" is no integer. 99999999999 exceeds int, and "--debugging" only begins
// with an option name. After "--" both a and b count as files.
TEST(CommandLine, ErrorsPrintTheirMessageAndEndWithStatus1) {
    struct Case {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"--fake-lag=abc"}, "Bad arg for --fake-lag\n"},
        {{"--fake-lag", "abc"}, "Bad arg for --fake-lag\n"},
        {{"--fake-lag=25O"}, "Bad arg for --fake-lag\n"},
        {{"--texture-detail", "nan"}, "Bad arg for --texture-detail\n"},
        {{"--lod-bias=nan"}, "Bad arg for --lod-bias\n"},
        {{"--fake-loss", "99999999999"}, "Bad arg for --fake-loss\n"},
        {{"--chase-center", "1,2"}, "Bad arg for --chase-center\n"},
        {{"--chase-center=1,2,3,4"}, "Bad arg for --chase-center\n"},
        {{"race.qzdemo", "other.qzdemo"}, "Too many files!\n"},
        {{"-x"}, "bad option '-x'\n"},
        {{"-"}, "bad option '-'\n"},
        {{"--nosuch"}, "bad option '--nosuch'\n"},
        {{"--fugly=1"}, "bad option '--fugly=1'\n"},
        {{"--debugging"}, "bad option '--debugging'\n"},
        {{"--practice", "--", "a", "b"}, "Too many files!\n"},
        {{"--track"}, "Missing value for --track\n"},
        {{"--width"}, "Missing value for --width\n"},
    };
    for (const Case &c : cases) {
        CommandLine line(c.args);
        // Prints the first argument with a failure so the failing case can be found.
        EXPECT_EQ(line.status, 1) << c.args[0];
        EXPECT_EQ(line.err, c.message) << c.args[0];
    }
}

// Splits the value options by the strict flag: the first list ends with status 1 on "x", the
// second ignores it.
TEST(CommandLine, EveryCheckedOptionNamesItselfWhenItsValueIsUnreadable) {
    for (const char *name : {"texture-detail", "ground-texture-detail", "roostfrequency", "erode",
                             "detail", "max-detail-distance", "lod-scale", "lod-bias", "lock-fps",
                             "fake-lag", "fake-loss", "chase-center"}) {
        // "x" follows as the next argument, so it is taken as the value, not as a file.
        CommandLine line({std::string("--") + name, "x"});
        EXPECT_EQ(line.status, 1) << name;
        EXPECT_EQ(line.err, std::string("Bad arg for --") + name + "\n");
    }
    // The others take what they can and say nothing.
    for (const char *name : {"width", "height", "depth", "rotate-lineup", "draw-fps",
                             "draw-render-stats"}) {
        CommandLine line({std::string("--") + name, "x"});
        EXPECT_EQ(line.status, COMMAND_LINE_GO_ON) << name;
        EXPECT_EQ(line.err, "") << name;
    }
}

TEST(CommandLine, ValuesAreClampedAndScaled) {
    struct Case {
        std::vector<std::string> args;
        // A pointer to member lets one table check different float fields of RenderDetail.
        float RenderDetail::*field;
        float want;
    } float_cases[] = {
        {{"--lod-scale", "0"}, &RenderDetail::lod_scale, 0.000001f},
        {{"--lod-scale=5e7"}, &RenderDetail::lod_scale, 1000000.0f},
        {{"--lod-bias=-20"}, &RenderDetail::lod_bias, -20.0f},
        {{"--erode=150"}, &RenderDetail::erosion, 100.0f},
        {{"--erode", "-1"}, &RenderDetail::erosion, 0.0f},
        {{"--erode", " 12.5 "}, &RenderDetail::erosion, 12.5f},
        {{"--detail", "0.5"}, &RenderDetail::terrain_detail, 0.5f},
        {{"--max-detail-distance=100"}, &RenderDetail::max_detail_distance, 100.0f},
        {{"--max-detail-distance=100"}, &RenderDetail::detail_fade_end, 105.0f},
    };
    // Covers both value forms and clamping at each end. --lod-scale 0 rises to 0.000001 and
    // --erode 150 falls to 100. " 12.5 " is accepted because blanks around a number are allowed.
    for (const Case &c : float_cases) {
        CommandLine line(c.args);
        ASSERT_EQ(line.status, COMMAND_LINE_GO_ON) << c.args[0];
        EXPECT_FLOAT_EQ(line.state.detail.*c.field, c.want) << c.args[0];
    }

    struct IntCase {
        std::vector<std::string> args;
        int texture, ground, roost;
    } int_cases[] = {
        {{"--texture-detail", "9"}, 4, 4, 0},
        {{"--texture-detail=-3"}, 0, 0, 0},
        {{"--texture-detail", "2", "--ground-texture-detail", "7"}, 2, 4, 0},
        {{"--roostfrequency=5000"}, 0, 0, 1000},
        {{"--roostfrequency", "-5"}, 0, 0, 0},
    };
    // The third case shows order: --texture-detail sets both levels to 2, then
    // --ground-texture-detail 7 is clamped to 4 for the ground level alone.
    for (const IntCase &c : int_cases) {
        CommandLine line(c.args);
        ASSERT_EQ(line.status, COMMAND_LINE_GO_ON) << c.args[0];
        EXPECT_EQ(line.state.detail.texture_level, c.texture) << c.args[0];
        EXPECT_EQ(line.state.detail.ground_texture_level, c.ground) << c.args[0];
        EXPECT_EQ(line.state.detail.roost_frequency, c.roost) << c.args[0];
    }

    // The lag is given in milliseconds and stored as seconds bounded to 0..1.
    for (auto [value, lag] : {std::pair{"2500", 1.0}, {"250", 0.25}, {"-40", 0.0}}) {
        CommandLine line({"--fake-lag", value});
        EXPECT_DOUBLE_EQ(line.state.fake_lag, lag) << value;
    }
    // --fake-loss 150 is clamped to 100. The chase centre has a blank before -2, and 3e1 is read
    // as 30.
    CommandLine loss({"--fake-loss=150", "--lock-fps", "60", "--chase-center=1.5, -2,3e1"});
    EXPECT_EQ(loss.state.fake_loss, 100);
    EXPECT_FLOAT_EQ(loss.state.lock_fps, 60.0f);
    EXPECT_FLOAT_EQ(loss.state.chase_center.x, 1.5f);
    EXPECT_FLOAT_EQ(loss.state.chase_center.y, -2.0f);
    EXPECT_FLOAT_EQ(loss.state.chase_center.z, 30.0f);
}

TEST(CommandLine, SwitchesAndTextsLandInTheState) {
    // Gives every switch once plus values in both forms, ending with a file; the sum below relies
    // on each flag being stored as 1.
    CommandLine line({"--fugly", "--nosound", "--novertexarrays", "--learn", "--super-debug",
                      "--practice", "--warp", "--record-video", "--record-audio", "mix.raw",
                      "--rotate-lineup=3", "--editor", "--hidden-pause", "--hidden-hud",
                      "--width", "1024", "--height=768", "--depth", "32", "--draw-fps", "1",
                      "--draw-time=0", "--draw-render-stats", "1", "--accurate-skip",
                      "--password", "secret", "--glfinish", "--print-orientation", "race.qzdemo"});
    ASSERT_EQ(line.status, COMMAND_LINE_GO_ON) << line.err;
    const StartupState &s = line.state;
    EXPECT_EQ(s.flat_shading + s.no_sound + s.no_vertex_arrays + s.learning + s.practice +
                  s.warp + s.record_video + s.editor + s.accurate_skip + s.glfinish +
                  s.print_orientation,
              11);
    // --super-debug stores 2, not 1.
    EXPECT_EQ(s.debug, 2);
    EXPECT_STREQ(s.record_audio, "mix.raw");
    EXPECT_EQ(s.rotate_lineup, 3);
    // Both display switches are turned off, so their sum is 0.
    EXPECT_EQ(s.show_pause_text + s.show_hud, 0);
    EXPECT_EQ(s.width, 1024);
    EXPECT_EQ(s.height, 768);
    EXPECT_EQ(s.depth, 32);
    EXPECT_EQ(s.draw_fps, 1);
    EXPECT_EQ(s.draw_time, 0);
    // --draw-ping was not given, so it keeps the default HUD_SWITCH_NOT_GIVEN.
    EXPECT_EQ(s.draw_ping, HUD_SWITCH_NOT_GIVEN);
    EXPECT_EQ(s.draw_render_stats, 1);
    EXPECT_STREQ(s.password, "secret");
    EXPECT_STREQ(s.file, "race.qzdemo");

    // Later options override earlier ones: --nolearn undoes --learn.
    CommandLine later({"--learn", "--nolearn", "--debug"});
    EXPECT_EQ(later.state.learning, 0);
    EXPECT_EQ(later.state.debug, 1);
}

TEST(CommandLine, BothValueFormsAreTheSameAndUnreadableWidthIsIgnored) {
    CommandLine spaced({"--track", "dunes"}), joined({"--track=dunes"});
    EXPECT_STREQ(spaced.state.track, "dunes");
    EXPECT_STREQ(joined.state.track, "dunes");

    // A value that looks like an option is still the value.
    CommandLine dashed({"--track", "--debug"});
    EXPECT_STREQ(dashed.state.track, "--debug");
    EXPECT_EQ(dashed.state.debug, 0);

    // Width and height aren't strict: unreadable values are dropped silently and the state keeps
    // its defaults.
    CommandLine width({"--width", "abc", "--height=wide"});
    EXPECT_EQ(width.status, COMMAND_LINE_GO_ON);
    EXPECT_EQ(width.state.width, 0);
    EXPECT_EQ(width.state.height, 0);
    EXPECT_EQ(width.err, "");
}

TEST(CommandLine, DoubleDashMakesEveryLaterArgumentTheFile) {
    // After "--", a name starting with '-' is the file.
    CommandLine dash({"--", "-file"});
    EXPECT_EQ(dash.status, COMMAND_LINE_GO_ON);
    EXPECT_STREQ(dash.state.file, "-file");

    // Options before "--" still apply; "--fugly" after it is the file and sets nothing.
    CommandLine option({"--debug", "--", "--fugly"});
    EXPECT_EQ(option.status, COMMAND_LINE_GO_ON);
    EXPECT_STREQ(option.state.file, "--fugly");
    EXPECT_EQ(option.state.flat_shading, 0);
    EXPECT_EQ(option.state.debug, 1);
}

TEST(CommandLine, BikesOnlySaysItDoesNothing) {
    // The last form has no value at all and goes through the missing-value path, which still only
    // prints the notice. In the first form "3" is consumed as the value and never becomes the
    // file.
    for (std::vector<std::string> args : {std::vector<std::string>{"--bikes", "3"},
                                          {"--bikes=8"}, {"--bikes"}}) {
        CommandLine line(args);
        EXPECT_EQ(line.status, COMMAND_LINE_GO_ON);
        EXPECT_EQ(line.err, "--bikes doesn't do anything anymore\n");
        EXPECT_EQ(line.state.file, nullptr);
    }
}

TEST(CommandLine, ConnectDropsTheLinkPrefix) {
    struct Case {
        const char *given, *server;
    } cases[] = {{"race.example.org", "race.example.org"},
                 {"rutmoor:race.example.org:19800", "race.example.org:19800"},
                 {"rutmoor://race.example.org/", "race.example.org"}};
    // A plain name passes unchanged. With the link prefix, a ":port" suffix is kept, and a leading
    // "//" and a trailing slash are dropped.
    for (const Case &c : cases) {
        CommandLine line({"--connect", c.given});
        EXPECT_STREQ(line.state.connect, c.server);
    }
}

TEST(CommandLine, HelpListsTheOptionsAndEndsWith0) {
    // --width is applied first, then --help ends the scan. The unreadable --fake-lag after it is
    // never reached, so the error stream stays empty.
    CommandLine line({"--width=800", "--help", "--fake-lag=abc"});
    EXPECT_EQ(line.status, 0);
    EXPECT_NE(line.out.find("--max-detail-distance <feet>"), std::string::npos) << line.out;
    EXPECT_NE(line.out.find("--print-orientation"), std::string::npos);
    EXPECT_EQ(line.err, "");

    // Builds argv without a null terminator; the scan is bounded by argc alone.
    auto wants = [](std::vector<std::string> args) {
        std::vector<char *> argv = {const_cast<char *>("rutmoor")};
        for (std::string &a : args)
            argv.push_back(a.data());
        return command_line_wants_help(int(argv.size()), argv.data());
    };
    EXPECT_EQ(wants({"--debug", "--help"}), 1);
    // "--help" is the track's value in one case and the file after "--" in the other, so neither
    // asks for help.
    EXPECT_EQ(wants({"--track", "--help"}), 0);
    EXPECT_EQ(wants({"--", "--help"}), 0);
    EXPECT_EQ(wants({}), 0);
}

TEST(CommandLine, VersionShowsTheBuildsVersionAndEndsWith0) {
    // As with help, --version ends the scan before the bad value is read.
    CommandLine line({"--debug", "--version", "--fake-lag=abc"});
    EXPECT_EQ(line.status, 0);
    EXPECT_EQ(line.out, "rutmoor (Rutmoor) " RUTMOOR_VERSION "\n");
    EXPECT_EQ(line.err, "");

    auto wants = [](std::vector<std::string> args) {
        std::vector<char *> argv = {const_cast<char *>("rutmoor")};
        for (std::string &a : args)
            argv.push_back(a.data());
        return command_line_wants_version(int(argv.size()), argv.data());
    };
    EXPECT_EQ(wants({"--width", "800", "--version"}), 1);
    // "--version" is taken as the password here, so it does not count.
    EXPECT_EQ(wants({"--password", "--version"}), 0);
    EXPECT_EQ(wants({"--", "--version"}), 0);
    EXPECT_EQ(wants({"--help"}), 0);

    char *file = nullptr;
    size_t size = 0;
    // open_memstream collects the output in a malloc'd buffer that is complete after fclose and is
    // then freed.
    FILE *out = open_memstream(&file, &size);
    // Only the part after the last '/' is printed, even with ".." in the path.
    command_line_version(out, "/usr/games/../bin/rutmoor-sim");
    fclose(out);
    EXPECT_STREQ(file, "rutmoor-sim (Rutmoor) " RUTMOOR_VERSION "\n");
    free(file);
}

TEST(CommandLine, NoMmxLogsThatItIgnoresTheFeature) {
    TempDir dir;
    // Points the log at a file in a temporary directory through an environment variable, with log
    // resets around the run.
    ScopedEnv name("KOBU_LOGFILE", dir.at("log.txt").c_str());
    log_reset();
    CommandLine line({"--nommx", "--nommx"});
    log(nullptr);
    log_reset();
    EXPECT_EQ(line.state.mmx, 0);
    std::string text = read_whole_file(dir.at("log.txt"));
    size_t first = text.find("Ignoring MMX\n");
    EXPECT_NE(first, std::string::npos);
    // The message appears once: the second --nommx finds MMX already off and logs nothing.
    EXPECT_EQ(text.find("Ignoring MMX\n", first + 1), std::string::npos);
}

TEST(CommandLine, RenderToolOptionsLandInTheirRecordAndBadViewsEndWith1) {
    // render_tools is a global shared by every test, so it is set back to its starting values
    // before and after.
    render_tools = RenderToolOptions{nullptr, 0, nullptr, nullptr, 6.0f, 0, {}};
    CommandLine line({"--render-shots", "out", "--render-method=all", "--shot-time", "9.5",
                      "--view", "10,2.5,-30,1.57,-0.1", "--render-bench", "--preset", "Normal"});
    EXPECT_EQ(line.status, COMMAND_LINE_GO_ON);
    EXPECT_STREQ(render_tools.shots_dir, "out");
    EXPECT_STREQ(render_tools.method, "all");
    EXPECT_STREQ(render_tools.preset, "Normal");
    EXPECT_EQ(render_tools.bench, 1);
    EXPECT_FLOAT_EQ(render_tools.shot_time, 9.5f);
    ASSERT_EQ(render_tools.view_given, 1);
    const float view[5] = {10, 2.5f, -30, 1.57f, -0.1f};
    for (int i = 0; i < 5; i++)
        EXPECT_FLOAT_EQ(render_tools.view[i], view[i]) << i;
    // Too few or too many numbers, a NaN, trailing text and an empty value each end with status 1
    // and the view's message.
    for (const char *bad : {"1,2,3,4", "1,2,3,4,5,6", "1,2,nan,4,5", "1,2,3,4,5x", ""}) {
        CommandLine wrong({"--view", bad});
        EXPECT_EQ(wrong.status, 1) << bad;
        EXPECT_EQ(wrong.err, "Bad arg for --view\n") << bad;
    }
    render_tools = RenderToolOptions{nullptr, 0, nullptr, nullptr, 6.0f, 0, {}};
}
