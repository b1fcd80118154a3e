// The race protocol without sockets: packet bytes, the client's handshake and reliable
// channel, and the server's gatekeeping, driven through the handlers with captured sends.
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "common/console.h"
#include "common/ripemd160.h"
#include "net/net.h"
#include "net/server.h"
#include "race/race_test_support.h"

namespace {

NetAddress loopback(int port) {
    NetAddress a = {};
    sockaddr_in *in = reinterpret_cast<sockaddr_in *>(&a.addr);
    in->sin_family = AF_INET;
    in->sin_port = htons(uint16_t(port));
    in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.length = sizeof *in;
    return a;
}

std::vector<std::vector<uint8_t>> g_sent;
void capture(const uint8_t *data, int length) { g_sent.emplace_back(data, data + length); }

std::string newest_console() {
    const char *line = console_ring_line(0);
    return line ? line : "";
}

TEST(NetPacket, PasswordProofIsDigestBytesThreeToZero) {
    uint8_t proof[4];
    net_password_proof("secret", 0x01020304u, proof);
    uint8_t input[10] = {'s', 'e', 'c', 'r', 'e', 't', 4, 3, 2, 1};
    uint8_t digest[20];
    ripemd160(input, sizeof input, digest);
    EXPECT_EQ(proof[0], digest[3]);
    EXPECT_EQ(proof[3], digest[0]);
    net_password_proof("", 7, proof);
    EXPECT_EQ(net_get_u32(proof), 0u);
}

TEST(NetPacket, RiderInfoLongShortAndCut) {
    RiderInfo info = {};
    strcpy(info.bike, "250sx");
    strcpy(info.gear, "gear-red");
    strcpy(info.number, "42");
    strcpy(info.name, "Ann");
    char text[1024];
    int n = rider_info_format(&info, text, 982);
    EXPECT_EQ(std::string(text, size_t(n)), "250sx|gear-red|||\n42\nAnn");
    RiderInfo back;
    ASSERT_TRUE(rider_info_parse(text, n, &back));
    EXPECT_STREQ(back.gear, "gear-red");
    EXPECT_STREQ(back.name, "Ann");
    // Too little room: the short form.
    n = rider_info_format(&info, text, 14);
    EXPECT_EQ(std::string(text, size_t(n)), "250sx\n42\nAnn");
    ASSERT_TRUE(rider_info_parse(text, n, &back));
    EXPECT_STREQ(back.bike, "250sx");
    EXPECT_STREQ(back.gear, "");
    // Over-long fields are cut, control characters blanked, no line break refused.
    std::string hostile = std::string(300, 'b') + "\n12345\nA\x01" "B";
    ASSERT_TRUE(rider_info_parse(hostile.data(), int(hostile.size()), &back));
    EXPECT_EQ(strlen(back.bike), 63u);
    EXPECT_STREQ(back.number, "123");
    EXPECT_STREQ(back.name, "A B");
    EXPECT_FALSE(rider_info_parse("no break", 8, &back));
}

TEST(NetSocket, AddressTextSplits) {
    struct Case {
        const char *text;
        int ok;
        const char *host;
        int port;
    } cases[] = {
        {"example.org", 1, "example.org", 19800}, {"127.0.0.1:2000", 1, "127.0.0.1", 2000},
        {"[::1]:19801", 1, "::1", 19801},         {"::1", 1, "::1", 19800},
        {"fe80::1:2", 1, "fe80::1:2", 19800},     {"host:port", 0, "", 0},
        {"host:70000", 0, "", 0},                  {"[::1", 0, "", 0},
        {"[::1]x", 0, "", 0},
    };
    for (const Case &c : cases) {
        char host[64];
        int port = 0;
        int ok = net_split_address(c.text, 19800, host, sizeof host, &port);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (ok && c.ok) {
            EXPECT_STREQ(host, c.host) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
        }
    }
}

// ---- The client ----

struct ClientTest : ::testing::Test {
    NetAddress server = loopback(19800);
    void SetUp() override {
        g_sent.clear();
        NetHooks hooks = {};
        hooks.track_installed = [](const char *name) { return int(strcmp(name, "rabbithill") == 0); };
        static const uint8_t zero[20] = {};
        hooks.track_digest = []() { return zero; };
        net_set_hooks(&hooks);
        net_attach(&server, capture);
    }
    void TearDown() override { net_shutdown(); }
    void feed(std::vector<uint8_t> p) { net_handle(p.data(), int(p.size()), &server, 0); }
    static std::vector<uint8_t> u32s(int type, std::initializer_list<uint32_t> values) {
        std::vector<uint8_t> p(1 + 4 * values.size());
        p[0] = uint8_t(type);
        int i = 0;
        for (uint32_t v : values)
            net_put_u32(&p[size_t(1 + 4 * i++)], v);
        return p;
    }
    void hello() { feed(u32s(PKT_HELLO, {3, 0xabcdef, NET_SERVER_PROTOCOL})); }
    void track(uint32_t race_id) {
        std::vector<uint8_t> p = u32s(PKT_TRACK, {race_id, 0, 2, 1000});
        p.resize(37, 0);
        for (char c : std::string("rabbithill"))
            p.push_back(uint8_t(c));
        feed(p);
    }
    void reliable(uint32_t seq, const char *text) {
        std::vector<uint8_t> p = u32s(PKT_RELIABLE, {seq});
        p.push_back(SUB_TEXT);
        p.insert(p.end(), text, text + strlen(text));
        feed(p);
    }
};

TEST_F(ClientTest, HelloVersionMustBeSix) {
    for (uint32_t version : {5u, 7u}) {
        SetUp();
        feed(u32s(PKT_HELLO, {3, 1, version}));
        EXPECT_EQ(newest_console(), "Server version does not match client version");
        EXPECT_EQ(net_state(), NET_LEAVING);
    }
    SetUp();
    hello();
    EXPECT_EQ(net_state(), NET_HELLO);
    EXPECT_EQ(net_my_slot(), 3);
}

TEST_F(ClientTest, TrackNotInstalledLeaves) {
    hello();
    std::vector<uint8_t> p = u32s(PKT_TRACK, {9, 0, 2, 1000});
    p.resize(37, 0);
    for (char c : std::string("../etc"))
        p.push_back(uint8_t(c));
    feed(p);
    EXPECT_EQ(newest_console(), "Can't find track '../etc'");
    EXPECT_EQ(net_state(), NET_LEAVING);
}

TEST_F(ClientTest, RiderInfoAcknowledgedOnceEachInOrder) {
    hello();
    track(9);
    ASSERT_EQ(net_state(), NET_TRACK_ACCEPTED);
    auto info = [&](uint32_t slot, const char *name) {
        std::vector<uint8_t> p = u32s(PKT_RIDER_INFO, {9, slot});
        std::string text = std::string("250sx\n1\n") + name;
        p.insert(p.end(), text.begin(), text.end());
        feed(p);
    };
    g_sent.clear();
    info(5, "Five");
    info(2, "Two, late");   // not above the last: ignored
    info(7, "Seven");
    EXPECT_STREQ(net_rider(5)->name, "Five");
    EXPECT_FALSE(net_rider(2)->present);
    EXPECT_STREQ(net_rider(7)->name, "Seven");
    // Every packet was answered at once with the newest slot held.
    ASSERT_EQ(g_sent.size(), 3u);
    EXPECT_EQ(g_sent[0][0], PKT_BIKE_ACK);
    EXPECT_EQ(net_get_u32(&g_sent[0][13]), 5u);
    EXPECT_EQ(net_get_u32(&g_sent[2][13]), 7u);
}

TEST_F(ClientTest, ReliableMessagesInSequenceOnceEach) {
    hello();
    reliable(1, "second");
    reliable(0, "first");
    EXPECT_EQ(newest_console(), "second");
    EXPECT_STREQ(console_ring_line(1), "first");
    reliable(0, "first again");   // a repeat: acknowledged, not shown
    EXPECT_EQ(newest_console(), "second");
    int acks = 0;
    for (const auto &p : g_sent)
        acks += p[0] == PKT_ACK;
    EXPECT_EQ(acks, 3);
    // Far ahead of their turn, held messages are bounded.
    for (uint32_t seq = 100; seq < 1000; seq++)
        reliable(seq, "flood");
    reliable(2, "third");
    EXPECT_EQ(newest_console(), "third");
}

TEST_F(ClientTest, ChatSpacingAndSendFileNames) {
    hello();
    net_chat("hi", 100.0);
    net_chat("again", 101.9);
    EXPECT_EQ(newest_console(), "No one likes a spammer");
    net_chat("later", 102.1);
    g_sent.clear();
    net_step(102.2);
    int chats = 0;
    for (const auto &p : g_sent)
        chats += p[0] == PKT_RELIABLE && p[13] == SUB_TEXT;
    EXPECT_EQ(chats, 1);   // "hi" heads the queue; "later" waits behind it
    for (const char *bad : {"../x", "a/b", "a b"}) {
        EXPECT_FALSE(net_send_file(bad));
        EXPECT_EQ(newest_console(), "Filename may only contain alphanumeric characters, '_' or '.'");
    }
    EXPECT_FALSE(net_send_file(std::string(1100, 'a').c_str()));
    EXPECT_EQ(newest_console(), "Filename too long");
}

TEST_F(ClientTest, RiderInfoChangesGoOutOneAtATimeEachAcknowledged) {
    static RiderInfo look;
    look = RiderInfo{};
    strcpy(look.bike, "250sx");
    strcpy(look.number, "7");
    strcpy(look.name, "Ann");
    NetHooks hooks = {};
    hooks.track_installed = [](const char *) { return 1; };
    static const uint8_t zero[20] = {};
    hooks.track_digest = []() { return zero; };
    hooks.local_rider = [](RiderInfo *info) { *info = look; };
    net_set_hooks(&hooks);
    hello();
    net_step(0);   // the client info carries the look
    track(9);
    std::vector<uint8_t> join = u32s(PKT_JOIN, {9, 3});
    for (char c : std::string("250sx\n7\nAnn"))
        join.push_back(uint8_t(c));
    feed(join);
    feed(u32s(PKT_SYNC, {9, 50, 0}));
    ASSERT_EQ(net_state(), NET_RACING);
    auto updates = [&]() {
        std::vector<std::string> texts;
        for (const auto &p : g_sent)
            if (p[0] == PKT_RELIABLE && p[13] == SUB_RIDER_INFO)
                texts.emplace_back(p.begin() + 14, p.end());
        g_sent.clear();
        return texts;
    };
    g_sent.clear();
    net_step(1);
    EXPECT_TRUE(updates().empty());   // nothing changed
    strcpy(look.name, "Bea");
    net_step(2);
    std::vector<std::string> sent = updates();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], "250sx||||\n7\nBea");
    // Two more changes while the first is unacknowledged: only the first repeats.
    strcpy(look.name, "Cy");
    net_step(3);
    strcpy(look.number, "8");
    net_step(4);
    sent = updates();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], sent[0]);
    EXPECT_NE(sent[0].find("Bea"), std::string::npos);
    feed(u32s(PKT_ACK, {0}));
    net_step(5);
    sent = updates();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], "250sx||||\n8\nCy");
}

