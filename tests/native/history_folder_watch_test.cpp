// The history folder's watch over a scripted folder, file and store: arming
// once the folder exists, arming again after a failure or a deleted folder,
// no busy thread on a handle that keeps signalling, and no read of this
// copy's own writes.
#include <gtest/gtest.h>

#include <vector>

#include "alerts/HistoryFolderWatch.h"

using namespace alerts;

namespace {

struct ScriptedFolder : IHistoryFolderSystem {
    bool folderExists = true;
    bool nextFails = false;
    bool open = false;
    int arms = 0, closes = 0, rereads = 0;
    FileStamp file;
    FileStamp own;
    bool ownContent = true;  // the file's text is this copy's last write
    std::uint32_t made = 0;

    bool ArmFolder() override {
        EXPECT_FALSE(open) << "armed twice without a close";
        if (!folderExists) return false;
        ++arms;
        open = true;
        return true;
    }
    bool RearmFolder() override {
        EXPECT_TRUE(open);
        return !nextFails;
    }
    void CloseFolder() override {
        EXPECT_TRUE(open) << "closed what is not open";
        open = false;
        ++closes;
    }
    FileStamp HistoryStamp() override { return file; }
    FileStamp OwnLastWrite() override { return own; }
    bool OwnWriteStillThere() override { return ownContent; }
    std::uint32_t FolderMadeCount() override { return made; }
    void Reread() override { ++rereads; }

    // Another copy of the program writes the history.
    void OtherWrites() {
        file.exists = true;
        file.size += 100;
        file.lastWrite += 7;
        ownContent = false;
    }
    // This copy writes it: the store keeps the stamp of its write.
    void OwnWrites() {
        OtherWrites();
        own = file;
        ownContent = true;
    }
    // Another copy rewrites it to the same size within the same tick of the
    // file system's clock (FAT keeps two seconds): the stamp stays as it was.
    void OtherWritesSameStamp() { ownContent = false; }
};

}  // namespace

TEST(HistoryFolderWatchTest, FolderMissingAtStartIsArmedOnceItExistsAndWhatCameMeanwhileIsRead) {
    ScriptedFolder folder;
    folder.folderExists = false;
    HistoryFolderWatch watch(folder);
    std::uint64_t now = 5000;
    watch.Start(now);
    EXPECT_FALSE(watch.Armed());
    // Retried at a growing interval, never longer than the cap.
    std::vector<std::uint32_t> waits;
    for (int i = 0; i < 9; ++i) {
        const std::uint32_t wait = watch.BeforeWait(now);
        EXPECT_FALSE(watch.Armed());
        waits.push_back(wait);
        now += wait;
    }
    const std::vector<std::uint32_t> expected = {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000};
    EXPECT_EQ(expected, waits);
    // Not yet due: no try, the rest of the interval.
    EXPECT_EQ(60000u, watch.BeforeWait(now));
    EXPECT_EQ(59000u, watch.BeforeWait(now + 1000));
    // Another copy makes the folder and writes: seen at the next try.
    folder.folderExists = true;
    folder.OtherWrites();
    EXPECT_EQ(HistoryFolderWatch::kNoRetry, watch.BeforeWait(now + 60000));
    EXPECT_TRUE(watch.Armed());
    EXPECT_EQ(1, folder.rereads);
}

TEST(HistoryFolderWatchTest, FolderThisCopyMakesAnewIsWatchedAtOnce) {
    ScriptedFolder folder;
    folder.folderExists = false;
    HistoryFolderWatch watch(folder);
    watch.Start(0);
    // This copy's first write makes the folder: armed before the retry is due,
    // and its own write is not read again.
    folder.folderExists = true;
    folder.made = 1;
    folder.OwnWrites();
    EXPECT_EQ(HistoryFolderWatch::kNoRetry, watch.BeforeWait(10));
    EXPECT_TRUE(watch.Armed());
    EXPECT_EQ(0, folder.rereads);
    // The folder was deleted and this copy made it again: the old handle,
    // which watches what was deleted, is closed and a new one armed.
    folder.made = 2;
    watch.BeforeWait(20);
    EXPECT_EQ(2, folder.arms);
    EXPECT_EQ(1, folder.closes);
    EXPECT_TRUE(folder.open);
    // Nothing new made: the watch stays as it is.
    watch.BeforeWait(30);
    EXPECT_EQ(2, folder.arms);
}

TEST(HistoryFolderWatchTest, FailedWatchIsClosedAndArmedAgainLater) {
    struct FailureCase {
        const char* name;
        bool nextFails;  // FindNextChangeNotification failed; else the wait itself failed
    };
    for (const FailureCase& c : {FailureCase{"FindNextChangeNotification failed", true},
                                 FailureCase{"the wait failed", false}}) {
        SCOPED_TRACE(c.name);
        ScriptedFolder folder;
        HistoryFolderWatch watch(folder);
        watch.Start(0);
        ASSERT_TRUE(watch.Armed());
        folder.OtherWrites();
        if (c.nextFails) {
            folder.nextFails = true;
            watch.OnSignal(100);
            EXPECT_EQ(1, folder.rereads) << "the change that came with the failure is still read";
        } else {
            watch.OnWaitFailed(100);
        }
        EXPECT_FALSE(watch.Armed());
        EXPECT_FALSE(folder.open);
        folder.nextFails = false;
        EXPECT_EQ(kFolderRetryFirstMs, watch.BeforeWait(100));
        // A change while nothing watched is read when the watch is armed again.
        folder.OtherWrites();
        EXPECT_EQ(HistoryFolderWatch::kNoRetry, watch.BeforeWait(100 + kFolderRetryFirstMs));
        EXPECT_TRUE(folder.open);
        EXPECT_EQ(c.nextFails ? 2 : 1, folder.rereads);
    }
}

