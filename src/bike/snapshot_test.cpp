// Bike snapshots: a ridden bike packed and applied to another looks the same; clamping of
// positions, rider offsets and rpm; velocities from consecutive records; version 4 records.
#include "bike/snapshot.h"

#include "bike/bike_local.h"
#include "bike/bike_test_support.h"

namespace {

// Straight-line distance between two points, used for every pose tolerance below.
float distance(Vec3 a, Vec3 b) { return vec_length(a - b); }

// Reads a little-endian unsigned field of the given byte count. For example, the bytes 0x01 0x02
// 0x03 read as 0x030201. It serves the 24-bit position fields and the 16-bit rotation, offset and
// rpm fields.
uint32_t field(const uint8_t *in, int bytes) {
    uint32_t n = 0;
    for (int i = 0; i < bytes; i++) n |= uint32_t(in[i]) << (8 * i);
    return n;
}

class SnapshotTest : public RideTest {
protected:
    TestGround ground{7, 2.0f};   // 512 ft square, flat
};

}  // namespace

// A 3 s ride, steering from step 128, is packed and then applied with steps 0. This checks only
// the pose and drive state, since no velocities are set. The throttle may come back within 1/15 of
// what was set.
TEST_F(SnapshotTest, RiddenBikeLooksTheSameOnAnotherBike) {
    Bike *ridden = place("yz125", 200, 300, 0.4f);
    ride(3.0f, [&](int step) {
        bike_set_throttle(ridden, 0.7f);
        bike_set_steer(ridden, step > 128 ? 0.2f : 0.0f);
    });
    physics_set_step_count(400);
    uint8_t record[SNAPSHOT_BYTES];
    snapshot_pack(ridden, &ground.terrain, record);
    EXPECT_EQ(record[18] & 1, 1);   // the swingarm byte's marker bit
    EXPECT_EQ(record[19] & 1, 0);   // the fork byte's build-integrity bit

    Bike *copy = bike_create("yz125", 1, "2", nullptr, nullptr, nullptr, nullptr);
    bikes.push_back(copy);
    snapshot_apply(copy, &ground.terrain, record, 5, 0);
    for (int body = 0; body < BIKE_BODY_COUNT; body++)
        EXPECT_LT(distance(body_pos(ridden->body[body]), body_pos(copy->body[body])), 0.05f)
            << "body " << body;
    for (int c = 0; c < 3; c++)
        EXPECT_LT(distance(body_axis(ridden->body[BODY_FRAME], c), body_axis(copy->body[BODY_FRAME], c)), 0.001f);
    EXPECT_EQ(copy->gear, ridden->gear);
    EXPECT_NEAR(copy->throttle, 0.7f, 1.0f / 15.0f);
    EXPECT_NEAR(copy->engine_speed * RPM_PER_RAD_S, ridden->engine_speed * RPM_PER_RAD_S, 1.0f);
    EXPECT_EQ(bike_crashed(copy), 0);
}