TEST_F(ClientTest, OtherSendersAreNotHeard) {
    NetAddress other = loopback(19801);
    uint8_t p[13];
    p[0] = PKT_HELLO;
    net_put_u32(p + 1, 1);
    net_put_u32(p + 5, 1);
    net_put_u32(p + 9, NET_SERVER_PROTOCOL);
    net_handle(p, 13, &other, 0);
    EXPECT_EQ(net_state(), NET_CONTACTING);
}

// A server gone quiet is left once 20 s of listening passed without a word from it; a slow
// one, the client's own track load after the join and a leave the player asked for are not
// mistaken for a lost connection.
TEST_F(ClientTest, SilentServerIsLeftSlowOneIsNot) {
    struct Case {
        const char *what;
        double load;             // seconds the client was away loading after the join
        double server_every;     // seconds between the server's packets, 0 none
        int asked_to_leave;
        double listened;         // seconds of network steps, 4 a second, after the load
        int open;                // still connected afterwards
        int lost;
    };
    const Case cases[] = {
        {"quiet after the join", 0, 0, 0, 19.5, 1, 0},
        {"quiet after the join", 0, 0, 0, 20.5, 0, 1},
        {"slow: a state every 15 s", 0, 15, 0, 90, 1, 0},
        {"a 40 s track load, then quiet", 40, 0, 0, 18.5, 1, 0},
        {"a 40 s track load, then quiet", 40, 0, 0, 20.5, 0, 1},
        {"asked to leave, never answered", 0, 0, 1, 20.5, 0, 0},
    };
    static const uint8_t zero[20] = {};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        NetScriptJoin script = {3, 9, 1, 1, "rabbithill", zero, 0, nullptr, nullptr, "kx125\n1\nMe", 100};
        ASSERT_EQ(net_script_join(&script), NET_RACING);
        net_step(0);
        net_step(c.load);
        if (c.asked_to_leave)
            net_disconnect();
        int server_step = 100;
        for (double t = 0.25; t <= c.listened; t += 0.25) {
            if (c.server_every > 0 && std::fmod(t, c.server_every) == 0)
                net_script_packet(PKT_SYNC, {9, uint32_t(server_step += 128 * 15), 0});
            net_step(c.load + t);
        }
        EXPECT_EQ(net_connected(), c.open);
        EXPECT_EQ(net_take_lost(), c.lost);
        EXPECT_EQ(net_take_lost(), 0) << "reported once";
        if (!c.open) {
            EXPECT_EQ(newest_console(), "No word from server for 20 seconds - disconnected");
            EXPECT_EQ(net_state(), -1);
            EXPECT_EQ(net_my_slot(), NET_NO_SLOT);
        }
    }
}

