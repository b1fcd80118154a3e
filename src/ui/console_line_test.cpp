// The chat line's commands: matching, replies, settings they change, setup files and the
// chat rule.
#include "ui/menu_fixture.h"

#include <sys/stat.h>

#include "common/mt19937.h"
#include "settings/setup.h"
#include "ui/keycam.h"

using ConsoleLineTest = MenuTest;

// Runs console lines through the MenuTest fixture and reads the replies with newest_message.
// Several tests depend on the order of their cases: toggles are sent twice to return to where they
// started, fov cases build on the value before them, and chat cases move menu.clock across the 2 s
// rule. Setup tests use the fixture's scratch home, where an "@name" file lands under Rutmoor. The
// keyframe and generator tests call keycam and mt functions directly and use the console only to
// act on them or report them.
TEST_F(ConsoleLineTest, TogglesReplyWithTheirLabel) {
    struct Case { const char *line; const char *on; const char *off; } cases[] = {
        {"/togglespy", "Spy mode ON", "Spy mode OFF"},
        {"\\togglefps", "FPS display ON", "FPS display OFF"},
        {"/toggletime", "Time display ON", "Time display OFF"},
        {"/togglekeycam", "Keycam mode ON", "Keycam mode OFF"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(console_line(c.line), 1);
        EXPECT_EQ(newest_message(), c.on);
        EXPECT_EQ(console_line(c.line), 1);
        EXPECT_EQ(newest_message(), c.off);
    }
    // Ping is switched on first, so one toggle must read OFF.
    settings.draw_ping = 1;
    console_line("/toggleping");
    EXPECT_EQ(newest_message(), "Ping display OFF");
}

TEST_F(ConsoleLineTest, MatchingRules) {
    // "renderstats" without a slash is chat and counts as handled; "/renderstats " fails EXACT,
    // and "/messagelines7" fails WORD.
    struct Case { const char *line; int handled; } cases[] = {
        {"/renderstats", 1}, {"/renderstats now", 0}, {"/renderstats ", 0}, {"renderstats", 1},
        {"/bbopt 12", 1},    {"/bbopt12", 1},         {"/messagelines 7", 1}, {"/  messagelines 7", 1},
        {"/messagelines7", 0}, {"/sendfile", 1},      {"/nothing", 0},        {"/", 0},
    };
    for (const Case &c : cases) {
        // Ten seconds per case keeps the chat case clear of the 2 s rule.
        menu.clock += 10.0;
        EXPECT_EQ(console_line(c.line), c.handled) << c.line;
    }
    // Both bbopt forms set 12, the second overwriting the first.
    EXPECT_EQ(settings.billboard_optimize_lookahead, 12);
    EXPECT_EQ(newest_message() != "", true);
    EXPECT_EQ(settings.message_lines, 7);
    EXPECT_EQ(render_stats.on, 1);
}

TEST_F(ConsoleLineTest, FovIsClampedAndNeverNotANumber) {
    // Later cases rely on the 95.5 set before them, since refused input leaves the value
    // unchanged.
    struct Case { const char *line; double fov; const char *reply; } cases[] = {
        {"/fov 500", 170, "fov set"}, {"/fov 5", 10, "fov set"}, {"/fov 95.5", 95.5, "fov set"},
        {"/fov nan", 95.5, "Usage: fov <degrees>"}, {"/fov inf", 95.5, "Usage: fov <degrees>"},
        {"/fov", 95.5, "Usage: fov <degrees>"},
    };
    for (const Case &c : cases) {
        console_line(c.line);
        EXPECT_EQ(settings.fov.value, c.fov) << c.line;
        EXPECT_EQ(newest_message(), c.reply) << c.line;
    }
}

TEST_F(ConsoleLineTest, ChatWithinTwoSecondsIsRefused) {
    menu.clock = 50.0;
    EXPECT_EQ(console_line("hello"), 1);
    EXPECT_EQ(newest_message(), "Not connected to server");
    // 1.5 s after the accepted chat.
    menu.clock = 51.5;
    EXPECT_EQ(console_line("again"), 0);
    EXPECT_EQ(newest_message(), "No one likes a spammer");
    // Exactly 2 s after the accepted chat; the refusal at 51.5 did not restart the wait.
    menu.clock = 52.0;
    EXPECT_EQ(console_line("later"), 1);
}

TEST_F(ConsoleLineTest, SetupFilesLiveInTheHomeAndRefuseOtherPlaces) {
    settings.setup.leveling.value = 33;
    EXPECT_EQ(console_line("/writesetup mine"), 1);
    EXPECT_EQ(newest_message(), "Setup written");
    std::string text = read_whole_file(home.at("Rutmoor/mine"));
    // setup_write prints the value with six decimals.
    EXPECT_NE(text.find("leveling=33.000000"), std::string::npos);
    settings.setup.leveling.value = 1;
    console_line("/readsetup mine   ");
    EXPECT_EQ(newest_message(), "Setup updated");
    EXPECT_EQ(settings.setup.leveling.value, 33.0) << "trailing blanks are not part of the name";

    // Separators, "..", an empty name and a missing file must each end in one of the two errors.
    for (const char *line : {"/writesetup ../escape", "/writesetup a/b", "/writesetup ", "/readsetup /etc/passwd",
                             "/readsetup ..", "/readsetup nosuchfile"}) {
        console_line(line);
        std::string reply = newest_message();
        EXPECT_TRUE(reply == "Error writing setup" || reply == "Error reading setup") << line << ": " << reply;
    }
}

TEST_F(ConsoleLineTest, FailedSetupWriteSaysSoAndKeepsTheOldFile) {
    home.write("Rutmoor/kept", "leveling=5\n");
    mkdir(home.at("Rutmoor/kept.new").c_str(), 0755);   // the new file cannot be made
    console_line("/writesetup kept");
    EXPECT_EQ(newest_message(), "Error writing setup");
    // The old bytes survive because the rename never happens.
    EXPECT_EQ(read_whole_file(home.at("Rutmoor/kept")), "leveling=5\n");
}

TEST_F(ConsoleLineTest, NameDemoNeedsARecording) {
    console_line("/namedemo fast");
    EXPECT_EQ(newest_message(), "Not currently recording a demo");
}

TEST_F(ConsoleLineTest, KeyframesInterpolateAndDeleteTheNearest) {
    keycam_clear();
    keycam_add(vec3(0, 0, 0), 0, 0, 60, 0);
    keycam_add(vec3(10, 20, 30), 0, 0, 100, 256);
    Vec3 pos;
    float rot[4], fov;
    // Step 128 is halfway between steps 0 and 256, so the position and fov are the averages: x 5,
    // z 15, fov 80.
    ASSERT_TRUE(keycam_at(128, &pos, rot, &fov));
    EXPECT_FLOAT_EQ(pos.x, 5);
    EXPECT_FLOAT_EQ(pos.z, 15);
    EXPECT_FLOAT_EQ(fov, 80);
    EXPECT_FLOAT_EQ(rot[3], 1);
    keycam_at(-5, &pos, rot, &fov);
    EXPECT_FLOAT_EQ(fov, 60) << "before the first the first is used";
    keycam_at(9999, &pos, rot, &fov);
    EXPECT_FLOAT_EQ(fov, 100);
    keycam_add(vec3(0, 0, 0), 0, 0, 70, 100);
    keycam_delete(160);   // 100 is 60 away, 256 is 96 away
    ASSERT_EQ(keycam.count, 2);
    EXPECT_EQ(keycam.keys[1].step, 256);
    console_line("/rmkey");
    console_line("/deletekey");
    EXPECT_EQ(keycam.count, 0) << "with fewer than two keyframes, all go";
    EXPECT_EQ(newest_message(), "Keyframe deleted");
}

// randdump names the shared generator's state: the same state reads the same, a draw moves it.
TEST_F(ConsoleLineTest, RanddumpFollowsTheSharedGenerator) {
    auto dump = []() {
        EXPECT_EQ(console_line("/randdump"), 1);
        // console_ring_line(0) is the newest line, so the scan walks back past the per-bike lines
        // printed after the generator line.
        for (int i = 0; i <= 160; i++) {   // the generator line, then one per bike
            const char *line = console_ring_line(i);
            if (line && strncmp(line, "Random generator at step", 24) == 0)
                return std::string(line);
        }
        return std::string();
    };
    mt_seed(1);
    std::string seeded = dump();
    // Seeding leaves the index at 624; one draw brings it to 1.
    EXPECT_NE(seeded.find(": index 624, state digest "), std::string::npos) << seeded;
    mt_next();
    std::string drawn = dump();
    EXPECT_NE(drawn.find(": index 1, "), std::string::npos) << drawn;
    mt_seed(2);
    // Only the digest part is compared.
    EXPECT_NE(dump().substr(seeded.find("digest")), seeded.substr(seeded.find("digest")));
    mt_seed(1);
    // Reseeding with 1 reproduces the whole line, step count included.
    EXPECT_EQ(dump(), seeded);
}