// Each case moves the bike, packs it and moves it back. The next case then starts again from (100,
// 100).
TEST_F(SnapshotTest, PackingClampsPositionsOffsetsAndRpm) {
    Bike *bike = place("yz125", 100, 100);
    uint8_t record[SNAPSHOT_BYTES];
    struct Case {
        Vec3 move;               // moved off the track square
        uint32_t x, z;           // expected 24-bit fields
    } cases[] = {
        {vec3(-200, 0, 0), 0, 0},             // x below 0
        {vec3(1000, 0, 0), 0xffffff, 0},      // x beyond the square's 512 ft
        {vec3(0, 0, 1000), 0, 0xffffff},      // z beyond it
    };
    for (const Case &c : cases) {
        bike_translate(bike, c.move.x, c.move.y, c.move.z);
        snapshot_pack(bike, &ground.terrain, record);
        // Only the moved axis is checked. The x field starts at byte 0 and the z field at byte 6.
        // For example, x = 100 - 200 = -100 packs as 0, and x = 1100 packs as 0xffffff.
        if (c.move.x != 0) {
            EXPECT_EQ(field(record + 0, 3), c.x);
        } else {
            EXPECT_EQ(field(record + 6, 3), c.z);
        }
        bike_translate(bike, -c.move.x, -c.move.y, -c.move.z);
    }
    // A rider thrown 30 ft off is posed at most 16 ft away in each axis.
    dBodyID rider = bike->body[BODY_RIDER];
    Vec3 frame = bike_position(bike);
    // The rider is put +30 ft in x and -40 ft in z, both beyond the 16 ft limit. The x offset
    // packs at the top of its 16-bit field (bytes 20-21) and the z offset at the bottom (bytes
    // 24-25). Applied, they come back as +16 and -16.
    dBodySetPosition(rider, frame.x + 30, frame.y + 2, frame.z - 40);
    // 40000 rpm is above the 32768 ceiling, so the rpm field at bytes 37-38 saturates at 0xffff
    // and is applied back as 32768.
    bike->engine_speed = 40000.0f / RPM_PER_RAD_S;
    snapshot_pack(bike, &ground.terrain, record);
    EXPECT_EQ(field(record + 20, 2), 0xffffu);
    EXPECT_EQ(field(record + 24, 2), 0u);
    EXPECT_EQ(field(record + 37, 2), 0xffffu);
    Bike *copy = bike_create("yz125", 1, "2", nullptr, nullptr, nullptr, nullptr);
    bikes.push_back(copy);
    snapshot_apply(copy, &ground.terrain, record, 5, 0);
    Vec3 offset = body_pos(copy->body[BODY_RIDER]) - bike_position(copy);
    EXPECT_NEAR(offset.x, 16.0f, 0.01f);
    EXPECT_NEAR(offset.z, -16.0f, 0.01f);
    EXPECT_NEAR(bike_rpm(copy), 32768.0f, 1.0f);
}

// The first record is applied with steps 0 to pose the copy. The second, one 1/128 s ride later,
// is applied with steps 1, so velocities come from the change between the two. Applying the same
// record again gives zero displacement and so zero velocity.
TEST_F(SnapshotTest, VelocitiesComeFromTheRecordBeforeAndRepeatsStandStill) {
    Bike *ridden = place("yz125", 200, 300);
    ride(2.0f, [&](int) { bike_set_throttle(ridden, 1.0f); });
    physics_set_step_count(300);
    uint8_t first[SNAPSHOT_BYTES], second[SNAPSHOT_BYTES];
    snapshot_pack(ridden, &ground.terrain, first);
    Vec3 v = bike_velocity(ridden);
    ride(1.0f / 128.0f, [&](int) { bike_set_throttle(ridden, 1.0f); });
    snapshot_pack(ridden, &ground.terrain, second);

    Bike *copy = bike_create("yz125", 1, "2", nullptr, nullptr, nullptr, nullptr);
    bikes.push_back(copy);
    snapshot_apply(copy, &ground.terrain, first, 5, 0);
    snapshot_apply(copy, &ground.terrain, second, 5, 1);
    EXPECT_LT(distance(bike_velocity(copy), v), 0.1f * vec_length(v) + 0.5f);
    // Guards that the bike was really moving, so the velocity comparison means something.
    EXPECT_GT(vec_length(v), 5.0f);
    snapshot_apply(copy, &ground.terrain, second, 5, 1);
    for (int body = 0; body < BIKE_BODY_COUNT; body++) {
        EXPECT_FLOAT_EQ(vec_length(body_vel(copy->body[body])), 0.0f) << "body " << body;
        EXPECT_NEAR(vec_length(body_avel(copy->body[body])), 0.0f, 1e-3f) << "body " << body;
    }
}