// Crossings from the server on riders of a 4 + 4 entry lap sequence, 3 laps: the lap-finish
// rule by step, lists cut at a gate ridden back for, bounds.
struct CrossingTest : RaceFixture {
    NetAddress server = loopback(19800);
    uint32_t seq = 0;
    void SetUp() override {
        RaceFixture::SetUp();
        NetHooks hooks = {};
        hooks.track_installed = [](const char *) { return 1; };
        net_set_hooks(&hooks);
        net_attach(&server, nullptr);
        feed(ClientTest::u32s(PKT_HELLO, {3, 1, NET_SERVER_PROTOCOL}));
        std::vector<uint8_t> p = ClientTest::u32s(PKT_TRACK, {9, 0, 3, 0});
        p.resize(37, 0);
        p.push_back('t');
        feed(p);
    }
    void TearDown() override {
        net_shutdown();
        RaceFixture::TearDown();
    }
    void feed(const std::vector<uint8_t> &p) { net_handle(p.data(), int(p.size()), &server, 0); }
    Bike *remote(int slot, const std::vector<int> &steps) {
        Bike *bike = rider(slot, steps);
        race.controller[slot] = CONTROL_OUTSIDE;
        return bike;
    }
    // One reliable message of (slot, entry, step) records.
    void crossings(std::initializer_list<std::array<uint32_t, 3>> records) {
        std::vector<uint8_t> p = ClientTest::u32s(PKT_RELIABLE, {seq++});
        p.push_back(SUB_CROSSINGS);
        uint8_t word[4];
        auto put = [&](uint32_t v) {
            net_put_u32(word, v);
            p.insert(p.end(), word, word + 4);
        };
        put(9);
        put(uint32_t(records.size()));
        for (const auto &r : records)
            for (uint32_t v : r)
                put(v);
        feed(p);
    }
};

