// Data directories, the archive index, lookups by '@' name, streams and gzip data.
#include "files/data.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/ripemd160.h"
#include "files/build_digest.h"
#include "files/files_local.h"
#include "platform/log.h"
#include "testsupport/testsupport.h"

namespace {

using Members = std::vector<std::pair<std::string, std::string>>;

// An archive: one "size name" line per member, the "-" line, then the bytes.
std::string saf(const Members &members) {
    // Sizes in the head count bytes, so a member holding a line feed or a zero byte still splits
    // correctly; for example {{"m","abc"},{"k","de"}} gives "3 m\n2 k\n-\nabcde".
    std::string head, body;
    for (const auto &[name, bytes] : members) {
        head += std::to_string(bytes.size()) + " " + name + "\n";
        body += bytes;
    }
    return head + "-\n" + body;
}

// Raw deflate data (no header or trailer).
std::string deflate_raw(const std::string &data) {
    z_stream z{};
    // Negative window bits ask zlib for raw deflate data with no zlib header or trailer; level 9
    // is the strongest compression.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives room for the whole output, so the single Z_FINISH call below finishes in
    // one pass and total_out is the exact length.
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A gzip member with a bare header and a trailer.
std::string gzip(const std::string &data) {
    // The eight zero trailer bytes are not a real checksum or length, yet the tests expect these
    // members to read back, so reading never depends on the trailer's values.
    return std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10) + deflate_raw(data) +
           std::string(8, '\0');
}

// The whole content of a stream opened by name, or "<none>" when it does not open.
std::string read_all(const char *name) {
    DataStream *stream = data_open(name, "rb");
    if (!stream)
        return "<none>";
    std::string text;
    char piece[700];
    // Reads in 700-byte pieces until data_read returns 0, so longer contents take several calls.
    while (int got = data_read(stream, piece, sizeof piece))
        text.append(piece, size_t(got));
    data_close(stream);
    return text;
}

std::string executable_dir() {
    char exe[4096];
    // readlink adds no terminating zero, hence the size minus one and the explicit terminator
    // below; on failure n is -1 and the path stays empty.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    exe[n > 0 ? n : 0] = 0;
    std::string path = exe;
    // For "/build/tests/data_test" this keeps "/build/tests/"; an empty path has no '/', so rfind
    // gives npos, npos+1 wraps to 0 and the result is "".
    return path.substr(0, path.rfind('/') + 1);
}

// A home directory and an installation directory of its own for every test.
class DataFiles : public ::testing::Test {
protected:
    // Members are built in declaration order, so both temporary directories exist before the
    // ScopedEnv members below read their paths.
    TempDir user, install;
    ScopedEnv xdg{"XDG_DATA_HOME", user.path.c_str()};
    ScopedEnv qz{"QZ_HOME", install.path.c_str()};
    // Where data_dir(0) should point for this XDG_DATA_HOME, with the trailing '/' the header
    // promises.
    std::string home = user.path + "/Rutmoor/";

