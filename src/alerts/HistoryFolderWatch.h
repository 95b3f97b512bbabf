#pragma once
// The watch on the history's folder that lets the tray's mark and an open
// Recent alerts window follow what other copies of the user's program write:
// when to arm it, when to give it up and arm it again, and which of its
// signals asks for a read of the history. Portable: the change notification,
// the file's stamp and the store are behind IHistoryFolderSystem, the clock
// is passed in.
//
// - A watch that cannot be armed (the folder is missing or is a file), fails
//   (FindNextChangeNotification), or signals again and again while nothing
//   changes (a watched folder that was deleted can keep its handle signalled)
//   is closed and armed again later: after kFolderRetryFirstMs, doubling up to
//   kFolderRetryMostMs, and at once when this copy has made the folder anew
//   (its next read or write does). What changed meanwhile is looked for at
//   the arming.
// - A signal counts only when the history file's size or last-write time
//   moved: the lock file beside it, opened by every read, signals too. A
//   change that is this copy's own last write, stamp and content alike, is
//   not read again (the store holds what it wrote); another copy's is, also
//   one that left the stamp as it was (the same size within one tick of a
//   coarse clock): while the file is taken for this copy's own write, each
//   signal compares its content.
//
// Thread rules: not locked; the alert display thread alone drives it.
#include <cstdint>

namespace alerts {

// The history file as the folder watch compares it.
struct FileStamp {
    bool exists = false;
    std::uint64_t size = 0;
    std::uint64_t lastWrite = 0;  // the file system's own time stamp, compared only
    bool operator==(const FileStamp& o) const {
        return exists == o.exists && size == o.size && lastWrite == o.lastWrite;
    }
    bool operator!=(const FileStamp& o) const { return !(*this == o); }
};

constexpr std::uint32_t kFolderRetryFirstMs = 1000;
constexpr std::uint32_t kFolderRetryMostMs = 60 * 1000;
// This many signals with nothing changed within this span: the watch spins.
constexpr unsigned kFolderEmptyRun = 20;
constexpr std::uint32_t kFolderEmptySpanMs = 1000;

class IHistoryFolderSystem {
public:
    virtual ~IHistoryFolderSystem() = default;
    // FindFirstChangeNotification on the history's folder; false when it failed.
    virtual bool ArmFolder() = 0;
    // FindNextChangeNotification after a signal; false when it failed.
    virtual bool RearmFolder() = 0;
    virtual void CloseFolder() = 0;
    // The history file now; missing: exists false.
    virtual FileStamp HistoryStamp() = 0;
    // The file as this copy last wrote it; exists false before its first write.
    virtual FileStamp OwnLastWrite() = 0;
    // The file still holds what this copy last wrote. Asked when the stamp is
    // that of its own write: another copy's write of the same size within one
    // tick of a coarse clock (two seconds on FAT) leaves the same stamp.
    virtual bool OwnWriteStillThere() = 0;
    // How often this copy has made the history's folder (it was missing).
    virtual std::uint32_t FolderMadeCount() = 0;
    // Read the history again and look at the attention.
    virtual void Reread() = 0;
};

class HistoryFolderWatch {
public:
    static constexpr std::uint32_t kNoRetry = 0xFFFFFFFFu;

    explicit HistoryFolderWatch(IHistoryFolderSystem& system) : m_system(system) {}
    HistoryFolderWatch(const HistoryFolderWatch&) = delete;
    HistoryFolderWatch& operator=(const HistoryFolderWatch&) = delete;

    // The history as it is now counts as seen; the watch is armed if it can be.
    void Start(std::uint64_t nowMs);
    // Before each wait: arms the watch when it is due. Returns how long the
    // wait may last before the next try (kNoRetry while armed).
    std::uint32_t BeforeWait(std::uint64_t nowMs);
    // The watch's handle is signalled.
    void OnSignal(std::uint64_t nowMs);
    // A wait on the handle failed: it is closed and armed again later.
    void OnWaitFailed(std::uint64_t nowMs);
    bool Armed() const { return m_armed; }

private:
    void TryArm(std::uint64_t nowMs);
    void GiveUp(std::uint64_t nowMs);
    void RetryLater(std::uint64_t nowMs);
    // Reads when the history moved and is not this copy's own write.
    // False when nothing moved.
    bool Look();

    IHistoryFolderSystem& m_system;
    bool m_armed = false;
    FileStamp m_seen;
    bool m_seenIsOwn = false;  // m_seen is this copy's own write, not read back
    std::uint32_t m_madeSeen = 0;
    std::uint64_t m_retryAt = 0;
    std::uint32_t m_retryMs = kFolderRetryFirstMs;
    unsigned m_emptyRun = 0;
    std::uint64_t m_emptySince = 0;
};

}  // namespace alerts