TEST_F(CrossingTest, LappedRiderFinishesByStepNotArrival) {
    Bike *leader = remote(1, {});
    Bike *lapped = remote(2, {});
    Bike *early = remote(4, {});
    // The lapped rider's second lap ends after the leader's finish, the early one's before;
    // both reports come before the leader's.
    crossings({{2, 7, 1300}, {4, 7, 1100}});
    EXPECT_FALSE(lapped->finished);
    crossings({{1, 11, 1200}});
    EXPECT_TRUE(leader->finished);
    EXPECT_TRUE(lapped->finished);
    EXPECT_FALSE(early->finished);
    EXPECT_EQ(rider_progress(lapped), 8);
}

TEST_F(CrossingTest, GateRiddenBackForCutsTheListAndUnfinishes) {
    Bike *bike = remote(1, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120});
    bike->finished = 1;
    crossings({{1, 3, 45}});
    EXPECT_EQ(rider_progress(bike), 4);
    EXPECT_EQ(rider_crossing(bike, 3), 45);
    EXPECT_FALSE(bike->finished);
    // An entry beyond any race, a slot beyond the slots and my own slot change nothing.
    Bike *mine = remote(3, {10});
    crossings({{1, 100000, 5}, {200, 1, 5}, {3, 5, 99}});
    EXPECT_EQ(rider_progress(bike), 4);
    EXPECT_EQ(rider_progress(mine), 1);
}