    // The directory list and index are built once and kept, so each test resets them at its start
    // and end to follow this fixture's environment.
    void SetUp() override { data_reset(); }
    void TearDown() override { data_reset(); }
};

TEST_F(DataFiles, DirectoriesAreHomeThenQzHome) {
    EXPECT_STREQ(data_dir(0), home.c_str());
    EXPECT_STREQ(data_dir(1), (install.path + "/").c_str());
    // With QZ_HOME set there is no third entry, so the test expects no installed data directory
    // beside the test executable.
    EXPECT_EQ(data_dir(2), nullptr);
    EXPECT_EQ(data_dir(-1), nullptr);
}

TEST_F(DataFiles, DirectoryNamesCollapseSlashesAndHomeFallsBackToHomeVariable) {
    ScopedEnv no_xdg("XDG_DATA_HOME", nullptr);
    // Neither the doubled '/' after HOME nor the two backslashes after QZ_HOME survive: each run
    // comes out as a single '/'.
    ScopedEnv user_home("HOME", (user.path + "//").c_str());
    ScopedEnv qz_slashes("QZ_HOME", (install.path + "\\\\").c_str());
    // Needed after changing the environment, or the previously built list would be kept.
    data_reset();
    EXPECT_STREQ(data_dir(0), (user.path + "/.local/share/Rutmoor/").c_str());
    EXPECT_STREQ(data_dir(1), (install.path + "/").c_str());
}

TEST_F(DataFiles, WithoutAHomeTheInstallationDirectoryComesFirst) {
    ScopedEnv no_xdg("XDG_DATA_HOME", nullptr);
    ScopedEnv no_home("HOME", nullptr);
    data_reset();
    // With no home directory the list starts one place earlier; index 0 is not left empty.
    EXPECT_STREQ(data_dir(0), (install.path + "/").c_str());
    EXPECT_EQ(data_dir(1), nullptr);
}

TEST_F(DataFiles, QzHomeHidesTheExecutableDirectory) {
    // The process id keeps this file name apart from other runs writing beside the same
    // executable.
    std::string beside = "rutmoor-data-test-" + std::to_string(getpid()) + ".txt";
    std::string path = executable_dir() + beside;
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fputs("beside", file);
    fclose(file);
    std::string at_name = "@" + beside;
    // The file sits beside the executable, but QZ_HOME replaces that directory in the list, so the
    // name does not resolve.
    EXPECT_EQ(read_all(at_name.c_str()), "<none>");
    {
        ScopedEnv no_qz("QZ_HOME", nullptr);
        data_reset();
        EXPECT_STREQ(data_dir(1), executable_dir().c_str());
        EXPECT_EQ(read_all(at_name.c_str()), "beside");
    }
    // EXPECT failures do not return early, so this cleanup still runs when a check above fails.
    unlink(path.c_str());
}

TEST_F(DataFiles, LowerRanksWinAcrossDirectoriesAndArchives) {
    // Expected winners: a loose file in home over an installed one, an installed loose file over
    // any archive member, aaa.saf's member over zzzz.saf's in the same directory, and a name found
    // only in the home archive.
    user.write("Rutmoor/both.txt", "home");
    install.write("both.txt", "install");
    install.write("loose.txt", "loose");
    install.write("zzzz.saf", saf({{"loose.txt", "from zzzz"}, {"twice.txt", "zzzz"}}));
    install.write("aaa.saf", saf({{"twice.txt", "aaa"}}));
    // An archive in the home directory still ranks after every loose file.
    user.write("Rutmoor/home.saf", saf({{"both.txt", "home archive"}, {"mine.txt", "mine"}}));
    EXPECT_EQ(read_all("@both.txt"), "home");
    EXPECT_EQ(read_all("@loose.txt"), "loose");
    EXPECT_EQ(read_all("@twice.txt"), "aaa");
    EXPECT_EQ(read_all("@mine.txt"), "mine");
    EXPECT_EQ(read_all("@absent.txt"), "<none>");
}

TEST_F(DataFiles, ConfigWrittenThenReadComesFromHome) {
    install.write("config", "shipped\n");
    DataStream *out = data_open("@config", "w");
    ASSERT_NE(out, nullptr);
    // 9 is the length of "volume=7\n", the byte count data_printf returns.
    EXPECT_EQ(data_printf(out, "volume=%d\n", 7), 9);
    data_close(out);
    // The write goes to home although the installation directory already holds config, and reads
    // then find the home copy first.
    EXPECT_EQ(read_whole_file(home + "config"), "volume=7\n");
    EXPECT_EQ(read_all("@config"), "volume=7\n");
}

TEST_F(DataFiles, WritingCreatesParentDirectoriesInHome) {
    // The doubled '/' is accepted, and both demos and demos/new are created under home before the
    // file opens.
    DataStream *out = data_open("@demos//new/run.qzdemo", "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(data_write(out, "abc", 3), 3);
    EXPECT_EQ(data_putc(out, 'd'), 1);
    EXPECT_GE(data_puts(out, "ef"), 0);
    EXPECT_EQ(data_flush(out), 0);
    data_close(out);
    EXPECT_EQ(read_whole_file(home + "demos/new/run.qzdemo"), "abcdef");
}

TEST_F(DataFiles, ArchiveLookupIgnoresCaseAndFindsGzipMembers) {
    install.write("zzzz.saf", saf({{"tracks/Mud/desc", "muddy"},
                                   {"packed.txt.gz", gzip("inflated text")}}));
    // Case is ignored on both sides: upper case in the request matches lower or mixed case in the
    // member name.
    EXPECT_EQ(read_all("@TRACKS/mud/DESC"), "muddy");
    // No member is named packed.txt, so the lookup falls to the ".gz" member and inflates it;
    // asking for the ".gz" name itself returns the compressed bytes unchanged.
    EXPECT_EQ(read_all("@Packed.TXT"), "inflated text");
    EXPECT_EQ(read_all("@packed.txt.gz"), gzip("inflated text"));
}

TEST_F(DataFiles, LooseGzipCopyComesBeforeAnArchiveMember) {
    install.write("shape.shp.gz", gzip("loose copy"));
    install.write("zzzz.saf", saf({{"shape.shp", "member"}}));
    // The directories, including their ".gz" copies, are searched before the index, so the loose
    // gzip file wins over an exactly matching member.
    EXPECT_EQ(read_all("@shape.shp"), "loose copy");
}

TEST_F(DataFiles, DoubledSlashInAMemberNameIsFoundWithOne) {
    // The member name is indexed with runs of '/' collapsed, so the lookup and the names list both
    // use the single-slash form.
    install.write("zzzz.saf", saf({{"tracks//hill///terrain.hf", "hf"}}));
    EXPECT_EQ(read_all("@tracks/hill/terrain.hf"), "hf");
    int count = 0;
    const char *const *names = data_names(&count);
    // The count is 2 because the index also lists zzzz.saf itself as a loose file; the member
    // sorts first because 't' is below 'z'.
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(names[0], "tracks/hill/terrain.hf");
}

TEST_F(DataFiles, MemberReadsStopAtTheMemberSize) {
    // Members lie back to back in the body, so "first\nlast" is directly followed by "NEXT
    // MEMBER", and "12" by "34".
    install.write("zzzz.saf", saf({{"a", "first\nlast"}, {"b", "NEXT MEMBER"}, {"n", "12"}, {"m", "34"}}));
    DataStream *stream = data_open("@a", "rb");
    ASSERT_NE(stream, nullptr);
    char line[64];
    ASSERT_NE(data_gets(stream, line, sizeof line), nullptr);
    EXPECT_STREQ(line, "first\n");
    ASSERT_NE(data_gets(stream, line, sizeof line), nullptr);
    // The member's 10 bytes run out before another line feed, so the last line comes back without
    // one.
    EXPECT_STREQ(line, "last");
    EXPECT_EQ(data_gets(stream, line, sizeof line), nullptr);
    EXPECT_EQ(data_getc(stream), -1);
    EXPECT_EQ(data_read(stream, line, sizeof line), 0);
    // 10 is the member's whole length; the failed reads after the end consumed nothing.
    EXPECT_EQ(data_position(stream), 10);

    // Seeking stays inside the member.
    ASSERT_EQ(data_seek(stream, 6), 1);
    // From offset 6 the remaining bytes are "last"; the read stops at the member end although the
    // archive continues.
    EXPECT_EQ(data_read(stream, line, sizeof line), 4);
    EXPECT_EQ(std::string(line, 4), "last");
    // The member holds 10 bytes, so offset 10 is not below the limit and is refused, as is a
    // negative offset.
    EXPECT_EQ(data_seek(stream, 10), 0);
    EXPECT_EQ(data_seek(stream, -1), 0);
    data_close(stream);

    // The scanner does not run on into the next member's digits either.
    stream = data_open("@n", "rb");
    ASSERT_NE(stream, nullptr);
    int value = 0;
    // Without the member limit %d would run on into the next member and read 1234.
    EXPECT_EQ(data_scan(stream, "%d", &value), 1);
    EXPECT_EQ(value, 12);
    data_close(stream);
}

TEST_F(DataFiles, GetsWithRoomForNothingReadsNothing) {
    install.write("text", "abc");
    DataStream *stream = data_open("@text", "rb");
    ASSERT_NE(stream, nullptr);
    char buffer[4] = "xyz";
    // Size 1 leaves room only for the terminator: the buffer becomes "" and nothing is consumed.
    EXPECT_EQ(data_gets(stream, buffer, 1), nullptr);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(data_gets(stream, buffer, 0), nullptr);
    // Size 3 allows two bytes, and getting "ab" shows the calls before took nothing from the
    // stream.
    EXPECT_EQ(data_gets(stream, buffer, 3), buffer);
    EXPECT_STREQ(buffer, "ab");
    data_close(stream);
}

TEST_F(DataFiles, MalformedArchivesContributeNothing) {
    struct Case {
        const char *what;
        std::string bytes;
    };
    // Makes a member line long enough that the archive reader must reject it as over-long.
    std::string long_name(1030, 'n');
    // Each bad archive starts with a valid "3 m" line, so m staying unfound shows the whole
    // archive is dropped. 4294967299 is 2^32+3, which a size cut to 32 bits would read as 3,
    // exactly the body's length. The zero-byte case needs its explicit length of 18, since the
    // literal would otherwise end at the zero.
    const Case cases[] = {
        {"no end line", "3 m\nabc"},
        {"end of file inside a line", "3 m\n-"},
        {"line without a number", "3 m\nx\n-\nabc"},
        {"negative size", "-3 m\n-\nabc"},
        {"size past the end of the file", "3 m\n9 k\n-\nabc"},
        {"size beyond 32 bits", "4294967299 m\n-\nabc"},
        {"sizes whose sum overflows 32 bits", "2147483647 m\n2147483647 k\n-\nabc"},
        {"over-long line", "3 m\n3 " + long_name + "\n-\nabcdef"},
        {"member line without a name", "3 m\n3 \n-\nabcdef"},
        {"member line without a separator", "3 m\n3\n-\nabcdef"},
        {"zero byte in a line", std::string("3 m\n3 k\0x\n-\nabcdef", 18)},
    };
    // The good archive beside the bad one must keep working in every case.
    install.write("good.saf", saf({{"g", "good"}}));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        install.write("bad.saf", c.bytes);
        // The index is built once, so each rewritten bad.saf needs a reset before it is read.
        data_reset();
        EXPECT_EQ(read_all("@m"), "<none>");
        EXPECT_EQ(read_all("@g"), "good");
        int count = 0;
        const char *const *names = data_names(&count);
        // The three names are the two loose archive files and good.saf's member; bad.saf
        // contributes no members.
        ASSERT_EQ(count, 3);
        EXPECT_STREQ(names[0], "bad.saf");
        EXPECT_STREQ(names[1], "g");
        EXPECT_STREQ(names[2], "good.saf");
        EXPECT_EQ(names[3], nullptr);
    }
}

TEST_F(DataFiles, SizesMayCarryBlanksAndSign) {
    // Leading blanks and a '+' are accepted before a size and a tab works as the separator: m
    // takes "abc", k the next two bytes.
    install.write("zzzz.saf", "  +3 m\n2\tk\n-\nabcde");
    EXPECT_EQ(read_all("@m"), "abc");
    EXPECT_EQ(read_all("@k"), "de");
}

TEST_F(DataFiles, NamesListIsSortedAndDistinct) {
    user.write("Rutmoor/config", "x");
    install.write("config", "y");
    install.write("demos/b.qzdemo", "d");
    install.write("tracks/hill/terrain.hf.gz", gzip("h"));
    // config exists in home, installed and archived, and a appears twice in the archive, yet each
    // is listed once.
    install.write("zzzz.saf", saf({{"config", "z"}, {"a", "1"}, {"a", "2"}, {"B", "3"}}));
    int count = 0;
    const char *const *names = data_names(&count);
    std::vector<std::string> got(names, names + count);
    // "B" sorts before "a" because byte order puts upper case first; loose files keep their ".gz"
    // suffix, and files in subdirectories appear with relative paths.
    std::vector<std::string> want = {"B", "a", "config", "demos/b.qzdemo",
                                     "tracks/hill/terrain.hf.gz", "zzzz.saf"};
    EXPECT_EQ(got, want);
    EXPECT_EQ(names[count], nullptr);
    // Built once: a file written later does not appear.
    data_close(data_open("@later.txt", "w"));
    EXPECT_EQ(data_names(&count), names);
    EXPECT_EQ(count, 6);
}

TEST_F(DataFiles, LinkedDirectoriesAreWalkedButLoopsAreNot) {
    TempDir elsewhere;
    elsewhere.write("y.txt", "y");
    install.write("a/x.txt", "x");
    // again points back into a itself and up points to the installation root, so following either
    // would repeat directories already walked.
    ASSERT_EQ(symlink("../a", install.at("a/again").c_str()), 0);
    ASSERT_EQ(symlink("..", install.at("a/up").c_str()), 0);
    // A link to a directory outside the tree is followed, and its files are listed under the
    // link's name.
    ASSERT_EQ(symlink(elsewhere.path.c_str(), install.at("linked").c_str()), 0);
    int count = 0;
    const char *const *names = data_names(&count);
    std::vector<std::string> got(names, names + count);
    // Exactly these two names: the loops add no repeated entries such as a/again/x.txt.
    EXPECT_EQ(got, (std::vector<std::string>{"a/x.txt", "linked/y.txt"}));
}

TEST_F(DataFiles, RenameMovesHomeFiles) {
    data_close(data_open("@demos/default.qzdemo", "wb"));
    // Both names start with '@', so both become home-directory paths before the rename.
    EXPECT_EQ(data_rename("@demos/default.qzdemo", "@demos/best lap.qzdemo"), 1);
    struct stat info;
    EXPECT_EQ(stat((home + "demos/best lap.qzdemo").c_str(), &info), 0);
    EXPECT_NE(stat((home + "demos/default.qzdemo").c_str(), &info), 0);
    // The source was just moved away, so this rename fails and returns 0.
    EXPECT_EQ(data_rename("@demos/default.qzdemo", "@demos/other.qzdemo"), 0);
    std::string plain = install.at("plain.txt");
    install.write("plain.txt", "p");
    // A plain source path is used as it stands; only the '@' target becomes a home path.
    EXPECT_EQ(data_rename(plain.c_str(), "@moved.txt"), 1);
    EXPECT_EQ(read_whole_file(home + "moved.txt"), "p");
}

TEST_F(DataFiles, DirectoriesDoNotOpenAsFiles) {
    install.write("tracks/hill/desc", "d");
    // The '@' name matches a directory in the installation tree; a plain directory path fails the
    // same way.
    EXPECT_EQ(data_open("@tracks/hill", "rb"), nullptr);
    EXPECT_EQ(data_open(install.path.c_str(), "rb"), nullptr);
}

TEST_F(DataFiles, GzipHeaderFieldsAreSkippedAndBadHeadersFail) {
    // One deflate body is reused with every header, so only the header decides each result.
    std::string body = deflate_raw("payload");
    struct Case {
        const char *what;
        std::string header;
        const char *want;
    };
    // 23 is the 10 fixed bytes plus "name\0" and "comment\0"; 17 is 10 plus a two-byte extra
    // length, its three bytes and two header-check bytes, which are accepted although they are not
    // a real check value.
    const Case cases[] = {
        {"bare", std::string("\x1f\x8b\x08\x00\0\0\0\0\0\x03", 10), "payload"},
        {"name and comment", std::string("\x1f\x8b\x08\x18\0\0\0\0\0\x03name\0comment\0", 23), "payload"},
        {"extra field and header crc", std::string("\x1f\x8b\x08\x06\0\0\0\0\0\x03\x03\0xyz\x12\x34", 17), "payload"},
        {"text flag", std::string("\x1f\x8b\x08\x01\0\0\0\0\0\x03", 10), "payload"},
        {"wrong magic", std::string("\x1f\x8c\x08\x00\0\0\0\0\0\x03", 10), "<none>"},
        {"wrong method", std::string("\x1f\x8b\x07\x00\0\0\0\0\0\x03", 10), "<none>"},
        {"reserved flag", std::string("\x1f\x8b\x08\x20\0\0\0\0\0\x03", 10), "<none>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        install.write("g.gz", c.header + body);
        // The plain path names g without the suffix and still opens through g.gz, so plain names
        // also get the ".gz" fallback with inflation.
        EXPECT_EQ(read_all(install.at("g").c_str()), c.want);
    }
    // Headers cut short by the end of the file.
    install.write("g.gz", std::string("\x1f\x8b\x08\x00\0\0", 6));
    EXPECT_EQ(read_all(install.at("g").c_str()), "<none>");
    install.write("g.gz", std::string("\x1f\x8b\x08\x08\0\0\0\0\0\x03name", 14));
    EXPECT_EQ(read_all(install.at("g").c_str()), "<none>");
}

TEST_F(DataFiles, BrokenGzipDataEndsTheStreamWithoutHanging) {
    std::string text;
    // Varying numbers keep the text from compressing to almost nothing, so half of the packed data
    // still decodes to a sizeable prefix.
    for (int i = 0; i < 4000; i++)
        text += "line " + std::to_string(i * 7919 % 1000) + "\n";
    std::string packed = gzip(text);
    // Cut short: what was inflated is delivered, then the data ends.
    install.write("cut.gz", packed.substr(0, packed.size() / 2));
    std::string got = read_all(install.at("cut").c_str());
    EXPECT_GT(got.size(), 0u);
    EXPECT_LT(got.size(), text.size());
    // What comes out must be an exact prefix of the original: nothing is invented after the cut.
    EXPECT_EQ(got, text.substr(0, got.size()));
    // Garbage after a good start ends the data at the error.
    std::string broken = packed;
    // Everything from a third onward becomes 0xff, so inflating has to stop at an error rather
    // than hang.
    for (size_t i = packed.size() / 3; i < packed.size(); i++)
        broken[i] = char(0xff);
    install.write("broken.gz", broken);
    got = read_all(install.at("broken").c_str());
    EXPECT_LT(got.size(), text.size());
    EXPECT_EQ(got, text.substr(0, got.size()));
    // A member inflates only its own bytes, not the next member's.
    install.write("zzzz.saf", saf({{"half.gz", packed.substr(0, packed.size() / 2)},
                                   {"rest", packed.substr(packed.size() / 2)}}));
    // The reset lets the index see the new zzzz.saf; half.gz's bytes are followed directly by the
    // rest of the same gzip data in the next member.
    data_reset();
    got = read_all("@half");
    EXPECT_GT(got.size(), 0u);
    // Getting less than the full text shows the inflater stopped at the member end, although the
    // next member's bytes would have completed the data.
    EXPECT_LT(got.size(), text.size());
    EXPECT_EQ(got, text.substr(0, got.size()));
}

TEST_F(DataFiles, CompressedStreamsReadByteWiseAndDoNotSeek) {
    std::string text(5000, 'q');
    text += "end\n";
    install.write("big.txt.gz", gzip(text));
    DataStream *stream = data_open("@big.txt", "rb");
    ASSERT_NE(stream, nullptr);
    // Even a seek to 0 is refused on an inflated stream.
    EXPECT_EQ(data_seek(stream, 0), 0);
    std::string got;
    int byte;
    while ((byte = data_getc(stream)) >= 0)
        got += char(byte);
    EXPECT_EQ(got, text);
    // The position counts inflated bytes, 5004 here, not compressed ones.
    EXPECT_EQ(data_position(stream), int(text.size()));
    EXPECT_EQ(data_getc(stream), -1);
    data_close(stream);
}

// The digest of the first megabyte of a file, as data_check computes it.
std::string first_megabyte_digest(const std::string &bytes) {
    uint8_t digest[20];
    char hex[41];
    // Files shorter than 1048576 bytes are hashed whole.
    ripemd160(bytes.data(), std::min<size_t>(bytes.size(), 1048576), digest);
    ripemd160_hex(digest, hex);
    return hex;
}

TEST_F(DataFiles, CheckComparesTheFirstMegabyteOfEachDirectorysArchive) {
    // 1100000 body bytes put the archive past one megabyte, so there are bytes both inside and
    // outside the hashed range.
    std::string archive = saf({{"big", std::string(1100000, 'b')}});
    std::string digest = first_megabyte_digest(archive);
    install.write("zzzz.saf", archive);
    // data_check_digest takes the expected hex digest in place of the build's, so the test can
    // supply its own archive.
    EXPECT_EQ(data_check_digest(digest.c_str()), 1);
    // Bytes past the first megabyte are not part of the check.
    archive[1080000] = 'c';
    install.write("zzzz.saf", archive);
    EXPECT_EQ(data_check_digest(digest.c_str()), 1);
    archive[1000] = 'c';
    install.write("zzzz.saf", archive);
    EXPECT_EQ(data_check_digest(digest.c_str()), 0);
    // A good copy in the home directory passes.
    archive[1000] = 'b';
    user.write("Rutmoor/zzzz.saf", archive);
    // The installed copy still differs at byte 1000, but a good copy in home is enough for the
    // check to pass.
    EXPECT_EQ(data_check_digest(digest.c_str()), 1);
}

TEST_F(DataFiles, CheckPassesOnTheShippedArchiveAndFailsOnAChangedCopy) {
    std::string shipped = read_whole_file(executable_dir() + "zzzz.saf");
    // This test needs the real archive the build places beside the test executable.
    ASSERT_FALSE(shipped.empty()) << "the build puts zzzz.saf beside the executables";
    EXPECT_EQ(first_megabyte_digest(shipped), DATA_ARCHIVE_DIGEST);
    {
        ScopedEnv no_qz("QZ_HOME", nullptr);
        data_reset();
        // With QZ_HOME unset the executable's directory is searched, and the shipped copy there
        // passes.
        EXPECT_EQ(data_check(), 1);
    }
    // Flipping one bit half way into the hashed range works whether the archive is longer or
    // shorter than a megabyte.
    shipped[std::min<size_t>(shipped.size(), 1048576) / 2] ^= 1;   // inside the checked megabyte
    install.write("zzzz.saf", shipped);
    data_reset();
    // QZ_HOME hides the executable's directory again and home has no copy, so only the changed
    // copy is seen.
    EXPECT_EQ(data_check(), 0);
}

TEST_F(DataFiles, FailedCheckSaysWhatItFoundInEachPlace) {
    std::string archive = saf({{"big", std::string(1100000, 'b')}, {"tail", "end"}});
    std::string digest = first_megabyte_digest(archive);
    struct Case {
        const char *what;
        std::string home_copy, install_copy;   // "" for none
        int passes;
        const char *home_finding, *install_finding;
    };
    // 1090000 is past byte 1048576 but before the end of the big member, so the digest matches
    // while members are missing; a cut at 5000 falls inside the hashed range, where it cannot be
    // told apart from another archive.
    const Case cases[] = {
        {"nothing anywhere", "", "", 0, "not there", "not there"},
        // Cut after the checked megabyte: the digest matches, the members past it are lost.
        {"cut short past the digest", "", archive.substr(0, 1090000), 0, "not there",
         "cut short"},
        {"cut short within it", "", archive.substr(0, 5000), 0, "not there",
         "cut short or from another version"},
        {"another archive", "", saf({{"big", std::string(1100000, 'x')}}), 0, "not there",
         "damaged or from another version"},
        // A cut copy in the home directory gives way to the whole one after it.
        {"cut at home, whole installed", archive.substr(0, 1090000), archive, 1, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Both copies are removed first so each case sees only the files it lists.
        std::filesystem::remove(home + "zzzz.saf");
        std::filesystem::remove(install.at("zzzz.saf"));
        if (!c.home_copy.empty())
            user.write("Rutmoor/zzzz.saf", c.home_copy);
        if (!c.install_copy.empty())
            install.write("zzzz.saf", c.install_copy);
        data_reset();
        EXPECT_EQ(data_check_digest(digest.c_str()), c.passes);
        if (c.passes)
            continue;
        std::string places = data_check_places();
        // home ends in '/' and install.path does not, hence the extra '/' in the second pattern.
        EXPECT_NE(places.find("  " + home + "zzzz.saf: " + c.home_finding + "\n"), std::string::npos)
            << places;
        EXPECT_NE(places.find("  " + install.path + "/zzzz.saf: " + c.install_finding + "\n"),
                  std::string::npos)
            << places;
    }
}

// Moving an installation moves its data directory with it, and the path comes out tidy
// whatever the programs' directory looks like.
TEST(DataInstalled, DirectoryFollowsTheProgramsWhereverThePrefixMoves) {
    const char *prefixes[] = {"/usr", "/opt/rutmoor games", "/home/a/My Games//x", "/tmp/p.1"};
    auto installed = [](const std::string &exe_dir) {
        // The result comes from malloc, so it is copied and then freed.
        char *dir = data_installed_dir(exe_dir.c_str());
        std::string text = dir;
        free(dir);
        return text;
    };
    std::string first = installed("/usr/bin/");
    ASSERT_EQ(first.compare(0, 5, "/usr/"), 0) << first;
    // For "/usr/bin/" the result starts with "/usr/"; dropping those four characters of "/usr"
    // leaves the layout part that every other prefix must be followed by.
    std::string below = first.substr(4);   // the part the prefix does not decide
    for (const char *prefix : prefixes) {
        // "/home/a/My Games//x" becomes "/home/a/My Games/x"; spaces and dots inside names stay as
        // they are.
        std::string tidy = std::filesystem::path(prefix).lexically_normal().string();
        // A trailing slash, a missing slash, and "/./" with a doubled '/' must all give the same
        // directory.
        for (const char *bin : {"/bin/", "/bin", "/./bin//"}) {
            std::string got = installed(prefix + std::string(bin));
            EXPECT_EQ(got, tidy + below) << prefix << bin;
            EXPECT_EQ(got.find("/../"), std::string::npos) << got;
            EXPECT_EQ(got.find("//"), std::string::npos) << got;
        }
    }
}

TEST_F(DataFiles, CheckNamesTheLogInTheHomeDirectory) {
    // The log takes its name from the first message of a process, so this runs in a fresh one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Without this variable the log name comes from data_check, in the home directory.
    ScopedEnv no_logfile("KOBU_LOGFILE", nullptr);
    // _exit unwinds nothing, so the fixture's temporary directories are not removed by destructors
    // in the child and it removes them itself; exit code 0 means the logged line reached
    // lastlog.txt.
    EXPECT_EXIT(
        {
            data_reset();
            data_check();
            log("after the check\n");
            log(nullptr);
            std::string text = read_whole_file(home + "lastlog.txt");
            std::filesystem::remove_all(user.path);
            std::filesystem::remove_all(install.path);
            _exit(text.find("after the check") != std::string::npos ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(DataFiles, OpenHomeFolderCreatesItAndHandsItToXdgOpen) {
    TempDir tools;
    std::string seen = tools.at("seen");
    // The fake xdg-open writes its argument to a temporary file and then moves it into place, so
    // the poll never reads a half-written file; mv is given by full path because PATH holds only
    // this directory.
    tools.write("xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > \"" + seen + ".tmp\" && /bin/mv \"" +
                                seen + ".tmp\" \"" + seen + "\"\n");
    chmod(tools.at("xdg-open").c_str(), 0755);
    {
        ScopedEnv path("PATH", tools.path.c_str());
        open_home_folder();
    }
    struct stat info;
    EXPECT_EQ(stat(home.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    std::string got;
    // The script may finish after open_home_folder returns, so the file is polled up to 500 times
    // at 10 ms intervals.
    for (int i = 0; i < 500 && got.empty(); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        got = read_whole_file(seen);
    }
    // The folder is passed without the trailing '/' that data_dir(0) carries.
    EXPECT_EQ(got, user.path + "/Rutmoor");
}

TEST_F(DataFiles, OpenHomeFolderWithoutXdgOpenDoesNothing) {
    TempDir empty;
    ScopedEnv path("PATH", empty.path.c_str());
    // No xdg-open is on PATH, yet the home directory is still created and the call returns
    // normally.
    open_home_folder();
    struct stat info;
    EXPECT_EQ(stat(home.c_str(), &info), 0);
}

}  // namespace
