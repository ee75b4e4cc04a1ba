// The store's bytes as its writer and reader write and read them: every length and count form
// written and read back, the worked example, the buffering of writes, fields that straddle a
// buffer-full, and the abandoning of a writer whose file fails.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../common/mem_file.h"
#include "index/archive.h"
#include "index/folder_list.h"
#include "kit/file.h"
#include "store_test_support.h"

using namespace store_test;

namespace {

Bytes Store(const CFolderList& list)
{
    CMemFile file;
    CStoreWriter ar(file, 4096);
    Serialize(const_cast<CFolderList&>(list), ar);
    ar.Close();
    return file.GetData();
}

std::vector<std::string> Load(const Bytes& bytes)
{
    CMemFile file(bytes.data(), bytes.size());
    CStoreReader ar(file, 4096);
    CFolderList list;
    Serialize(list, ar);
    ar.Close();
    return Items(list);
}

// Records the size of every write the writer hands to its file.
class CRecordingFile : public CMemFile {
public:
    void Write(const void* pBuf, std::size_t nCount) override
    {
        m_writes.push_back(nCount);
        CMemFile::Write(pBuf, nCount);
    }
    std::vector<UINT> m_writes;
};

// Fails its nFailAt-th write, as a full disk would.
class CFailingFile : public CMemFile {
public:
    explicit CFailingFile(int nFailAt) : m_nFailAt(nFailAt) { SetFilePath("/state/folders.dat"); }
    void Write(const void* pBuf, std::size_t nCount) override
    {
        if (++m_nWrites == m_nFailAt) throw CFileError(CFileError::diskFull, 28, GetFilePath());
        CMemFile::Write(pBuf, nCount);
    }
    int m_nWrites = 0;
    int m_nFailAt;
};

}  // namespace

TEST(ArchiveFormat, WorkedExample)
{
    CFolderList list;
    Fill(list, {"C:\\", "c:\\windows"});
    const Bytes expected =
        B({0x02, 0x00, 0x03, 0x43, 0x3A, 0x5C, 0x0A, 0x63, 0x3A, 0x5C, 0x77, 0x69, 0x6E, 0x64, 0x6F, 0x77, 0x73});
    EXPECT_EQ(Store(list), expected);
    EXPECT_EQ(Load(expected), (std::vector<std::string>{"C:\\", "c:\\windows"}));
}

TEST(ArchiveFormat, EmptyListIsTheZeroCount)
{
    CFolderList list;
    EXPECT_EQ(Store(list), B({0x00, 0x00}));
    EXPECT_TRUE(Load(B({0x00, 0x00})).empty());
}