// Received states kept for the warm-up replay and the connected demo: the state of a past
// step blends the entries either side of it; silence for a second zeroes it.
TEST_F(CrossingTest, HistoryStateBlendsNeighboursAndSilenceZeroes) {
    remote(1, {});
    std::vector<uint8_t> join = ClientTest::u32s(PKT_JOIN, {9, NET_NO_SLOT});   // watching
    for (char c : std::string("x|||\n1\nMe"))
        join.push_back(uint8_t(c));
    feed(join);
    ASSERT_EQ(net_state(), NET_WAITING);
    // States of slot 1 at steps 100, 104 and 112; a record's x is its step x 1000.
    for (uint32_t step : {100u, 104u, 112u}) {
        std::vector<uint8_t> p = ClientTest::u32s(PKT_STATE, {9, 120, 0, 1, 1, step});
        p.resize(17 + NET_STATE_RECORD_BYTES, 0);
        uint32_t x = step * 1000;
        p[25] = uint8_t(x), p[26] = uint8_t(x >> 8), p[27] = uint8_t(x >> 16);
        p[25 + 36] = uint8_t(step);   // the status byte
        feed(p);
    }
    ASSERT_EQ(physics_step_count(), 120);
    struct Case {
        int step, found;
        uint32_t x;
    } cases[] = {
        {100, 1, 100000}, {102, 1, 102000}, {110, 1, 110000},
        {112, 1, 112000}, {130, 1, 112000},   // past the newest: the newest
        {99, 0, 0},                           // before the history: none
    };
    for (const Case &c : cases) {
        uint8_t out[SNAPSHOT_BYTES];
        EXPECT_EQ(net_history_state(1, c.step, out), c.found) << c.step;
        EXPECT_EQ(uint32_t(out[0] | out[1] << 8 | out[2] << 16), c.x) << c.step;
    }
    physics_set_step_count(120 + 128);
    uint8_t out[SNAPSHOT_BYTES];
    EXPECT_EQ(net_history_state(1, 110, out), 0);
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(out[i], 0) << i;
    // A silent rider no longer holds up the results either.
    rider(3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 1);
    race.controller[3] = CONTROL_LOCAL;
    race.connected = 1;
    race_bookkeeping();
    EXPECT_TRUE(race.results_final);
}

// A client fallen far behind the clock gets states stamped well past its own step: they are
// not applied, but their rider was heard and is not silent (else every rider ahead of it
// would stop holding its results).
TEST_F(CrossingTest, StatesFarAheadAreHeardNotApplied) {
    remote(1, {});
    std::vector<uint8_t> join = ClientTest::u32s(PKT_JOIN, {9, NET_NO_SLOT});
    for (char c : std::string("x|||\n1\nMe"))
        join.push_back(uint8_t(c));
    feed(join);
    auto state = [&](uint32_t server_step, uint32_t step) {
        std::vector<uint8_t> p = ClientTest::u32s(PKT_STATE, {9, server_step, 0, 1, 1, step});
        p.resize(17 + NET_STATE_RECORD_BYTES, 0);
        uint32_t x = step * 10;
        p[25] = uint8_t(x), p[26] = uint8_t(x >> 8), p[27] = uint8_t(x >> 16);
        feed(p);
    };
    state(120, 100);
    physics_set_step_count(1000);
    state(7000, 6000);
    physics_set_step_count(1064);
    EXPECT_FALSE(net_rider_silent(1, 1064));
    uint8_t out[SNAPSHOT_BYTES];
    ASSERT_TRUE(net_history_state(1, 6000, out));
    EXPECT_EQ(uint32_t(out[0] | out[1] << 8 | out[2] << 16), 1000u) << "the state of step 100";
}

// ---- The server ----

struct Sent {
    NetAddress to;
    std::vector<uint8_t> bytes;
};
std::vector<Sent> g_server_sent;
void server_capture(const NetAddress *to, const uint8_t *data, int length) {
    g_server_sent.push_back({*to, std::vector<uint8_t>(data, data + length)});
}

struct ServerTest : ::testing::Test {
    void SetUp() override {
        ServerConfig config;
        server_config_defaults(&config);
        strcpy(config.password, "pw");
        config.max_riders = 2;
        config.min_riders = 5;
        ServerHooks hooks = {nullptr, nullptr, server_capture, nullptr};
        server_start(&config, &hooks, 0);
        g_server_sent.clear();
    }
    void TearDown() override { server_stop(); }
    static std::vector<uint8_t> contact(uint32_t protocol) {
        std::vector<uint8_t> p(13, 0);
        net_put_u32(&p[9], protocol);
        return p;
    }
    const Sent &last() { return g_server_sent.back(); }
};

