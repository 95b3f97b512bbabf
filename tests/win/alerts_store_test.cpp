// The alert history file and the popup preferences against the real file
// system and registry of the prefix, and the user-presence seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "alerts/AlertStore.h"
#include "framework/Handles.h"

using alerts::HistoryEntry;
using alerts::Kind;
using alerts::Fate;

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A product of its own per test, so that its folder and key are the test's.
class AlertStoreTest : public testing::Test {
protected:
    void SetUp() override {
        product = "KvAlertStore" + std::to_string(::GetCurrentProcessId()) + "_" +
                  testing::UnitTest::GetInstance()->current_test_info()->name();
        path = AlertHistoryPath(product);
        folder = path.substr(0, path.rfind('\\'));
    }
    void TearDown() override {
        for (const char* suffix : {"", ".bad", ".bad1", ".lock"}) ::DeleteFileA((path + suffix).c_str());
        ::RemoveDirectoryA(folder.c_str());
        ::RegDeleteKeyA(HKEY_CURRENT_USER, AlertPrefsKey(product).c_str());
    }

    int FilesInFolder() const {
        WIN32_FIND_DATAA data;
        HANDLE find = ::FindFirstFileA((folder + "\\*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE) return 0;
        int count = 0;
        do {
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++count;
        } while (::FindNextFileA(find, &data));
        ::FindClose(find);
        return count;
    }

    std::string product, path, folder;
};

}  // namespace

TEST_F(AlertStoreTest, HistoryFileIsUnderLocalAppDataInTheProductsFolder) {
    char local[MAX_PATH] = {};
    ASSERT_EQ(::GetEnvironmentVariableA("LOCALAPPDATA", local, MAX_PATH) > 0, true);
    EXPECT_EQ(std::string(local) + "\\" + product + "\\alert-history.txt", path);
    EXPECT_EQ(std::string(local) + "\\a_b_c\\alert-history.txt", AlertHistoryPath("a/b:c"));
}

TEST_F(AlertStoreTest, SavedHistoryReadsBackAndEachRewriteLeavesNoTemporaryFile) {
    CSystemAlertFiles files(product);
    alerts::AlertHistoryStore store(files);
    store.Load();  // missing: empty, nothing set aside
    EXPECT_TRUE(store.Entries().empty());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA((path + ".bad").c_str()));
    std::deque<HistoryEntry> entries = {
        {"2026-12-17T05:00:00", Kind::Error, Fate::Shown, "Backup failed\non C:\\"},
        {"2026-12-17T05:00:01", Kind::None, Fate::Off, "plain"},
    };
    ASSERT_TRUE(store.Record({entries[0], entries[1]}, {}));  // makes the folder
    entries.push_back({"2026-12-17T05:00:02", Kind::Info, Fate::Held, "third"});
    ASSERT_TRUE(store.Record({entries[2]}, {}));
    EXPECT_EQ("2026-12-17T05:00:00\tERROR\tshown\tBackup failed\\non C:\\\\\r\n"
              "2026-12-17T05:00:01\tNONE\toff\tplain\r\n"
              "2026-12-17T05:00:02\tINFO\theld\tthird\r\n",
              Slurp(path));
    // The history and the lock file beside it, no temporary file.
    EXPECT_EQ(2, FilesInFolder());
    alerts::AlertHistoryStore other(files);
    other.Load();
    EXPECT_EQ(entries, other.Entries());
}

TEST_F(AlertStoreTest, UnreadableHistoryIsSetAsideBesideAnOlderOne) {
    ::CreateDirectoryA(folder.c_str(), nullptr);
    std::ofstream(path + ".bad", std::ios::binary) << "older";
    std::ofstream(path, std::ios::binary) << "2026-12-17T05:00:00\tERROR\tshown\tok\r\ngarbage\r\n";
    CSystemAlertFiles files(product);
    alerts::AlertHistoryStore store(files);
    store.Load();
    EXPECT_TRUE(store.Entries().empty());
    EXPECT_EQ("older", Slurp(path + ".bad"));
    EXPECT_EQ("2026-12-17T05:00:00\tERROR\tshown\tok\r\ngarbage\r\n", Slurp(path + ".bad1"));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA(path.c_str()));
}

TEST_F(AlertStoreTest, OversizedHistoryIsSetAsideWholeAndANewOneBegun) {
    ::CreateDirectoryA(folder.c_str(), nullptr);
    const std::string big(alerts::kHistoryFileLimit + 100, 'x');
    std::ofstream(path, std::ios::binary) << big;
    CSystemAlertFiles files(product);
    alerts::AlertHistoryStore store(files);
    ASSERT_TRUE(store.Record({{"2026-12-17T05:00:00", Kind::Error, Fate::Shown, "after"}}, {}));
    EXPECT_EQ("2026-12-17T05:00:00\tERROR\tshown\tafter\r\n", Slurp(path));
    EXPECT_EQ(big.size(), Slurp(path + ".bad").size());
}

