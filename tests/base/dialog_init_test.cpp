// Dialog initialisation data: records of control id, message, length and
// data up to a zero id; broken blocks are refused, not read past their end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/DialogInit.h"

namespace {

// Builds one record with the low byte first: id and message take two bytes each, the length four,
// so the head is 8 bytes. Id 1093 (0x0445) becomes 45 04. The length is passed separately from the
// data so that a case can make the two disagree.
std::string Record(WORD id, WORD message, const std::string& data, DWORD length) {
    std::string r;
    auto put = [&](unsigned value, int bytes) {
        for (int i = 0; i < bytes; ++i) r += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(id, 2);
    put(message, 2);
    put(length, 4);
    return r + data;
}
std::string Record(WORD id, WORD message, const std::string& data) {
    return Record(id, message, data, static_cast<DWORD>(data.size()));
}
// The explicit count is needed because the literal alone would end at its first zero and give an
// empty string.
const std::string kEnd("\0\0", 2);

}  // namespace

TEST(DialogInit, RecordsUpToTheEndMarkAndBrokenBlocks) {
    const std::string two = Record(1093, 0x0376, "first") + Record(1094, 0x0401, std::string("a\0b", 3));
    // Records read before a break stay in the list: two records without an end mark give false and
    // still a count of 2. In the case with a length past the block, the head claims 10 bytes but 5
    // follow, three of data and two of end mark, so that record is not added.
    const struct {
        const char* what;
        std::string block;
        bool whole;
        size_t records;
    } cases[] = {
        {"two records", two + kEnd, true, 2},
        {"only the end mark", kEnd, true, 0},
        {"bytes after the end mark are not read", two + kEnd + "junk", true, 2},
        {"an empty record", Record(7, 0x0376, "") + kEnd, true, 1},
        {"no end mark", two, false, 2},
        {"empty block", "", false, 0},
        {"half an end mark", two + std::string(1, '\0'), false, 2},
        {"a length past the block", Record(7, 0x0376, "abc", 10) + kEnd, false, 0},
        {"a cut record head", two + std::string("\x05\0\x76", 3), false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh list for each case, so the counts cannot add up across cases.
        std::vector<base::DialogInitRecord> records;
        EXPECT_EQ(c.whole, base::ParseDialogInit(c.block.data(), c.block.size(), records));
        ASSERT_EQ(c.records, records.size());
    }
    std::vector<base::DialogInitRecord> records;
    std::string block = two + kEnd;
    ASSERT_TRUE(base::ParseDialogInit(block.data(), block.size(), records));
    EXPECT_EQ(1093, records[0].controlId);
    EXPECT_EQ(0x0376, records[0].message);
    EXPECT_EQ("first", records[0].data);
    EXPECT_EQ(1094, records[1].controlId);
    EXPECT_EQ(0x0401, records[1].message);
    // The zero inside the data must survive, so the length field decides where data ends, not a
    // terminator.
    EXPECT_EQ(std::string("a\0b", 3), records[1].data);
}