// A deleted folder can leave the handle signalled: each wait returns at once
// with nothing changed. The thread must not spin on it.
TEST(HistoryFolderWatchTest, HandleSignalledOverAndOverIsGivenUpAndTriedAtAGrowingInterval) {
    ScriptedFolder folder;
    folder.OtherWrites();
    HistoryFolderWatch watch(folder);
    watch.Start(0);
    folder.file = FileStamp{};  // the folder and the history are gone
    // Ten minutes of a thread that waits as long as it is told to: the handle
    // is signalled whenever it is armed.
    std::uint64_t now = 0;
    int signals = 0;
    while (now < 10 * 60 * 1000) {
        const std::uint32_t wait = watch.BeforeWait(now);
        if (watch.Armed()) {
            watch.OnSignal(now);
            ++signals;
        } else {
            now += wait;
        }
    }
    EXPECT_EQ(1, folder.rereads) << "the history that went is read once";
    // Each arming ends after the run of empty signals, and the armings grow
    // apart to one a minute: 1 + 2 + 4 + ... + 32 s, then every 60 s.
    EXPECT_LE(signals, folder.arms * static_cast<int>(kFolderEmptyRun) + 1);
    EXPECT_GE(folder.arms, 5);
    EXPECT_LE(folder.arms, 6 + 10 + 1);
    EXPECT_EQ(folder.arms, folder.closes + (folder.open ? 1 : 0));
}

TEST(HistoryFolderWatchTest, EmptySignalsFarApartKeepTheWatch) {
    ScriptedFolder folder;
    HistoryFolderWatch watch(folder);
    watch.Start(0);
    // The lock file, opened by each read of the history: a signal now and then.
    for (std::uint64_t now = 0; now < 200 * 1500; now += 1500) watch.OnSignal(now);
    EXPECT_TRUE(watch.Armed());
    EXPECT_EQ(1, folder.arms);
    EXPECT_EQ(0, folder.rereads);
}

TEST(HistoryFolderWatchTest, OnlyAChangeThatIsNotThisCopysOwnWriteIsRead) {
    struct SignalCase {
        const char* name;
        void (*change)(ScriptedFolder&);
        int rereads;
    };
    const std::vector<SignalCase> cases = {
        {"this copy's write", [](ScriptedFolder& f) { f.OwnWrites(); }, 0},
        {"another copy's write", [](ScriptedFolder& f) { f.OtherWrites(); }, 1},
        {"the lock file beside it: nothing moved", [](ScriptedFolder&) {}, 0},
        {"this copy's write, then another's before the signal",
         [](ScriptedFolder& f) {
             f.OwnWrites();
             f.OtherWrites();
         },
         1},
        {"this copy's write, then another's of the same size in the same clock tick",
         [](ScriptedFolder& f) {
             f.OwnWrites();
             f.OtherWritesSameStamp();
         },
         1},
        {"another copy's write, then this copy's, which merged it", [](ScriptedFolder& f) {
             f.OtherWrites();
             f.OwnWrites();
         },
         0},
        {"the history removed by another copy",
         [](ScriptedFolder& f) {
             f.OwnWrites();
             f.file = FileStamp{};
         },
         1},
    };
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedFolder folder;
        folder.OwnWrites();
        HistoryFolderWatch watch(folder);
        watch.Start(0);
        c.change(folder);
        watch.OnSignal(10);
        EXPECT_EQ(c.rereads, folder.rereads);
        // A second signal without a change reads nothing more.
        watch.OnSignal(20);
        EXPECT_EQ(c.rereads, folder.rereads);
        EXPECT_TRUE(watch.Armed());
    }
}

// Another copy's write that leaves the stamp of this copy's last one (the
// same size within one tick of the file system's clock) after that write's
// signal was answered: the next signal compares the content, and reads the
// history once, not at every signal after.
TEST(HistoryFolderWatchTest, AnotherCopysWriteUnderTheStampOfOurOwnIsReadOnce) {
    ScriptedFolder folder;
    folder.OwnWrites();
    HistoryFolderWatch watch(folder);
    watch.Start(0);
    folder.OwnWrites();
    watch.OnSignal(10);
    watch.OnSignal(20);  // the lock file, opened by a read
    EXPECT_EQ(0, folder.rereads);
    folder.OtherWritesSameStamp();
    watch.OnSignal(2000);
    EXPECT_EQ(1, folder.rereads);
    // The read's own lock file signals: nothing more to read.
    watch.OnSignal(2010);
    watch.OnSignal(2020);
    EXPECT_EQ(1, folder.rereads);
    // This copy writes again (it merged the other's lines): not read back.
    folder.OwnWrites();
    watch.OnSignal(3000);
    watch.OnSignal(3010);
    EXPECT_EQ(1, folder.rereads);
    EXPECT_TRUE(watch.Armed());
}