TEST_F(AlertStoreTest, HistoryHeldByAnotherProgramIsLeftAloneAndWrittenOnceFree) {
    CSystemAlertFiles files(product);
    alerts::AlertHistoryStore store(files);
    const HistoryEntry first{"2026-12-17T05:00:00", Kind::Error, Fate::Shown, "first"};
    const HistoryEntry second{"2026-12-17T05:00:01", Kind::Warning, Fate::Shown, "second"};
    const HistoryEntry third{"2026-12-17T05:00:02", Kind::Info, Fate::Shown, "third"};
    ASSERT_TRUE(store.Record({first}, {}));
    const std::string before = Slurp(path);
    {
        // Open without read sharing, as a program that copies or scans it may;
        // it lets the file be renamed over, so only the read says it is held.
        UniqueFile held(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        EXPECT_FALSE(store.Record({second}, {}));
        EXPECT_EQ(2u, store.Entries().size());  // listed all the same
    }
    EXPECT_EQ(before, Slurp(path));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA((path + ".bad").c_str()));
    ASSERT_TRUE(store.Record({third}, {}));
    EXPECT_EQ("2026-12-17T05:00:00\tERROR\tshown\tfirst\r\n"
              "2026-12-17T05:00:01\tWARNING\tshown\tsecond\r\n"
              "2026-12-17T05:00:02\tINFO\tshown\tthird\r\n",
              Slurp(path));
}

TEST_F(AlertStoreTest, AnotherCopysWriteLockHoldsOffARewriteForABoundedWait) {
    CSystemAlertFiles files(product);
    alerts::AlertHistoryStore store(files);
    const HistoryEntry first{"2026-12-17T05:00:00", Kind::Error, Fate::Shown, "first"};
    ASSERT_TRUE(store.Record({first}, {}));
    const std::string before = Slurp(path);
    {
        UniqueFile lock(::CreateFileA((path + ".lock").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_ALWAYS, 0, nullptr));
        ASSERT_TRUE(lock);
        const ULONGLONG start = ::GetTickCount64();
        EXPECT_FALSE(store.Record({{"2026-12-17T05:00:01", Kind::Info, Fate::Shown, "waits"}}, {}));
        EXPECT_GE(::GetTickCount64() - start, CSystemAlertFiles::kLockWaitMs - 100);
        EXPECT_EQ(before, Slurp(path));
    }
    ASSERT_TRUE(store.Record({}, {}));
    EXPECT_NE(std::string::npos, Slurp(path).find("\tINFO\tshown\twaits\r\n"));
}

TEST_F(AlertStoreTest, MainThreadReadsAnswerAtOnceWhileAnotherProgramHoldsTheLockFile) {
    CAlertStore store;
    store.Load(product);
    const HistoryEntry first{"2026-12-17T05:00:00", Kind::Error, Fate::Shown, "first"};
    store.Record({first});
    UniqueFile lock(::CreateFileA((path + ".lock").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                  0, nullptr));
    ASSERT_TRUE(lock);
    const unsigned quick = CSystemAlertFiles::kLockWaitMs / 2;
    // The menu's count and the window's list, the lock file held.
    ULONGLONG start = ::GetTickCount64();
    EXPECT_EQ(std::deque<HistoryEntry>{first}, store.Entries());
    EXPECT_LT(::GetTickCount64() - start, quick);
    start = ::GetTickCount64();
    EXPECT_EQ(1u, store.Unseen());
    EXPECT_LT(::GetTickCount64() - start, quick);

    // The display thread records meanwhile: it waits for the lock file while
    // it holds the history, and the main thread's reads still answer at once.
    const HistoryEntry second{"2026-12-17T05:00:01", Kind::Info, Fate::Shown, "second"};
    std::atomic<bool> recorded{false};
    std::thread display([&] {
        store.Record({second});
        recorded = true;
    });
    ULONGLONG slowest = 0;
    int reads = 0;
    const ULONGLONG deadline = ::GetTickCount64() + 10000;
    // The recording thread waits kLockWaitMs for the lock file: read until it is done.
    for (; !recorded && ::GetTickCount64() < deadline; ++reads) {
        start = ::GetTickCount64();
        store.Entries();
        store.Unseen();
        store.MarkSeen();
        slowest = std::max(slowest, ::GetTickCount64() - start);
    }
    display.join();
    EXPECT_GT(reads, 0);
    EXPECT_LT(slowest, quick);
    lock.reset();
    // Not written while the lock file was held; listed from memory all the same.
    EXPECT_EQ("2026-12-17T05:00:00\tERROR\tshown\tfirst\r\n", Slurp(path));
    EXPECT_EQ((std::deque<HistoryEntry>{first, second}), store.Entries());
}