TEST_F(SnapshotTest, CrashedStatusCarriesTheCrashTimer) {
    Bike *bike = place("yz125", 100, 100);
    rider_crash(bike);
    bike->crash_timer = 300;
    uint8_t record[SNAPSHOT_BYTES];
    snapshot_pack(bike, &ground.terrain, record);
    // The low three bits of the status byte read 7 for a crashed bike. The high nibble carries the
    // crash timer scaled down: (15 * 300 - 15) / 127 = 35, clamped to 15.
    EXPECT_EQ(record[36] & 7, 7);
    EXPECT_EQ(record[36] >> 4, (15 * 300 - 15) / 127 > 15 ? 15 : (15 * 300 - 15) / 127);
    Bike *copy = bike_create("yz125", 1, "2", nullptr, nullptr, nullptr, nullptr);
    bikes.push_back(copy);
    snapshot_apply(copy, &ground.terrain, record, 5, 0);
    EXPECT_TRUE(bike_crashed(copy));
    // The nibble scales back up: 15 * 127 / 15 + 1 = 128. So a timer of 300 survives only as 128.
    EXPECT_EQ(copy->crash_timer, (record[36] >> 4) * 127 / 15 + 1);
    EXPECT_EQ(copy->throttle, 0.0f);
    // Riding again re-seats the rider.
    bike->crash_timer = 0;
    rider_remount(bike);
    snapshot_pack(bike, &ground.terrain, record);
    // A later record with the rider seated clears the crash on the copy, even with steps 0.
    snapshot_apply(copy, &ground.terrain, record, 5, 0);
    EXPECT_FALSE(bike_crashed(copy));
}

TEST_F(SnapshotTest, VersionFourPosesTheRiderOnTheTorsoLine) {
    Bike *bike = place("yz125", 150, 150, 0.8f);
    uint8_t v5[SNAPSHOT_BYTES], v4[SNAPSHOT_V4_BYTES];
    snapshot_pack(bike, &ground.terrain, v5);
    // A version 4 record is built from a version 5 one. The first 20 bytes are shared. One byte at
    // 20 places the rider along the torso line, and the five bytes from 34 (wheel angles, status,
    // rpm) follow it, for 26 in all.
    memcpy(v4, v5, 20);
    v4[20] = 255;   // the far end of the torso line
    memcpy(v4 + 21, v5 + 34, 5);
    Bike *copy = bike_create("yz125", 1, "2", nullptr, nullptr, nullptr, nullptr);
    bikes.push_back(copy);
    snapshot_apply(copy, &ground.terrain, v4, 4, 0);
    const BikeModel &m = copy->model;
    // Byte 255 is expected at the far end of the torso line, torso_line_range[1], measured in the
    // frame's own axes from the frame centre.
    Vec3 local = m.torso_point - m.frame_centre + vec_normalize(m.torso_line_dir) * m.torso_line_range[1];
    EXPECT_LT(distance(body_pos(copy->body[BODY_RIDER]), body_point(copy->body[BODY_FRAME], local)), 0.01f);
    for (int c = 0; c < 3; c++)
        EXPECT_LT(distance(body_axis(copy->body[BODY_RIDER], c), body_axis(copy->body[BODY_FRAME], c)), 1e-5f);
    EXPECT_NEAR(bike_rpm(copy), bike_rpm(bike), 1.0f);
    EXPECT_EQ(snapshot_size(4), 26);
    EXPECT_EQ(snapshot_size(3), 0);
}

