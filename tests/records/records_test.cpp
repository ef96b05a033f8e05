// The record database's rules that need no server: reading a record line back, following a
// record file as a station writes it, the note of what was sent, the report's counting, the
// times an operator gives and the database setting.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "back_off.h"
#include "conninfo_check.h"
#include "firmware_fixtures.h"
#include "forwarder.h"
#include "made_records.h"
#include "outbox_reader.h"
#include "record_id.h"
#include "record_json.h"
#include "record_time.h"
#include "station_status.h"
#include "upgrade_types.h"
#include "utc_time.h"
#include "yield_report.h"

namespace qvlink::records {
namespace {

using namespace qvlink::record;

using json = nlohmann::json;

json GoodRecord() {
    return json::parse(test::MadeRecordLine(0, "line-1"));
}

json SchemaOneRecord() {
    json record = GoodRecord();
    record.erase("record_id");
    record.erase("station");
    record["schema"] = 1;
    return record;
}

struct LineCase {
    const char* name;
    std::function<void(json&)> edit;  // applied to a good schema 2 line
    std::string raw;                  // else this line as it is
    const char* why;                  // a part of the refusal; empty: taken
};

void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.name;
}

class ParseRecordLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ParseRecordLineTest, TakesARecordOrNamesWhatIsWrong) {
    const LineCase& c = GetParam();
    std::string line = c.raw;
    if (c.edit) {
        json record = GoodRecord();
        c.edit(record);
        line = record.dump();
    }
    RecordRow row;
    const Status read = ParseRecordLine(line, row);
    const std::string& why = read.message();
    if (*c.why == '\0') {
        EXPECT_TRUE(read.ok()) << why;
    } else {
        EXPECT_EQ(read.kind(), StatusKind::Invalid);
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ParseRecordLineTest,
    ::testing::Values(
        LineCase{"Schema2", [](json&) {}, "", ""},
        LineCase{"Schema1", [](json& r) { r = SchemaOneRecord(); }, "", ""},
        LineCase{"NotJson", nullptr, R"({"schema":2,"port":)", "not a JSON object"},
        LineCase{"JsonArray", nullptr, "[2]", "not a JSON object"},
        LineCase{"UnknownSchema", [](json& r) { r["schema"] = 7; }, "", "schema 7"},
        LineCase{"SchemaAsText", [](json& r) { r["schema"] = "2"; }, "", "field \"schema\""},
        LineCase{"NoPort", [](json& r) { r.erase("port"); }, "", "no field \"port\""},
        LineCase{"ResultAsText", [](json& r) { r["result"] = "1000"; }, "",
                 "field \"result\" is not"},
        LineCase{"ResultAsFraction", [](json& r) { r["result"] = 1000.5; }, "",
                 "field \"result\" is not"},
        LineCase{"ReceiverTooBig", [](json& r) { r["receiver"] = 1LL << 40; }, "",
                 "field \"receiver\" is not"},
        LineCase{"ResentPastSigned64Bits",
                 [](json& r) { r["resent"] = std::numeric_limits<std::uint64_t>::max(); }, "",
                 "field \"resent\" is not a smaller number"},
        LineCase{"FirmwareSizeJustPastSigned64Bits",
                 [](json& r) { r["firmware_size"] = std::uint64_t{1} << 63; }, "",
                 "field \"firmware_size\" is not a smaller number"},
        LineCase{"ResentAtTheLargestSigned64Bits",
                 [](json& r) { r["resent"] = std::numeric_limits<std::int64_t>::max(); }, "", ""},
        LineCase{"ProtocolAsNumber", [](json& r) { r["protocol"] = 3; }, "",
                 "field \"protocol\" is not"},
        LineCase{"TransferSecondsAsText", [](json& r) { r["transfer_seconds"] = "1"; }, "",
                 "field \"transfer_seconds\" is not"},
        LineCase{"NoRecordId", [](json& r) { r.erase("record_id"); }, "", "no field \"record_id\""},
        LineCase{"ShortRecordId", [](json& r) { r["record_id"] = "b253e9cb-f2fe-4438-a936"; }, "",
                 "field \"record_id\" is not a UUID"},
        LineCase{"RecordIdWithoutDashes",
                 [](json& r) { r["record_id"] = "b253e9cbxf2fex4438xa936x23c6a2a5157e"; }, "",
                 "field \"record_id\" is not a UUID"},
        LineCase{"RecordIdNotHex",
                 [](json& r) { r["record_id"] = "g253e9cb-f2fe-4438-a936-23c6a2a5157e"; }, "",
                 "field \"record_id\" is not a UUID"},
        LineCase{"NoStation", [](json& r) { r.erase("station"); }, "", "no field \"station\""},
        LineCase{"StartWithOffset", [](json& r) { r["start"] = "2026-01-05T06:00:00.000+01:00"; },
                 "", "field \"start\" is not a UTC time"},
        LineCase{"EndOnNoDay", [](json& r) { r["end"] = "2026-02-30T06:00:00.000Z"; }, "",
                 "field \"end\" is not a UTC time"},
        LineCase{"StartInYearZero", [](json& r) { r["start"] = "0000-01-01T00:00:00.000Z"; }, "",
                 "field \"start\" is not a UTC time"},
        // What the database would refuse, and with it the rest of the batch.
        LineCase{"LeapSecondWithFraction", [](json& r) { r["start"] = "2025-03-04T23:59:60.5Z"; },
                 "", "field \"start\" is not a UTC time"},
        LineCase{"LeapSecond", [](json& r) { r["end"] = "2025-03-04T23:59:60Z"; }, "", ""},
        LineCase{"StationPastTheIndex", [](json& r) { r["station"] = std::string(2800, 's'); }, "",
                 "field \"station\" is longer than 1000 bytes"},
        LineCase{"HostPastTheIndex",
                 [](json& r) {
                     r = SchemaOneRecord();
                     r["host"] = std::string(1001, 'h');
                 },
                 "", "field \"host\" is longer than 1000 bytes"},
        LineCase{"Sha256Short", [](json& r) { r["firmware_sha256"] = std::string(63, 'a'); }, "",
                 "field \"firmware_sha256\" is not 64 hex digits"},
        LineCase{"Sha256UpperCase", [](json& r) { r["firmware_sha256"] = std::string(64, 'A'); },
                 "", "field \"firmware_sha256\" is not 64 hex digits"},
        LineCase{"Crc32LowerCase", [](json& r) { r["firmware_crc32"] = "699cccf0"; }, "",
                 "field \"firmware_crc32\" is not 8 hex digits"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseRecordLine, ASchema2LineIsReadFieldByField) {
    json record = GoodRecord();
    record["record_id"] = "B253E9CB-F2FE-4438-A936-23C6A2A5157E";
    record["transfer_seconds"] = 41.5;
    record["port"] = std::string("CO\0M1", 5);
    record["protocol"] = std::string("block\0crc", 9);
    RecordRow row;
    const Status read = ParseRecordLine(record.dump(), row);
    ASSERT_TRUE(read.ok()) << read.ToString();
    EXPECT_EQ(row.recordId, "b253e9cb-f2fe-4438-a936-23c6a2a5157e");
    EXPECT_EQ(row.schema, 2);
    EXPECT_EQ(row.station, "line-1");
    EXPECT_EQ(row.host, "bench-host");
    EXPECT_EQ(row.start, "2026-01-05T06:00:00.000Z");
    EXPECT_EQ(row.result, 1000);
    EXPECT_EQ(row.transferSeconds, 41.5);
    EXPECT_EQ(row.burnSeconds, std::nullopt);
    EXPECT_EQ(row.firmwareSize, 1048614);
    // The database's text holds no NUL, and refuses a whole batch for one.
    EXPECT_EQ(row.port, "CO\xEF\xBF\xBDM1");
    EXPECT_EQ(row.protocol,
              "block\xEF\xBF\xBD"
              "crc");
}

TEST(ParseRecordLine, ASchema1LineGetsAnIdThatFollowsItsBytes) {
    const auto idOf = [](const std::string& line) {
        RecordRow row;
        const Status read = ParseRecordLine(line, row);
        EXPECT_TRUE(read.ok()) << read.ToString();
        EXPECT_EQ(row.station, "bench-host") << "a schema 1 line's station is its host";
        return row.recordId;
    };
    json record = SchemaOneRecord();
    const std::string id = idOf(record.dump());
    EXPECT_TRUE(IsUuidText(id)) << id;
    EXPECT_EQ(idOf(record.dump()), id);
    record["receiver"] = 2;
    EXPECT_NE(idOf(record.dump()), id);
    EXPECT_NE(idOf(SchemaOneRecord().dump(4)), id) << "other bytes, another line";
}

// A record file in a scratch folder, written as a station writes it.
class OutboxReaderTest : public ::testing::Test {
  protected:
    // Line `index` of a station's record, the same each time it is asked for.
    std::string Line(long index) {
        std::string& line = lines_[index];
        if (line.empty()) line = test::MadeRecordLine(index, "line-1") + "\n";
        return line;
    }
    static std::string IdOf(const std::string& line) {
        RecordRow row;
        const Status read = ParseRecordLine(line.substr(0, line.find('\n')), row);
        EXPECT_TRUE(read.ok()) << read.ToString();
        return row.recordId;
    }
    static std::vector<std::string> Ids(const OutboxBatch& batch) {
        std::vector<std::string> ids;
        for (const RecordRow& row : batch.rows) ids.push_back(row.recordId);
        return ids;
    }
    static void Append(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary | std::ios::app) << text;
    }
    void Append(const std::string& text) const { Append(path_, text); }
    // Follows the file and reads everything after `cursor`, which moves past it.
    OutboxBatch ReadAll(OutboxCursor& cursor, std::string* notice = nullptr) {
        std::string said;
        EXPECT_TRUE(reader_.Follow(cursor, &said).ok());
        if (notice) *notice = said;
        OutboxBatch batch = reader_.Read(cursor, 1000);
        cursor = batch.next;
        return batch;
    }

    test::ScratchDir dir_;
    const std::string path_ = (dir_.Path() / "upgrades.jsonl").string();
    OutboxReader reader_{path_};
    std::map<long, std::string> lines_;
};

TEST_F(OutboxReaderTest, AHalfWrittenLineWaitsForItsNewline) {
    const std::string first = Line(0), second = Line(1);
    Append(first + second.substr(0, 100));
    OutboxCursor cursor;
    std::string notice;
    ASSERT_TRUE(reader_.Follow(cursor, &notice).ok());
    EXPECT_EQ(reader_.Backlog(cursor), 1u);
    OutboxBatch batch = reader_.Read(cursor, 1000);
    EXPECT_EQ(Ids(batch), std::vector{IdOf(first)});
    EXPECT_TRUE(batch.skipped.empty());
    EXPECT_EQ(batch.next.offset, first.size());
    EXPECT_EQ(batch.next.line, 1u);
    cursor = batch.next;
    EXPECT_EQ(reader_.Read(cursor, 1000).next, cursor);
    Append(second.substr(100));
    EXPECT_EQ(reader_.Backlog(cursor), 1u);
    EXPECT_EQ(Ids(ReadAll(cursor)), std::vector{IdOf(second)});
    EXPECT_EQ(cursor.offset, first.size() + second.size());
}

TEST_F(OutboxReaderTest, BlankLinesAreNeitherRowsNorSkipped) {
    const std::string text = "\n" + Line(0) + " \t\r\n\n" + Line(1) + "\n";
    Append(text);
    OutboxCursor cursor;
    const OutboxBatch batch = ReadAll(cursor);
    EXPECT_EQ(Ids(batch), (std::vector{IdOf(Line(0)), IdOf(Line(1))}));
    EXPECT_TRUE(batch.skipped.empty());
    EXPECT_EQ(cursor.line, 6u);
    EXPECT_EQ(cursor.offset, text.size());
}

TEST_F(OutboxReaderTest, LinesThatAreNoRecordAreSkippedByNumberAndTheRestRead) {
    json tooLong = GoodRecord(), nearlyTooLong = GoodRecord();
    tooLong["firmware"] = std::string(OutboxReader::MAX_LINE, 'x');
    nearlyTooLong["firmware"] = std::string(OutboxReader::MAX_LINE - 1000, 'x');
    const std::vector<std::string> lines = {Line(0),
                                            "garbage\n",
                                            Line(1),
                                            "{\"schema\":2}\n",
                                            tooLong.dump() + "\n",
                                            nearlyTooLong.dump() + "\n",
                                            Line(2)};
    for (const std::string& line : lines) Append(line);
    OutboxCursor cursor;
    const OutboxBatch batch = ReadAll(cursor);
    EXPECT_EQ(Ids(batch),
              (std::vector{IdOf(lines[0]), IdOf(lines[2]), IdOf(lines[5]), IdOf(lines[6])}));
    ASSERT_EQ(batch.skipped.size(), 3u);
    EXPECT_EQ(batch.skipped[0].line, 2u);
    EXPECT_EQ(batch.skipped[0].why, "not a JSON object");
    EXPECT_EQ(batch.skipped[1].line, 4u);
    EXPECT_EQ(batch.skipped[1].why, "no field \"start\"");
    EXPECT_EQ(batch.skipped[2].line, 5u);
    EXPECT_EQ(batch.skipped[2].why, "a line of more than 1 MiB");
    EXPECT_EQ(cursor.line, 7u);
}

TEST_F(OutboxReaderTest, BatchesAndBacklogCountWholeLines) {
    Append(Line(0) + "garbage\n" + Line(1) + Line(2) + Line(3) + Line(4).substr(0, 10));
    OutboxCursor cursor;
    std::string notice;
    ASSERT_TRUE(reader_.Follow(cursor, &notice).ok());
    EXPECT_EQ(reader_.Backlog(cursor), 5u);
    const OutboxBatch first = reader_.Read(cursor, 2);
    EXPECT_EQ(first.rows.size() + first.skipped.size(), 2u);
    EXPECT_EQ(first.next.line, 2u);
    EXPECT_EQ(reader_.Backlog(first.next), 3u);
    EXPECT_EQ(reader_.Backlog(cursor), 5u) << "counted from the cursor it is given";
    const OutboxBatch second = reader_.Read(first.next, 2);
    EXPECT_EQ(Ids(second), (std::vector{IdOf(Line(1)), IdOf(Line(2))}));
    Append(Line(4).substr(10) + Line(5));
    EXPECT_EQ(reader_.Backlog(second.next), 3u);
}

TEST_F(OutboxReaderTest, AFileCutShorterThanTheCursorIsReadFromItsBeginning) {
    Append(Line(0) + Line(1) + Line(2));
    OutboxCursor cursor;
    ReadAll(cursor);
    std::filesystem::resize_file(path_, Line(0).size());
    std::string notice;
    const OutboxBatch again = ReadAll(cursor, &notice);
    EXPECT_NE(notice.find("cut short"), std::string::npos) << notice;
    EXPECT_EQ(Ids(again), std::vector{IdOf(Line(0))});
}

TEST_F(OutboxReaderTest, AFileRenamedOverThePathIsReadFromItsBeginning) {
    Append(Line(0) + Line(1) + Line(2));
    OutboxCursor cursor;
    ReadAll(cursor);
    const std::string before = cursor.file;
    const std::string fresh = path_ + ".fresh";
    Append(fresh, Line(10) + Line(11) + Line(12) + Line(13));
    std::filesystem::rename(fresh, path_);
    std::string notice;
    const OutboxBatch batch = ReadAll(cursor, &notice);
    EXPECT_NE(notice.find("is a new one"), std::string::npos) << notice;
    EXPECT_NE(cursor.file, before);
    EXPECT_EQ(Ids(batch),
              (std::vector{IdOf(Line(10)), IdOf(Line(11)), IdOf(Line(12)), IdOf(Line(13))}));
}

TEST_F(OutboxReaderTest, AFileMovedAwayIsReadToItsEndBeforeTheNewOne) {
    Append(Line(0) + Line(1) + Line(2));
    OutboxCursor cursor;
    std::string notice;
    ASSERT_TRUE(reader_.Follow(cursor, &notice).ok());
    cursor = reader_.Read(cursor, 1).next;
    const std::string old = path_ + ".1";
    std::filesystem::rename(path_, old);
    Append(Line(10));
    Append(old, Line(3));  // its writer still had it open
    const OutboxBatch rest = ReadAll(cursor, &notice);
    EXPECT_EQ(notice, "");
    EXPECT_EQ(Ids(rest), (std::vector{IdOf(Line(1)), IdOf(Line(2)), IdOf(Line(3))}));
    const OutboxBatch fresh = ReadAll(cursor, &notice);
    EXPECT_NE(notice.find("is a new one"), std::string::npos) << notice;
    EXPECT_EQ(Ids(fresh), std::vector{IdOf(Line(10))});
}

// A file rewritten in place keeps its identity and may be no shorter than the cursor: only the
// bytes before the cursor tell that it is another file. Each way is met by a reader still
// following it and by the next run's reader with the saved cursor.
struct Rewrite {
    const char* name;
    std::function<void(const std::string& path, const std::string& other)> apply;
};

void PrintTo(const Rewrite& c, std::ostream* out) {
    *out << c.name;
}

class OutboxRewriteTest : public OutboxReaderTest, public ::testing::WithParamInterface<Rewrite> {};

TEST_P(OutboxRewriteTest, IsSentFromItsBeginning) {
    Append(Line(0) + Line(1) + Line(2));
    std::string other;
    for (long i = 10; i < 15; ++i) other += Line(i);
    for (const bool nextRun : {false, true}) {
        SCOPED_TRACE(nextRun ? "the next run" : "the same run");
        std::filesystem::remove(path_);
        Append(Line(0) + Line(1) + Line(2));
        OutboxReader reader(path_);
        OutboxCursor cursor;
        std::string notice;
        ASSERT_TRUE(reader.Follow(cursor, &notice).ok());
        cursor = reader.Read(cursor, 1000).next;
        ASSERT_EQ(cursor.line, 3u);
        GetParam().apply(path_, other);
        OutboxReader again(path_);
        OutboxReader& follows = nextRun ? again : reader;
        notice.clear();
        ASSERT_TRUE(follows.Follow(cursor, &notice).ok());
        EXPECT_NE(notice, "") << "the operator is told";
        std::vector<std::string> ids = Ids(follows.Read(cursor, 1000));
        std::vector<std::string> want;
        for (long i = 10; i < 15; ++i) want.push_back(IdOf(Line(i)));
        EXPECT_EQ(ids, want);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, OutboxRewriteTest,
    ::testing::Values(Rewrite{"CopiedOver",
                              [](const std::string& path, const std::string& other) {
                                  std::ofstream(path, std::ios::binary | std::ios::trunc) << other;
                              }},
                      Rewrite{"CutAndGrownAgain",
                              [](const std::string& path, const std::string& other) {
                                  std::filesystem::resize_file(path, 0);
                                  std::ofstream(path, std::ios::binary | std::ios::app) << other;
                              }},
                      Rewrite{"SameLengthOtherBytes",
                              [](const std::string& path, const std::string& other) {
                                  std::fstream file(
                                      path, std::ios::binary | std::ios::in | std::ios::out);
                                  file << other;
                              }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OutboxReaderTest, AFileMovedAwayUnsentIsFinishedByTheNextRunBeforeTheNewOne) {
    Append(Line(0) + Line(1) + Line(2));
    OutboxCursor cursor;
    std::string notice;
    ASSERT_TRUE(reader_.Follow(cursor, &notice).ok());
    cursor = reader_.Read(cursor, 1).next;
    const std::string moved = (dir_.Path() / "moved.jsonl").string();
    std::filesystem::rename(path_, moved);
    Append(Line(10));
    ASSERT_TRUE(reader_.Follow(cursor, &notice).ok());
    EXPECT_EQ(cursor.path, std::filesystem::canonical(moved).string())
        << "the cursor says where the unsent lines went";
    const std::optional<Unsent> unsent = reader_.Count(cursor);
    ASSERT_TRUE(unsent);
    EXPECT_EQ(unsent->lines, 3u);
    EXPECT_EQ(unsent->movedLines, 2u);
    EXPECT_EQ(unsent->movedTo, cursor.path);

    // The run ends here; the next one begins with the saved cursor.
    OutboxReader next(path_);
    ASSERT_TRUE(next.Follow(cursor, &notice).ok());
    EXPECT_NE(notice.find(cursor.path), std::string::npos) << notice;
    OutboxBatch rest = next.Read(cursor, 1000);
    EXPECT_EQ(Ids(rest), (std::vector{IdOf(Line(1)), IdOf(Line(2))}));
    cursor = rest.next;
    ASSERT_TRUE(next.Follow(cursor, &notice).ok());
    EXPECT_EQ(Ids(next.Read(cursor, 1000)), std::vector{IdOf(Line(10))});
}

TEST_F(OutboxReaderTest, AFileAtRestIsReadWithItsLastLineWithoutNewline) {
    const std::string last = Line(1);
    Append(Line(0) + last.substr(0, last.size() - 1) + " ");
    std::vector<std::string> ids;
    ASSERT_TRUE(ReadWholeFile(path_, 1, [&](const OutboxBatch& batch) {
                    for (const RecordRow& row : batch.rows) ids.push_back(row.recordId);
                }).ok());
    EXPECT_EQ(ids, (std::vector{IdOf(Line(0)), IdOf(last)}));
}

TEST_F(OutboxReaderTest, ANewReaderGoesOnFromItsFilesCursorOnly) {
    std::string notice;
    OutboxCursor cursor;
    const Status none = reader_.Follow(cursor, &notice);
    EXPECT_FALSE(none.ok());
    EXPECT_EQ(none.kind(), StatusKind::NotFound) << "no file yet is no fault";
    Append(Line(0) + Line(1));
    ReadAll(cursor);
    Append(Line(2));
    OutboxReader again(path_);
    OutboxCursor resumed = cursor;
    ASSERT_TRUE(again.Follow(resumed, &notice).ok());
    EXPECT_EQ(resumed, cursor);
    EXPECT_EQ(Ids(again.Read(resumed, 1000)), std::vector{IdOf(Line(2))});

    OutboxReader another(path_);
    OutboxCursor other{"1:2", cursor.offset, cursor.line};
    ASSERT_TRUE(another.Follow(other, &notice).ok());
    EXPECT_NE(notice.find("not the one sent before"), std::string::npos) << notice;
    EXPECT_EQ(another.Read(other, 1000).rows.size(), 3u);
}

TEST(OutboxCursor, SavedAndLoaded) {
    test::ScratchDir dir;
    const std::string path = (dir.Path() / "upgrades.jsonl.sent").string();
    std::string notice;
    EXPECT_EQ(LoadCursor(path, &notice), OutboxCursor{});
    EXPECT_EQ(notice, "") << "no cursor yet is the start, and no news";
    const OutboxCursor cursor{"2049:123456", 1ULL << 40, 99};
    ASSERT_TRUE(SaveCursor(path, cursor).ok());
    EXPECT_EQ(LoadCursor(path, &notice), cursor);
    EXPECT_EQ(notice, "");
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
}

TEST(OutboxCursor, ADamagedCursorIsTheStartAndSaysSo) {
    test::ScratchDir dir;
    const std::string path = (dir.Path() / "upgrades.jsonl.sent").string();
    for (const std::string& damaged : {
             std::string(""),
             std::string("garbage"),
             std::string(R"({"file":"2049:1","offset":5})"),
             std::string(R"({"file":2049,"offset":5,"line":1})"),
             std::string(R"({"file":"2049:1","offset":-5,"line":1})"),
             std::string(R"({"file":"2049:1","offs)"),
             std::string(R"(["2049:1",5,1])"),
         }) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged;
        std::string notice;
        EXPECT_EQ(LoadCursor(path, &notice), OutboxCursor{}) << damaged;
        EXPECT_NE(notice.find("damaged"), std::string::npos) << damaged;
        EXPECT_NE(notice.find(path), std::string::npos) << notice;
    }
}

RecordRow Row(const std::string& id, const std::string& station, const std::string& port,
              const std::string& start, int result, const std::string& text = "",
              const std::string& phase = "done") {
    RecordRow row;
    row.recordId = id;
    row.station = station;
    row.port = port;
    row.start = start;
    row.result = result;
    row.resultText = text;
    row.phase = phase;
    row.firmware = "quorvane.bin";
    row.firmwareSha256 = std::string(64, 'a');
    return row;
}

// Two ports of one station: every kind of ending, and one record whose line is there twice.
std::vector<RecordRow> KnownRows() {
    const std::string t = "2026-01-05T06:00:";
    return {
        Row("1", "st-a", "COM1", t + "00.000Z", BLOCK_COMPLETED),
        Row("2", "st-a", "COM1", t + "10.000Z", BULK_COMPLETED),
        Row("3", "st-a", "COM1", t + "20.000Z", BLOCK_BURN_ERROR, "Burning Error", "burn"),
        Row("4", "st-a", "COM1", t + "30.000Z", RECEIVER_ABORT, "Receiver Abort"),
        Row("5", "st-a", "COM1", t + "40.000Z", USER_ABORT, "Stopped"),
        Row("6", "st-a", "COM2", t + "00.000Z", DEVICE_CHECKSUM_ERROR, "Checksum Error",
            "transfer"),
        Row("7", "st-a", "COM2", t + "10.000Z", PORT_LOST, "Port Lost", "transfer"),
        Row("8", "st-a", "COM2", t + "20.000Z", DEVICE_CHECKSUM_ERROR, "Checksum Error",
            "transfer"),
        Row("9", "st-a", "COM2", t + "30.000Z", BLOCK_COMPLETED),
        Row("1", "st-a", "COM1", t + "00.000Z", BLOCK_COMPLETED),
    };
}

TEST(ReportCounter, CountsEachRecordOnceWithYieldAndCausesInOrder) {
    ReportCounter counter({});
    for (const RecordRow& row : KnownRows()) counter.Add(row);
    const YieldReport report = counter.Take();
    const std::string sha(64, 'a');
    // CSV is one table: the yield unless the causes are asked for.
    const std::string yieldCsv =
        "station,port,firmware,sha256,completed,failed,stopped,first_pass_yield\n"
        "st-a,COM1,quorvane.bin," +
        sha +
        ",2,2,1,0.5000\n"
        "st-a,COM2,quorvane.bin," +
        sha + ",1,3,0,0.2500\n";
    EXPECT_EQ(FormatReport(report, true), yieldCsv);
    EXPECT_EQ(FormatReport(report, true, ReportTable::Yield), yieldCsv);
    EXPECT_EQ(FormatReport(report, true, ReportTable::Causes),
              "result,phase,count,share,cumulative_share\n"
              "Checksum Error,transfer,2,0.4000,0.4000\n"
              "Burning Error,burn,1,0.2000,0.6000\n"
              "Port Lost,transfer,1,0.2000,0.8000\n"
              "Receiver Abort,done,1,0.2000,1.0000\n");
    const std::string table = FormatReport(report, false);
    EXPECT_NE(table.find("COM1  quorvane.bin  aaaaaaaaaaaa          2       2        1            "
                         "50.0 %\n"),
              std::string::npos)
        << table;
    EXPECT_NE(table.find("Failure causes\nresult          phase     count   share  cumulative\n"
                         "Checksum Error  transfer      2  40.0 %      40.0 %\n"),
              std::string::npos)
        << table;
}

TEST(ReportCounter, ANameWithACommaOrQuoteIsOneCsvField) {
    ReportCounter counter({});
    counter.Add(Row("1", "line \"7\", east", "COM1", "2026-01-05T06:00:00.000Z", BLOCK_COMPLETED));
    const std::string csv = FormatReport(counter.Take(), true);
    EXPECT_NE(csv.find("\n\"line \"\"7\"\", east\",COM1,"), std::string::npos) << csv;
}

TEST(ReportCounter, ControlCharactersAreShownEscapedAndPrintableTextAsItIs) {
    ReportCounter counter({});
    counter.Add(Row("1", "\x1b[31m线3\x07", "COM1\r\x7f", "2026-01-05T06:00:00.000Z",
                    BLOCK_BURN_ERROR,
                    "Burning\xc2\x85"
                    "Error\x1b]0;x\x07",
                    "burn\n"));
    const YieldReport report = counter.Take();
    for (const bool csv : {false, true}) {
        const std::string text = csv ? FormatReport(report, true, ReportTable::Yield) +
                                           FormatReport(report, true, ReportTable::Causes)
                                     : FormatReport(report, false);
        const char* separator = csv ? "," : "  ";
        EXPECT_NE(text.find(std::string("\\x1b[31m线3\\x07") + separator + "COM1\\x0d\\x7f"),
                  std::string::npos)
            << text;
        EXPECT_NE(
            text.find(std::string("Burning\\u0085Error\\x1b]0;x\\x07") + separator + "burn\\x0a"),
            std::string::npos)
            << text;
        for (const char c : text) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20);
        EXPECT_EQ(text.find("\x7f"), std::string::npos);
        EXPECT_EQ(text.find("\xc2\x85"), std::string::npos);
    }
}

TEST(ReportCounter, NoFailuresAndNoTriesReadAsSuch) {
    ReportCounter counter({});
    counter.Add(Row("1", "st-a", "COM1", "2026-01-05T06:00:00.000Z", USER_ABORT, "Stopped"));
    const std::string table = FormatReport(counter.Take(), false);
    EXPECT_NE(table.find("st-a     COM1  quorvane.bin  aaaaaaaaaaaa          0       0        1  "
                         "               -\n"),
              std::string::npos)
        << table;
    EXPECT_NE(table.find("Failure causes\nnone\n"), std::string::npos) << table;
}

TEST(ReportCounter, SinceUntilAndStationChooseTheRecords) {
    struct Case {
        ReportFilter filter;
        long long receivers;
    };
    for (const Case& c : {
             Case{{}, 11},
             Case{{"2026-01-05T06:00:20Z", ""}, 6},
             Case{{"2026-01-05T06:00:20.001Z", ""}, 4},
             Case{{"", "st-b"}, 2},
             Case{{"2026-01-05T06:00:10Z", "st-b"}, 1},
             Case{{"", "st-c"}, 0},
             // A receiver started exactly at `until` is the next range's.
             Case{{"", "", "2026-01-05T06:00:20Z"}, 5},
             Case{{"2026-01-05T06:00:10Z", "", "2026-01-05T06:00:30Z"}, 4},
             Case{{"2026-01-05T06:00:10Z", "st-b", "2026-01-05T06:00:50Z"}, 0},
             Case{{"", "st-b", "2026-01-05T06:00:50.001Z"}, 2},
         }) {
        ReportCounter counter(c.filter);
        for (const RecordRow& row : KnownRows()) counter.Add(row);
        counter.Add(Row("b1", "st-b", "COM1", "2026-01-05T06:00:00.000Z", BLOCK_COMPLETED));
        counter.Add(Row("b2", "st-b", "COM1", "2026-01-05T06:00:50.000Z", PORT_LOST, "Port Lost"));
        long long receivers = 0;
        for (const YieldRow& row : counter.Take().yields)
            receivers += row.completed + row.failed + row.stopped;
        EXPECT_EQ(receivers, c.receivers)
            << c.filter.since << " " << c.filter.station << " " << c.filter.until;
    }
}

TEST(RecordTime, TimesAnOperatorGives) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"2025-03-01", "2025-03-01T00:00:00Z"},
        {"2025-03-01Z", "2025-03-01T00:00:00Z"},
        {"2025-03-01T08:00", "2025-03-01T08:00:00Z"},
        {"2025-03-01 08:00:30", "2025-03-01T08:00:30Z"},
        {"2025-03-01T08:00:30Z", "2025-03-01T08:00:30Z"},
        {"2024-02-29", "2024-02-29T00:00:00Z"},
        {"2025-02-29", std::nullopt},
        {"2025-03-01T24:00", std::nullopt},
        {"2025-3-1", std::nullopt},
        {"0000-01-01", std::nullopt},
        {"yesterday", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        std::string time;
        const Status read = ReadUtcTime(text, &time);
        EXPECT_EQ(read.ok() ? std::optional<std::string>(time) : std::nullopt, expected) << text;
        EXPECT_EQ(read.kind(), expected ? StatusKind::Ok : StatusKind::Usage) << text;
    }
}

TEST(RecordTime, RecordTimesInMicroseconds) {
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"1970-01-01T00:00:01.5Z", 1500000},
        {"1970-01-01T00:00:00.000001Z", 1},
        {"2025-03-01T12:34:56.789Z", 1740832496789000},
        {"1969-12-31T23:59:59.000Z", -1000000},
        {"1970-01-01T00:00:00.0000001Z", std::nullopt},
        {"2025-03-01T12:34:56.789", std::nullopt},
        {"2025-03-01T12:34:56,789Z", std::nullopt},
        {"2025-03-01T12:60:00Z", std::nullopt},
        {"2025-03-01 12:34:56Z", std::nullopt},
        {"2025-03-01T12:34:56.Z", std::nullopt},
        {"0000-03-01T12:34:56Z", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(UtcMicros(text), expected) << text;
}

TEST(ConnInfo, SettingsWithoutAPassword) {
    const std::pair<const char*, const char*> cases[] = {
        {"host=db1 dbname=qvlink user=line1", ""},
        {"postgresql://line1@db1:5433/qvlink?sslmode=verify-full", ""},
        {"", "is empty"},
        {" \t", "is empty"},
        {"host=db1 password=secret", ".pgpass"},
        {"postgresql://line1:secret@db1/qvlink", ".pgpass"},
        {"host='db1", "not understood"},
        {"colour=blue", "not understood"},
        // Not understood, and the password in them never shown.
        {"host=db1 password=secret sslmode='require", "\"host=db1 password=*** sslmode='require\""},
        {"host=db1 password = 'sec ret secret' colour=blue", "password = *** colour=blue"},
        {"host=db1 password=secret secret", "not understood"},
        {"postgresql://line1:secret@db1/qvlink?colour=blue", "line1:***@db1"},
        {"postgresql://line1@db1/qvlink?password=secret&colour=blue", "?password=***&colour"},
    };
    for (const auto& [conninfo, refusal] : cases) {
        const Status status = CheckConnInfo(conninfo);
        EXPECT_EQ(status.ok(), *refusal == '\0') << conninfo;
        EXPECT_NE(status.ToString().find(refusal), std::string::npos) << status.ToString();
        EXPECT_EQ(status.ToString().find("secret"), std::string::npos) << status.ToString();
    }
}

TEST(ForwarderStateText, TheStateInTheOperatorsWords) {
    setenv("TZ", "UTC", 1);
    tzset();
    const auto state = [](std::uint64_t unsent, bool connected, std::string error) {
        ForwarderState s;
        s.unsent = unsent;
        s.connected = connected;
        s.error = error.empty() ? Status::Ok() : Status::Error(StatusKind::Lost, std::move(error));
        s.oldestUnsent = unsent > 0 ? "2026-01-05T14:05:59.000Z" : "";
        return s;
    };
    const std::string away = "cannot reach the database at db1:5432/qvlink: refused";
    const std::pair<ForwarderState, const char*> cases[] = {
        {state(0, true, ""), "all sent"},
        {state(0, false, away), "cannot reach the database at db1:5432/qvlink: refused"},
        {state(1, false, ""), "unsent 1 line (oldest from 14:05), connecting"},
        {state(12, true, ""), "unsent 12 lines (oldest from 14:05), sending"},
        {state(12, false, away),
         "unsent 12 lines (oldest from 14:05): cannot reach the database at "
         "db1:5432/qvlink: refused"},
    };
    for (const auto& [s, text] : cases) EXPECT_EQ(ForwarderStateText(s), text);
}

TEST(StationStatus, SpansInWords) {
    const std::pair<long long, const char*> cases[] = {
        {-3, "0 s"},          {59, "59 s"},           {60, "1 min 00 s"},
        {185, "3 min 05 s"},  {3599, "59 min 59 s"},  {3600, "1 h 00 min"},
        {7860, "2 h 11 min"}, {86399, "23 h 59 min"}, {90000, "1 d 1 h"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(SpanText(seconds), text) << seconds;
}

TEST(StationStatus, OneLinePerStationThenThePortsThatNeedAHand) {
    // station, port, health, state, word, completed, failed, seen ago, in state for
    const std::vector<PortHealth> floor = {
        {"line-3", "COM1", "serving", "serving", "Upgrade Completed", 40, 1, 4, 3000},
        {"line-3", "COM2", "out of service", "out of service", "Out of service", 2, 3, 4, 7860},
        {"line-3", "COM3", "waiting", "waiting", "Waiting for its port", 5, 0, 4, 185},
        {"line-3", "COM4", "not serving", "not serving", "Stopped", 0, 0, 4, 60},
        {"line-7", "COM1", "silent", "serving", "Upgrading", 9, 0, 3700, 4000},
        {"line\x1b", "COM1", "serving", "serving", "", 0, 0, 0, 0},
    };
    EXPECT_EQ(FormatFloor(floor),
              "station   serving  waiting  out of service  not serving       last seen\n"
              "line\\x1b        1        0               0            0         0 s ago\n"
              "line-3          1        1               1            1         4 s ago\n"
              "line-7          1        0               0            0  1 h 01 min ago  silent\n"
              "\n"
              "Ports that need a hand\n"
              "line-3  COM2  out of service for 2 h 11 min\n"
              "line-3  COM3  waiting for its port for 3 min 05 s\n"
              "line-7  COM1  silent for 1 h 01 min (last: serving, Upgrading)\n");
    const bool needs[] = {false, true, true, false, true, false};
    for (std::size_t i = 0; i < floor.size(); ++i) EXPECT_EQ(NeedsAHand(floor[i]), needs[i]) << i;
    EXPECT_EQ(FormatFloor({floor[0]}),
              "station  serving  waiting  out of service  not serving  last seen\n"
              "line-3         1        0               0            0    4 s ago\n"
              "\nPorts that need a hand\nnone\n");
    EXPECT_EQ(FormatFloor({}), "No station has sent its live state.\n");
}

// Each back-off lies in the upper half of its span, wherever the draw puts it, and draws put
// stations turned away together at different moments.
TEST(SpreadBackOff, StaysInTheUpperHalfAndSpreadsTheDraws) {
    using std::chrono::milliseconds;
    constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
    const struct {
        milliseconds span, low, high;  // the wait in (low, high]
    } cases[] = {
        {milliseconds(0), milliseconds(-1), milliseconds(0)},
        {milliseconds(1), milliseconds(0), milliseconds(1)},
        {milliseconds(2), milliseconds(1), milliseconds(2)},
        {milliseconds(3), milliseconds(1), milliseconds(3)},
        {milliseconds(500), milliseconds(250), milliseconds(500)},
        {milliseconds(30000), milliseconds(15000), milliseconds(30000)},
    };
    for (const auto& c : cases)
        for (const std::uint64_t draw :
             {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{7}, MAX}) {
            const milliseconds wait = SpreadBackOff(c.span, draw);
            EXPECT_TRUE(wait > c.low && wait <= c.high)
                << c.span.count() << " ms, draw " << draw << ": " << wait.count() << " ms";
        }
    std::set<long long> waits;
    for (std::uint64_t draw = 0; draw < 100; ++draw)
        waits.insert(SpreadBackOff(milliseconds(30000), draw).count());
    EXPECT_GE(waits.size(), 95u) << "a hundred stations come back at a hundred moments";
    EXPECT_GT(*waits.rbegin() - *waits.begin(), 10000) << "over most of the span";
}

}  // namespace
}  // namespace qvlink::records