TEST_F(AlertStoreTest, PreferencesRoundTripAndUnusableValuesKeepTheirDefaults) {
    const alerts::Prefs defaults = ReadAlertPrefs(product);  // no key yet
    EXPECT_EQ(alerts::Filter::All, defaults.filter);
    EXPECT_EQ(0, defaults.pauseUntil);
    EXPECT_TRUE(defaults.mergeRepeats);
    EXPECT_TRUE(defaults.doNotDisturb);

    alerts::Prefs prefs;
    prefs.filter = alerts::Filter::WarningsAndErrors;
    prefs.pauseUntil = 1797494400;  // 2026-12-17T08:00:00Z
    prefs.mergeRepeats = false;
    prefs.doNotDisturb = false;
    ASSERT_TRUE(WriteAlertPrefs(product, prefs));
    const alerts::Prefs back = ReadAlertPrefs(product);
    EXPECT_EQ(prefs.filter, back.filter);
    EXPECT_EQ(prefs.pauseUntil, back.pauseUntil);
    EXPECT_FALSE(back.mergeRepeats);
    EXPECT_FALSE(back.doNotDisturb);

    // The pause is stored as a readable UTC time.
    HKEY raw = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              ::RegOpenKeyExA(HKEY_CURRENT_USER, AlertPrefsKey(product).c_str(), 0, KEY_ALL_ACCESS, &raw));
    UniqueRegKey key(raw);
    char text[64] = {};
    DWORD size = sizeof(text);
    ASSERT_EQ(ERROR_SUCCESS, ::RegQueryValueExA(key.get(), "PausedUntil", nullptr, nullptr,
                                                reinterpret_cast<BYTE*>(text), &size));
    EXPECT_STREQ("2026-12-17T08:00:00Z", text);

    const DWORD badFilter = 7;
    ::RegSetValueExA(key.get(), "PopupFilter", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&badFilter), 4);
    ::RegSetValueExA(key.get(), "PausedUntil", 0, REG_SZ, reinterpret_cast<const BYTE*>("tomorrow"), 9);
    ::RegSetValueExA(key.get(), "MergeRepeats", 0, REG_SZ, reinterpret_cast<const BYTE*>("0"), 2);
    const alerts::Prefs odd = ReadAlertPrefs(product);
    EXPECT_EQ(alerts::Filter::All, odd.filter);
    EXPECT_EQ(0, odd.pauseUntil);
    EXPECT_TRUE(odd.mergeRepeats);
}

// The folder watch tells this copy's own write from another copy's by the
// file's size and last-write time: the stamp a write keeps must be the one
// the file system then reports, and another copy's write must move it, even
// one of the same size right after. A missing folder made by a read is counted.
TEST_F(AlertStoreTest, OwnWriteKeepsTheStampTheFileShowsAndAnotherCopysWriteMovesIt) {
    const std::uint32_t madeBefore = HistoryFolderMadeCount();
    CSystemAlertFiles mine(product), other(product);
    alerts::AlertHistoryStore myStore(mine), otherStore(other);
    myStore.Load();  // the folder is missing: made by the read's lock
    EXPECT_EQ(madeBefore + 1, HistoryFolderMadeCount());
    EXPECT_FALSE(mine.LastWritten().exists);
    const HistoryEntry first{"2026-12-17T05:00:00", Kind::Error, Fate::Shown, "one"};
    ASSERT_TRUE(myStore.Record({first}, {}));
    const alerts::FileStamp written = mine.LastWritten();
    EXPECT_TRUE(written.exists);
    EXPECT_EQ(written, HistoryFileStamp(path));
    EXPECT_EQ(Slurp(path).size(), written.size);
    // Its content too: written in text mode, each line ends in CR LF on disk.
    EXPECT_TRUE(mine.HoldsLastWritten());
    // The other copy rewrites it with a line of the same length in place of nothing
    // new: the same size, written after.
    otherStore.Load();
    ASSERT_TRUE(otherStore.Clear());
    ASSERT_TRUE(otherStore.Record({HistoryEntry{"2026-12-17T05:00:00", Kind::Error, Fate::Shown, "two"}}, {}));
    EXPECT_EQ(written.size, HistoryFileStamp(path).size);
    EXPECT_NE(written, HistoryFileStamp(path));
    EXPECT_EQ(other.LastWritten(), HistoryFileStamp(path));
    // Where the clock's tick is coarse the stamp may stay: the content tells.
    EXPECT_FALSE(mine.HoldsLastWritten());
    EXPECT_TRUE(other.HoldsLastWritten());
    // The folder there already: nothing more counted.
    EXPECT_EQ(madeBefore + 1, HistoryFolderMadeCount());
    EXPECT_FALSE(HistoryFileStamp(path + ".missing").exists);
}

TEST(UserPresenceTest, WineAcceptsNotificationsAndATestCanSayBusy) {
    // Wine always says "accepts notifications": the real query is never busy.
    EXPECT_FALSE(IsUserBusy());
    SetUserPresenceQuery([] { return true; });
    EXPECT_TRUE(IsUserBusy());
    SetUserPresenceQuery(nullptr);  // back to the system's answer
    EXPECT_FALSE(IsUserBusy());
}