TEST(ArchiveFormat, LengthPrefixFormsWrittenAndReadBack)
{
    struct Case {
        std::uint32_t nLength;
        Bytes prefix;
    };
    const Case cases[] = {
        {0, B({0x00})},
        {1, B({0x01})},
        {254, B({0xFE})},
        {255, B({0xFF, 0xFF, 0x00})},
        {256, B({0xFF, 0x00, 0x01})},
        {300, B({0xFF, 0x2C, 0x01})},
        {4096, B({0xFF, 0x00, 0x10})},
        {65533, B({0xFF, 0xFD, 0xFF})},
        {65534, B({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
        {65535, B({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00})},
        {100000, B({0xFF, 0xFF, 0xFF, 0xA0, 0x86, 0x01, 0x00})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nLength);
        std::string text(c.nLength, 'x');
        for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
        CFolderList list;
        Fill(list, {text});
        const Bytes bytes = Store(list);
        EXPECT_EQ(bytes, B({0x01, 0x00}) + c.prefix + B(text));
        EXPECT_EQ(Load(bytes), std::vector<std::string>{text});
    }
}

TEST(ArchiveFormat, CountFormsWrittenAndReadBack)
{
    struct Case {
        DWORD nCount;
        Bytes bytes;
    };
    const Case cases[] = {
        {0, B({0x00, 0x00})},
        {1, B({0x01, 0x00})},
        {65534, B({0xFE, 0xFF})},
        {65535, B({0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00})},
        {65536, B({0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nCount);
        CFolderList list;
        for (DWORD i = 0; i < c.nCount; ++i) list.Append(CString().View());
        const Bytes bytes = Store(list);
        ASSERT_EQ(bytes.size(), c.bytes.size() + c.nCount);  // one 00 length byte per empty entry
        EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), bytes.begin()));
        EXPECT_EQ(Load(bytes).size(), c.nCount);

        CMemFile file;
        CStoreWriter ar(file);
        ar.WriteCount(c.nCount);
        ar.Close();
        EXPECT_EQ(file.GetData(), c.bytes);
        CMemFile in(c.bytes.data(), c.bytes.size());
        CStoreReader arIn(in);
        EXPECT_EQ(arIn.ReadCount(), c.nCount);
    }
}

TEST(ArchiveFormat, TextBytesAreKeptAsTheyAre)
{
    // Non-ASCII UTF-8, bytes that are not UTF-8 at all, a backslash and a space.
    const std::vector<std::string> items = {"/home/ann/Bücher", "/srv/\xff\xfe raw", "C:\\x y", "", "/日本/語"};
    CFolderList list;
    Fill(list, items);
    EXPECT_EQ(Load(Store(list)), items);
}

TEST(ArchiveBuffering, WritesFollowTheBufferRules)
{
    // Each step puts something into a fresh store-mode archive, as a save does: raw bytes, a
    // count, or a list (its count, then its entries); the table gives the sizes of the writes
    // the file sees, the last one from Close, and every byte is checked.
    struct Step {
        char kind;            // 'r' raw bytes, 'c' a count, 'l' a list of one entry
        std::uint32_t n = 0;  // bytes, the count, or the entry's length
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<UINT> writes;
    };
    const Case cases[] = {
        {"nothing written", {}, {}},
        {"a 16-bit field that does not fit starts the next buffer-full", {{'r', 4095}, {'c', 1}}, {4095, 2}},
        {"a field that fits exactly", {{'r', 4094}, {'c', 1}}, {4096}},
        {"the 32-bit part of a count after 4093 bytes", {{'r', 4091}, {'c', 65536}}, {4093, 4}},
        {"a length byte after a full buffer", {{'r', 4094}, {'l', 0}}, {4096, 1}},
        {"a short entry whose text does not fit continues in the next buffer-full", {{'r', 4090}, {'l', 8}}, {4096, 5}},
        {"a string's text fills the buffer, the rest continues", {{'r', 3998}, {'l', 300}}, {4096, 207}},
        {"the 16-bit part of a length prefix that does not fit after its 0xFF", {{'r', 4093}, {'l', 300}}, {4096, 302}},
        {"whole buffer-fulls of a long text go straight to the file", {{'r', 4000}, {'r', 10000}}, {4096, 8192, 1712}},
        {"whole buffer-fulls of a long entry go straight to the file", {{'r', 3990}, {'l', 10000}}, {4096, 8192, 1707}},
        {"a text ending exactly at the buffer's end waits for the next field",
         {{'r', 4000}, {'r', 96}, {'c', 1}},
         {4096, 2}},
        {"a text of exactly two buffer-fulls from an empty buffer", {{'r', 8192}}, {4096, 4096}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingFile file;
        Bytes expected;
        {
            CStoreWriter ar(file, 4096);
            std::uint8_t next = 0;
            auto text = [&](std::uint32_t n) {
                std::string s(n, '\0');
                for (char& ch : s) ch = static_cast<char>('a' + ++next % 26);
                return s;
            };
            auto le16 = [](std::uint32_t n) {
                return B({static_cast<int>(n & 0xFF), static_cast<int>((n >> 8) & 0xFF)});
            };
            for (const Step& step : c.steps) {
                switch (step.kind) {
                case 'r': {
                    const std::string s = text(step.n);
                    ar.Write(s.data(), step.n);
                    expected = expected + B(s);
                    break;
                }
                case 'c':
                    ar.WriteCount(step.n);
                    expected = expected +
                               (step.n < 0xFFFF ? le16(step.n) : B({0xFF, 0xFF}) + le16(step.n) + le16(step.n >> 16));
                    break;
                case 'l': {
                    const std::string s = text(step.n);
                    CFolderList list;
                    Fill(list, {s});
                    Serialize(list, ar);
                    expected = expected + B({0x01, 0x00}) +
                               (step.n < 255 ? B({static_cast<int>(step.n)}) : B({0xFF}) + le16(step.n)) + B(s);
                    break;
                }
                }
            }
            ar.Close();
        }
        EXPECT_EQ(file.m_writes, c.writes);
        EXPECT_EQ(file.GetData(), expected);
    }
}

TEST(ArchiveBuffering, FieldsStraddlingABufferFullAreCompleted)
{
    // A filler entry moves the next entries' prefixes and texts across the end of the first
    // buffer-full at every offset around it, in each length form and the wide form.
    for (std::uint32_t nFiller = 4070; nFiller <= 4100; ++nFiller) {
        SCOPED_TRACE(nFiller);
        const std::string filler(nFiller, 'f');
        const std::string mid(300, 'm');
        const std::string big(70000, 'b');
        CFolderList list;
        Fill(list, {filler, mid, big, "t"});
        EXPECT_EQ(Load(Store(list)), (std::vector<std::string>{filler, mid, big, "t"}));

        // The same offsets for a 32-bit count, a 32-bit length, a wide entry and a longer form
        // than needed, which the writer never makes.
        const std::uint32_t nShort = nFiller - 10;
        const Bytes file =
            B({0xFF, 0xFF, 0x03, 0x00, 0x00, 0x00}) +
            B({0xFF, 0xFF, 0xFF, static_cast<int>(nShort & 0xFF), static_cast<int>(nShort >> 8), 0x00, 0x00}) +
            B(std::string(nShort, 's')) + B({0xFF, 0xFE, 0xFF, 0xFF, 0x02, 0x00, 0x41, 0x00, 0x42, 0x00}) +
            B({0xFF, 0x03, 0x00}) + B("xyz");
        EXPECT_EQ(Load(file), (std::vector<std::string>{std::string(nShort, 's'), "AB", "xyz"}));
    }
}

TEST(ArchiveBuffering, CloseLeavesTheFileJustAfterTheLastByteConsumed)
{
    const Bytes bytes = B({0x01, 0x00, 0x02}) + B("ab") + B("trailing bytes that are not read");
    CMemFile file(bytes.data(), bytes.size());
    CStoreReader ar(file, 4096);
    CFolderList list;
    Serialize(list, ar);
    ar.Close();
    EXPECT_EQ(Items(list), std::vector<std::string>{"ab"});
    EXPECT_EQ(file.GetPosition(), 5u);
}

TEST(ArchiveBuffering, AnArchiveWhoseFileFailsIsAbandoned)
{
    // 3000 entries of 20 bytes: 15 buffer-fulls. Whichever write fails, nothing is offered to the
    // file after it, neither by the rest of the list nor when the archive goes away unclosed.
    CFolderList list;
    for (int i = 0; i < 3000; ++i) list.Append(CString(std::string(20, static_cast<char>('a' + i % 26))).View());
    for (int nFailAt = 1; nFailAt <= 15; ++nFailAt) {
        SCOPED_TRACE(nFailAt);
        CFailingFile file(nFailAt);
        bool bRaised = false;
        try {
            CStoreWriter ar(file, 4096);
            Serialize(list, ar);
            ar.Close();
        } catch (const CFileError& e) {
            bRaised = true;
            EXPECT_EQ(e.m_cause, CFileError::diskFull);
            EXPECT_EQ(e.m_strFileName, "/state/folders.dat");
        }
        EXPECT_TRUE(bRaised);
        EXPECT_EQ(file.m_nWrites, nFailAt);
        EXPECT_EQ(file.GetData().size(), static_cast<std::size_t>(nFailAt - 1) * 4096);
    }
}

TEST(ArchiveBuffering, ATextLongerThanTheBufferIsReadWholeOrNotAtAll)
{
    // 10,000 bytes read in whole buffer-fulls and the rest, and the same file one byte short.
    const std::string text(10000, 'q');
    const Bytes bytes = B({0x01, 0x00, 0xFF, 0x10, 0x27}) + B(text);
    EXPECT_EQ(Load(bytes), std::vector<std::string>{text});
    const Bytes cut(bytes.begin(), bytes.end() - 1);
    CMemFile file(cut.data(), cut.size());
    CStoreReader ar(file, 4096);
    CFolderList list;
    EXPECT_THROW(Serialize(list, ar), CStoreError);
    EXPECT_TRUE(list.IsEmpty());
}

// The load reads the file in large pieces: entries that straddle a piece, entries longer than a
// piece, and a file cut anywhere keep their rules (every complete entry before the cut, then
// endOfFile; the file left just after the last byte consumed).
TEST(ArchiveBuffering, LargeStoresReadAcrossPieces)
{
    CFolderList list;
    std::vector<std::string> texts;
    for (int i = 0; i < 30000; ++i)
        texts.push_back(std::string(static_cast<std::size_t>(i % 300), static_cast<char>('a' + i % 26)) +
                        std::to_string(i));
    texts.insert(texts.begin() + 9000, std::string(std::size_t{3} << 20, 'B'));  // longer than a piece
    for (const std::string& s : texts) list.Append(s);
    const Bytes bytes = Store(list);
    ASSERT_GT(bytes.size(), std::size_t{6} << 20);  // several pieces
    EXPECT_TRUE(Load(bytes) == texts);

    Bytes withTail = bytes + B("after the entries");
    CMemFile file(withTail.data(), withTail.size());
    CStoreReader ar(file, 4096);
    CFolderList loaded;
    Serialize(loaded, ar);
    ar.Close();
    EXPECT_EQ(loaded.GetCount(), static_cast<int>(texts.size()));
    EXPECT_EQ(file.GetPosition(), bytes.size());

    // Cut inside the long entry, inside a prefix and inside a text near the end.
    std::size_t nLongEnd = 6;  // the 32-bit count
    for (std::size_t i = 0; i <= 9000; ++i)
        nLongEnd += (texts[i].size() < 255 ? 1 : texts[i].size() < 0xFFFE ? 3 : 7) + texts[i].size();
    for (const std::size_t nCut : {nLongEnd - 1000, nLongEnd - texts[9000].size() - 1, bytes.size() - 1}) {
        Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(nCut));
        CMemFile cutFile(cut.data(), cut.size());
        CStoreReader cutAr(cutFile, 4096);
        CFolderList partial;
        EXPECT_THROW(Serialize(partial, cutAr), CStoreError);
        const std::size_t nWhole = nCut == bytes.size() - 1 ? texts.size() - 1 : 9000;
        ASSERT_EQ(partial.GetCount(), static_cast<int>(nWhole)) << nCut;
        EXPECT_TRUE(std::string(partial.At(partial.GetEnd() - 1)) == texts[nWhole - 1]) << nCut;
    }
}

// A store large enough that its room is made at once and made resident by a helper thread: the
// same entries, the list in slot order and usable after; a damaged one (more entries counted than
// its bytes can hold, or cut short) keeps its complete entries and raises endOfFile.
TEST(ArchiveBuffering, LargeStoresLoadedInBulkGiveTheSameEntries)
{
    CFolderList list;
    std::vector<std::string> texts;
    for (int i = 0; i < 120000; ++i)
        texts.push_back(i % 1000 == 7
                            ? std::string()
                            : "/bulk/" + std::string(static_cast<std::size_t>(i % 400), 'x') + std::to_string(i));
    for (const std::string& s : texts) list.Append(s);
    const Bytes bytes = Store(list);

    {
        CMemFile file(bytes.data(), bytes.size());
        CStoreReader ar(file, 4096);
        CFolderList loaded;
        loaded.Append("/before");
        Serialize(loaded, ar);
        ar.Close();
        std::vector<std::string> expected{"/before"};
        expected.insert(expected.end(), texts.begin(), texts.end());
        ASSERT_TRUE(Items(loaded) == expected);
        EXPECT_EQ(loaded.GetEnd(), expected.size());  // numbered in store order, nothing between
        loaded.Remove(loaded.NextLive(0));
        loaded.Append(CString("/after").View());
        EXPECT_EQ(loaded.At(loaded.GetEnd() - 1), "/after");
        EXPECT_EQ(loaded.GetCount(), static_cast<int>(texts.size()) + 1);
    }

    // The count claims 4 billion entries; then the file is cut inside the last entry.
    ASSERT_EQ(bytes[0], 0xFF);  // the 32-bit count follows
    Bytes claimed = bytes;
    std::memset(claimed.data() + 2, 0xFF, 4);
    const Bytes cut(bytes.begin(), bytes.end() - 3);
    for (const bool bClaimed : {true, false}) {
        const Bytes& damaged = bClaimed ? claimed : cut;
        CMemFile file(damaged.data(), damaged.size());
        CStoreReader ar(file, 4096);
        CFolderList partial;
        EXPECT_THROW(Serialize(partial, ar), CStoreError);
        const std::size_t nWhole = bClaimed ? texts.size() : texts.size() - 1;
        ASSERT_EQ(partial.GetCount(), static_cast<int>(nWhole)) << bClaimed;
        EXPECT_TRUE(std::string(partial.At(partial.GetEnd() - 1)) == texts[nWhole - 1]) << bClaimed;
    }
}