TEST_F(ServerTest, ContactsProtocolRepeatsAndFull) {
    NetAddress a = loopback(5000), b = loopback(5001), c = loopback(5002), d = loopback(5003);
    std::vector<uint8_t> p = contact(15);
    server_handle(p.data(), 13, &a, 0);
    EXPECT_EQ(last().bytes[0], PKT_ERROR_TEXT);
    p = contact(NET_CLIENT_PROTOCOL);
    server_handle(p.data(), 13, &a, 0);
    ASSERT_EQ(last().bytes[0], PKT_HELLO);
    uint32_t slot = net_get_u32(&last().bytes[1]), cookie = net_get_u32(&last().bytes[5]);
    server_handle(p.data(), 13, &a, 0);   // again: same slot and cookie
    EXPECT_EQ(net_get_u32(&last().bytes[1]), slot);
    EXPECT_EQ(net_get_u32(&last().bytes[5]), cookie);
    server_handle(p.data(), 13, &b, 0);
    EXPECT_EQ(last().bytes[0], PKT_HELLO);
    server_handle(p.data(), 13, &c, 0);
    EXPECT_EQ(last().bytes[0], PKT_FULL);
    // The first slot's cookie from another address takes nothing.
    std::vector<uint8_t> info(41, 0);
    info[0] = PKT_CLIENT_INFO;
    net_put_u32(&info[1], slot);
    net_put_u32(&info[5], cookie);
    net_password_proof("pw", cookie, &info[9]);
    std::string text = "250sx\n1\nMallory";
    info.insert(info.end(), text.begin(), text.end());
    size_t before = g_server_sent.size();
    server_handle(info.data(), int(info.size()), &d, 0);
    EXPECT_EQ(g_server_sent.size(), before);
    EXPECT_STREQ(server_rider(int(slot))->name, "");
    // From its own address with the right proof it is taken; a wrong proof is refused.
    server_handle(info.data(), int(info.size()), &a, 0);
    EXPECT_STREQ(server_rider(int(slot))->name, "Mallory");
    EXPECT_EQ(last().bytes[0], PKT_TRACK);
    uint32_t slot_b = net_get_u32(&g_server_sent[g_server_sent.size() - 4].bytes[1]);
    (void)slot_b;
}

TEST_F(ServerTest, WrongPasswordIsRefusedAndFreesTheSlot) {
    NetAddress a = loopback(6000);
    std::vector<uint8_t> p = contact(NET_CLIENT_PROTOCOL);
    server_handle(p.data(), 13, &a, 0);
    uint32_t slot = net_get_u32(&last().bytes[1]), cookie = net_get_u32(&last().bytes[5]);
    std::vector<uint8_t> info(41, 0);
    info[0] = PKT_CLIENT_INFO;
    net_put_u32(&info[1], slot);
    net_put_u32(&info[5], cookie);
    net_password_proof("wrong", cookie, &info[9]);
    std::string text = "250sx\n1\nEve";
    info.insert(info.end(), text.begin(), text.end());
    server_handle(info.data(), int(info.size()), &a, 0);
    ASSERT_EQ(last().bytes[0], PKT_ERROR_TEXT);
    EXPECT_EQ(std::string(last().bytes.begin() + 1, last().bytes.end()), "Wrong password\n");
    EXPECT_EQ(server_rider(int(slot)), nullptr);
}

// A rider walked from contact to racing at time now (to the join when not ready): its slot
// and cookie.
std::pair<uint32_t, uint32_t> server_walk_in(const NetAddress *a, double now, bool ready = true) {
    std::vector<uint8_t> p = ServerTest::contact(NET_CLIENT_PROTOCOL);
    server_handle(p.data(), 13, a, now);
    uint32_t slot = net_get_u32(&g_server_sent.back().bytes[1]);
    uint32_t cookie = net_get_u32(&g_server_sent.back().bytes[5]);
    std::vector<uint8_t> info(41, 0);
    info[0] = PKT_CLIENT_INFO;
    net_put_u32(&info[1], slot);
    net_put_u32(&info[5], cookie);
    std::string text = "250sx\n1\nRider";
    info.insert(info.end(), text.begin(), text.end());
    server_handle(info.data(), int(info.size()), a, now);
    uint32_t race_id = net_get_u32(&g_server_sent.back().bytes[1]);
    for (int type : {PKT_TRACK_ACK, PKT_READY}) {
        if (type == PKT_READY && !ready)
            break;
        uint8_t h[13] = {uint8_t(type)};
        net_put_u32(h + 1, slot);
        net_put_u32(h + 5, cookie);
        net_put_u32(h + 9, race_id);
        server_handle(h, 13, a, now);
    }
    return {slot, cookie};
}