TEST_F(SnapshotTest, BlendBetweenTwoRecordsPosesTheBikeBetweenThem) {
    Bike *ridden = place("yz125", 200, 300, 0.4f);
    ride(2.0f, [&](int) { bike_set_throttle(ridden, 0.8f); bike_set_steer(ridden, 0.15f); });
    uint8_t a[SNAPSHOT_BYTES], middle[SNAPSHOT_BYTES], b[SNAPSHOT_BYTES], blend[SNAPSHOT_BYTES];
    snapshot_pack(ridden, &ground.terrain, a);
    std::vector<Vec3> at[3];
    auto poses = [&](std::vector<Vec3> *out) {
        for (int body = 0; body < BIKE_BODY_COUNT; body++) out->push_back(body_pos(ridden->body[body]));
    };
    poses(&at[0]);
    ride(4.0f / 128.0f, [&](int) { bike_set_throttle(ridden, 0.8f); bike_set_steer(ridden, 0.15f); });
    snapshot_pack(ridden, &ground.terrain, middle);
    poses(&at[1]);
    ride(4.0f / 128.0f, [&](int) { bike_set_throttle(ridden, 0.8f); bike_set_steer(ridden, 0.15f); });
    snapshot_pack(ridden, &ground.terrain, b);
    // Over the eight steps the frame must move more than 0.5 ft, or the halfway check below would
    // pass trivially.
    ASSERT_GT(distance(at[0][BODY_FRAME], body_pos(ridden->body[BODY_FRAME])), 0.5f);

    // The ends are the records themselves (rotations to their last unit); halfway poses
    // like the ride did halfway.
    for (const uint8_t *end : {a, b}) {
        snapshot_blend(a, b, end == a ? 0.0f : 1.0f, blend);
        for (int i = 0; i < SNAPSHOT_BYTES; i++) {
            // The two rotations occupy bytes 9-16 and 26-33. Only these may differ at the ends, by
            // up to 2 units per 16-bit component.
            int quat = (i >= 9 && i < 17) || (i >= 26 && i < 34);
            if (!quat) {
                EXPECT_EQ(blend[i], end[i]) << "byte " << i;
            }
        }
        for (int i : {9, 11, 13, 15, 26, 28, 30, 32})
            EXPECT_NEAR(double(field(blend + i, 2)), double(field(end + i, 2)), 2.0) << "byte " << i;
    }
    snapshot_blend(a, b, 0.5f, blend);
    Bike *copy = bike_create("yz125", 1, "2", nullptr, nullptr, nullptr, nullptr);
    bikes.push_back(copy);
    snapshot_apply(copy, &ground.terrain, blend, 5, 0);
    for (int body = 0; body < BIKE_BODY_COUNT; body++)
        EXPECT_LT(distance(body_pos(copy->body[body]), at[1][body]), 0.05f) << "body " << body;
}

TEST_F(SnapshotTest, BlendTakesTheShorterWayRound) {
    uint8_t a[SNAPSHOT_BYTES] = {}, b[SNAPSHOT_BYTES] = {}, out[SNAPSHOT_BYTES];
    auto put16 = [](uint8_t *p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); };
    // In both rotations the first component is at opposite ends (65535 against 0), and the other
    // three sit at 32767 in both records.
    for (int at : {9, 26}) {   // a turn and its negation: the same turn
        put16(a + at, 65535);
        put16(b + at, 0);
        for (int i = 1; i < 4; i++) {
            put16(a + at + 2 * i, 32767);
            put16(b + at + 2 * i, 32767);
        }
    }
    // Wheel a turns forward from 250 to 4 across the 256 wrap, 10 units in all, so halfway is 255.
    // Wheel b turns back 10 units from 4 to 250, so halfway is also 255. At t = 0.25 wheel a is at
    // 252.5, which gives 253.
    a[34] = 250, b[34] = 4;        // a wheel turning forward past its wrap
    a[35] = 4, b[35] = 250;        // and one turning back
    // The status is taken whole from the nearer record. At t = 0.5 that is b (0x52), and at t =
    // 0.25 it is a (0x31).
    a[36] = 0x31, b[36] = 0x52;    // gear and throttle
    snapshot_blend(a, b, 0.5f, out);
    for (int at : {9, 26}) {
        // Blending keeps the first component near 65535. It takes a's side of the turn instead of
        // passing through the middle value.
        EXPECT_GE(field(out + at, 2), 65534u) << "w at " << at;
        for (int i = 1; i < 4; i++) EXPECT_NEAR(double(field(out + at + 2 * i, 2)), 32767.0, 2.0);
    }
    EXPECT_EQ(out[34], 255);
    EXPECT_EQ(out[35], 255);
    EXPECT_EQ(out[36], 0x52);
    snapshot_blend(a, b, 0.25f, out);
    EXPECT_EQ(out[34], 253);
    EXPECT_EQ(out[36], 0x31);
}
