// The rutmoor-sim executable end to end: a small track in a scratch data home, a script, the
// CSV on standard output and the exit codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "testsupport/testsupport.h"

namespace {

struct ToolRun {
    int status;
    std::string out;
};

ToolRun run_tool(const std::string &args) {
    ToolRun r{-1, ""};
    r.status = run_command(sibling_program("rutmoor-sim") + " " + args + " 2>&1", &r.out);
    return r;
}

// A flat 128 ft track at height 2 in a scratch home.
struct TrackHome {
    TempDir tmp;
    ScopedEnv xdg{"XDG_DATA_HOME", tmp.path.c_str()};
    ScopedEnv qz{"QZ_HOME", tmp.at("install").c_str()};
    TrackHome() {
        write_minimal_track(tmp, "Rutmoor/flat");
        tmp.write("install/.keep", "");
    }
};

}  // namespace

TEST(SimTool, RidesAScriptOnATrackAndPrintsTheTrace) {
    TrackHome home;
    home.tmp.write("go.txt", "0 throttle=1 clutch=1\n1.5 throttle=0 rear_brake=1\n2 end\n");
    ToolRun r = run_tool("--ride " + home.tmp.at("go.txt") + " --track flat --at 64,100,0 --bike yz125 --trace-every 64");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
              "t,x,y,z,speed_mph,rpm,gear,lean_deg,crashed,front_contact,rear_contact");
    int lines = 0;
    for (char c : r.out) lines += c == '\n';
    EXPECT_EQ(lines, 1 + 4 + 1);   // header, every 64 steps over 2 s, and the end
    EXPECT_NE(r.out.find("\n2.0000,64."), std::string::npos) << r.out;
    // Moving forward (-z) by the end, on both wheels.
    size_t last = r.out.rfind("2.0000,");
    double x, y, z;
    ASSERT_EQ(sscanf(r.out.c_str() + last, "2.0000,%lf,%lf,%lf", &x, &y, &z), 3);
    EXPECT_LT(z, 95);
    EXPECT_NEAR(y, 2 + 1.98 - 0.2, 0.5);   // frame centre above ground at 2 ft
}

TEST(SimTool, BadScriptsAndOptionsExitWithTwo) {
    TrackHome home;
    home.tmp.write("bad.txt", "0 throttle=1\n1 steer=3\n2 end\n");
    ToolRun r = run_tool("--ride " + home.tmp.at("bad.txt") + " --track flat --at 64,64,0");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("line 2: value out of range 'steer=3'"), std::string::npos) << r.out;
    EXPECT_EQ(run_tool("--ride " + home.tmp.at("missing.txt")).status, 2);
    EXPECT_EQ(run_tool("--track flat").status, 2);
    EXPECT_EQ(run_tool("--ride " + home.tmp.at("bad.txt") + " --at 1,2").status, 2);
    EXPECT_EQ(run_tool("--ride " + home.tmp.at("bad.txt") + " --trace-every 0").status, 2);
    home.tmp.write("ok.txt", "0 throttle=0\n0.1 end\n");
    ToolRun none = run_tool("--ride " + home.tmp.at("ok.txt") + " --track nowhere --at 1,2,3");
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.out.find("can't load track 'nowhere'"), std::string::npos) << none.out;
}