TEST(ServerRaceTest, RiderHereLongerThanAHandshakeRidesTheNextRace) {
    ServerConfig config;
    server_config_defaults(&config);
    config.min_riders = 2;
    ServerHooks hooks = {nullptr, nullptr, server_capture, nullptr};
    server_start(&config, &hooks, 0);
    g_server_sent.clear();
    NetAddress a = loopback(7000), b = loopback(7001);
    auto [slot, cookie] = server_walk_in(&a, 0);
    // The warm-up waits 40 s for the second rider; the first keeps saying it is there.
    for (double t = 1; t < 40; t += 1) {
        uint8_t ready[13] = {PKT_READY};
        net_put_u32(ready + 1, slot);
        net_put_u32(ready + 5, cookie);
        server_handle(ready, 13, &a, t);
        server_tick(t);
    }
    server_walk_in(&b, 40);
    g_server_sent.clear();
    server_tick(40.5);   // the restart
    uint32_t new_race = 0;
    for (const Sent &sent : g_server_sent)
        if (net_address_equal(&sent.to, &a) && sent.bytes[0] == PKT_RESTART_ACK)
            new_race = net_get_u32(&sent.bytes[1]);
    ASSERT_NE(new_race, 0u);
    uint8_t ack[13] = {PKT_RESTART_ACK};
    net_put_u32(ack + 1, slot);
    net_put_u32(ack + 5, cookie);
    net_put_u32(ack + 9, new_race);
    server_handle(ack, 13, &a, 41);
    server_tick(41.5);
    EXPECT_NE(server_rider(int(slot)), nullptr);
    for (const Sent &sent : g_server_sent)
        EXPECT_FALSE(net_address_equal(&sent.to, &a) && sent.bytes[0] == PKT_DISCONNECT);
    server_stop();
}

// The warm-up has its riders, but the last has not answered its join: the join may have been
// lost, and a client without it does not hear a new race, so the restart waits for the
// answer (the join repeated meanwhile).
TEST(ServerRaceTest, RestartWaitsForEveryJoinToBeAnswered) {
    ServerConfig config;
    server_config_defaults(&config);
    config.min_riders = 2;
    ServerHooks hooks = {nullptr, nullptr, server_capture, nullptr};
    server_start(&config, &hooks, 0);
    NetAddress a = loopback(7200), b = loopback(7201);
    server_walk_in(&a, 0);
    g_server_sent.clear();
    auto [slot, cookie] = server_walk_in(&b, 0, false);
    uint32_t race_id = net_get_u32(&g_server_sent.back().bytes[1]);
    auto sent_to_b = [&](int type) {
        int n = 0;
        for (const Sent &sent : g_server_sent)
            n += net_address_equal(&sent.to, &b) && sent.bytes[0] == type;
        return n;
    };
    for (double t = 0.5; t < 3; t += 0.5)
        server_tick(t);
    EXPECT_EQ(sent_to_b(PKT_RESTART_ACK), 0) << "a new race announced before the join was answered";
    EXPECT_GE(sent_to_b(PKT_JOIN), 3);
    uint8_t ready[13] = {PKT_READY};
    net_put_u32(ready + 1, slot);
    net_put_u32(ready + 5, cookie);
    net_put_u32(ready + 9, race_id);
    server_handle(ready, 13, &b, 3);
    server_tick(3.5);
    EXPECT_EQ(sent_to_b(PKT_RESTART_ACK), 1) << "joined: the new race reaches it";
    server_stop();
}

// A client told to join loads the track and says nothing meanwhile, for many seconds when
// forty load at once: only the handshake's own limit lets it go. A racing rider gone quiet
// is let go after 10 s. The progress line counts them.
TEST(ServerRaceTest, JoiningRiderMaySayNothingWhileRacingRiderMayNot) {
    ServerConfig config;
    server_config_defaults(&config);
    config.min_riders = 5;   // the warm-up goes on
    ServerHooks hooks = {nullptr, nullptr, server_capture, nullptr};
    server_start(&config, &hooks, 0);
    NetAddress loading = loopback(7100), quiet = loopback(7101);
    g_server_sent.clear();
    auto [slot, cookie] = server_walk_in(&loading, 0, false);
    ASSERT_EQ(g_server_sent.back().bytes[0], PKT_JOIN);
    auto [quiet_slot, quiet_cookie] = server_walk_in(&quiet, 0);
    char line[256];
    server_progress(line, sizeof line);
    EXPECT_STREQ(line, "Warm-up: 2 riders in, 5 wanted");
    for (double t = 1; t <= 20; t += 1)
        server_tick(t);
    EXPECT_NE(server_rider(int(slot)), nullptr);
    EXPECT_EQ(server_rider(int(quiet_slot)), nullptr);
    server_tick(61);
    EXPECT_EQ(server_rider(int(slot)), nullptr);
    server_stop();
}

// A race of two on the server (the fixture's 4 + 4 entry laps, 3 of them): the first has
// finished, the second has 5 entries.
struct ServerRaceFixture : RaceFixture {
    NetAddress a = loopback(7200), b = loopback(7201);
    int slot_a = 0, slot_b = 0;
    uint32_t cookie_b = 0;
    void SetUp() override {
        RaceFixture::SetUp();
        ServerConfig config;
        server_config_defaults(&config);
        config.min_riders = 2;
        ServerHooks hooks = {[](const char *, const int *, int, int, int) { return 1; }, nullptr,
                             server_capture, nullptr};
        server_start(&config, &hooks, 0);
        slot_a = int(server_walk_in(&a, 0).first);
        auto [slot, cookie] = server_walk_in(&b, 0);
        slot_b = int(slot);
        cookie_b = cookie;
        server_tick(0.5);   // the restart: both ride
        rider(slot_a, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 1);
        rider(slot_b, {1, 2, 3, 4, 5});
        race.controller[slot_a] = race.controller[slot_b] = CONTROL_OUTSIDE;
    }
    void TearDown() override {
        server_stop();
        RaceFixture::TearDown();
    }
};

// A racer still there holds the server's results; one that leaves no longer does, but its
// bike stays in them, as on every client, which only hears it fall silent.
using ServerResultsTest = ServerRaceFixture;
TEST_F(ServerResultsTest, LeaverStopsHoldingTheResultsAndStaysInThem) {
    race_bookkeeping();
    EXPECT_FALSE(race.results_final);
    uint8_t bye[9] = {PKT_DISCONNECT};
    net_put_u32(bye + 1, uint32_t(slot_b));
    net_put_u32(bye + 5, cookie_b);
    server_handle(bye, 9, &b, 1);
    ASSERT_TRUE(race.results_final);
    ASSERT_EQ(race.final_count, 2);
    EXPECT_EQ(race.final_order[1].slot, slot_b);
}

// The log's progress line in a race: the time from the gate drop, riders in, racing and
// finished, and each racer's laps and gates.
using ServerProgressTest = ServerRaceFixture;
TEST_F(ServerProgressTest, RaceLineCountsLapsGatesAndFinishers) {
    server_tick(40.5);   // the gate dropped 10 s after the restart
    char line[256];
    server_progress(line, sizeof line);
    std::string text = line;
    ASSERT_NE(text.find(" at "), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.find(" at ")),
              " at 0:30: 2 riders in, 2 racing, 1 finished; laps (gates): " +
                  std::to_string(slot_a) + ":3(12)f " + std::to_string(slot_b) + ":1(5)");
}

TEST(ServerConfigTest, KeysValuesAndErrors) {
    ServerConfig c;
    server_config_defaults(&c);
    char error[200];
    const char text[] = "# race\ntrack = dunes\nlaps=5\nmax_riders=16\n\nport=0\n";
    ASSERT_TRUE(server_config_parse(&c, text, int(strlen(text)), error, sizeof error)) << error;
    EXPECT_STREQ(c.track, "dunes");
    EXPECT_EQ(c.laps, 5);
    EXPECT_EQ(c.max_riders, 16);
    EXPECT_EQ(c.port, 0);
    struct Bad {
        const char *text;
        const char *error;
    } bad[] = {{"laps=x\n", "line 1: bad value for laps"}, {"x\n", "line 1: want key=value"},
               {"\ncolour=red\n", "line 2: unknown setting 'colour'"},
               {"track=../etc\n", "line 1: bad track name"}, {"max-riders=161\n", "line 1: bad value"}};
    for (const Bad &b : bad) {
        EXPECT_FALSE(server_config_parse(&c, b.text, int(strlen(b.text)), error, sizeof error)) << b.text;
        EXPECT_EQ(std::string(error).rfind(b.error, 0), 0u) << error;
    }
}

}  // namespace
