#include "control/FileRewrite.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <vector>

#include "branding/KVCustomMessages.h"
#include "control/ProcessName.h"
#include "control/SystemQueries.h"
#include "framework/Handles.h"
#include "framework/Win.h"

namespace {

constexpr char kTempPrefix[] = "kva";

// A temporary file younger than this may be another copy's (one per session),
// between its write and its replace.
constexpr ULONGLONG kStaleAfter100ns = 10ULL * 60 * 10000000;

ReplaceFileCall g_replaceFile;  // empty: the system's, or the rename under Wine
ReplaceFileCall g_readOnlyRename;  // empty: RenameOverReadOnly's own

void Log(const char* format, const std::string& path, DWORD error = 0)
{
    KVCustomMessages::GetInstance().DebugLog(format, path.c_str(), static_cast<unsigned long>(error));
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

using UniqueFind = UniqueAny<HANDLE, &::FindClose, InvalidHandleIsEmpty>;

// GetTempFileName's names: the prefix, one to four hexadecimal digits, ".tmp".
bool IsRewriteTemporaryName(const std::string& name)
{
    const size_t prefix = sizeof kTempPrefix - 1;
    if (name.size() < prefix + 1 + 4 || name.size() > prefix + 4 + 4) return false;
    if (UpperName(name.substr(0, prefix)) != UpperName(kTempPrefix)) return false;
    if (UpperName(name.substr(name.size() - 4)) != ".TMP") return false;
    for (size_t i = prefix; i < name.size() - 4; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// A temporary file may carry a read-only original's access list, which makes
// it read-only (Wine derives the attribute from it), and a read-only file
// cannot be deleted.
void RemoveTemporaryFile(const std::string& path)
{
    ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileA(path.c_str());
}

ULONGLONG FileTimeValue(const FILETIME& time)
{
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

void RemoveStaleTemporaryFiles(const std::string& folder)
{
    FILETIME nowTime;
    ::GetSystemTimeAsFileTime(&nowTime);
    const ULONGLONG now = FileTimeValue(nowTime);
    WIN32_FIND_DATAA found;
    UniqueFind search(::FindFirstFileA((folder + "\\" + kTempPrefix + "*.tmp").c_str(), &found));
    for (BOOL more = static_cast<bool>(search); more; more = ::FindNextFileA(search.get(), &found)) {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (!IsRewriteTemporaryName(found.cFileName)) continue;
        // Far from now either way: a file written before the clock was set
        // back is as stale as an old one.
        const ULONGLONG written = FileTimeValue(found.ftLastWriteTime);
        const ULONGLONG age = now > written ? now - written : written - now;
        if (age > kStaleAfter100ns) RemoveTemporaryFile(folder + "\\" + found.cFileName);
    }
}

// Runs write on stream, then puts everything onto the disk. Closes stream.
bool WriteAndClose(std::unique_ptr<FILE, FileCloser> stream, const std::function<bool(FILE*)>& write,
                   HANDLE cutAtEnd = INVALID_HANDLE_VALUE)
{
    bool written = write(stream.get()) && std::fflush(stream.get()) == 0 && !std::ferror(stream.get());
    // In place, what the old content had beyond the new one goes.
    if (written && cutAtEnd != INVALID_HANDLE_VALUE) written = ::SetEndOfFile(cutAtEnd) != FALSE;
    // Onto the disk before the file takes the original's place, or a crash
    // could leave the original's name on an empty file.
    written = written && _commit(_fileno(stream.get())) == 0;
    return std::fclose(stream.release()) == 0 && written;
}

// The security descriptor parts that ReplaceFile keeps, copied onto the
// temporary file beforehand: the same result where ReplaceFile keeps them
// itself, and the original's access list where it does not (Wine renames).
void CopyAccessList(const std::string& from, const std::string& to)
{
    DWORD needed = 0;
    ::GetFileSecurityA(from.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
    if (needed == 0) return;
    std::vector<BYTE> descriptor(needed);
    if (::GetFileSecurityA(from.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), needed, &needed))
        ::SetFileSecurityA(to.c_str(), DACL_SECURITY_INFORMATION, descriptor.data());
}

// ReplaceFile keeps the original's attributes on Windows; Wine's replaces the
// file by a rename and keeps the replacement's, so they are put back.
void RestoreAttributes(const std::string& path, DWORD before)
{
    if (::GetFileAttributesA(path.c_str()) != before) ::SetFileAttributesA(path.c_str(), before);
}

// ReplaceFile needs the original opened for deletion. Where another program
// holds it without delete sharing the replace is refused anyway, and Wine's
// ReplaceFile would leave a file of its own ("rf*.tmp") behind in the folder:
// such a file goes straight to the in-place write.
bool CanBeReplaced(const std::string& path)
{
    UniqueFile probe(::CreateFileA(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, 0, nullptr));
    return static_cast<bool>(probe);
}

// Wine's ReplaceFile moves the original out of the way under a name of its own
// and then the replacement in: a kill between the two leaves no file at all.
// There the temporary file is given the original's creation time (its access
// list and attributes are copied anyway) and renamed over the original in one
// step, which Wine does with an atomic rename.
bool ReplaceLeavesAGap()
{
    static const bool wine = [] {
        const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
        return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
    }();
    return wine;
}

bool RenameOverOriginal(const std::string& path, const std::string& tempPath)
{
    return ::MoveFileExA(tempPath.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

// The creation time and the attributes (read-only included) go onto the
// temporary file before it takes the original's place, so that the file under
// the name carries them from the first moment, whatever ends the program then.
void GiveOriginalsTimeAndAttributes(const std::string& tempPath, const WIN32_FILE_ATTRIBUTE_DATA& original)
{
    {
        UniqueFile temp(::CreateFileA(tempPath.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        if (temp) ::SetFileTime(temp.get(), &original.ftCreationTime, nullptr, nullptr);
    }
    ::SetFileAttributesA(tempPath.c_str(), original.dwFileAttributes);
}

enum class Outcome { Done, Failed, TryInPlace };

// The rename over a read-only original that leaves its attribute where it is,
// so that no moment exists in which the file under the name lacks it: Wine's
// own rename replaces a read-only file, Windows 10 (1809 on) does with
// FileRenameInfoEx's flag (systemReplace: the branch of ReplaceFile, so
// Windows's way). False, with the last error set, where the system knows
// neither.
bool RenameOverReadOnly(const std::string& path, const std::string& tempPath, bool systemReplace)
{
    if (g_readOnlyRename) return g_readOnlyRename(path.c_str(), tempPath.c_str());
    if (!systemReplace) return RenameOverOriginal(path, tempPath);
    constexpr FILE_INFO_BY_HANDLE_CLASS kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
    constexpr DWORD kReplaceIfExists = 0x1, kPosixSemantics = 0x2, kIgnoreReadOnly = 0x40;
    // FILE_RENAME_INFO with its Flags member (the headers give it only for
    // Windows 10 targets); the name is the full path.
    struct RenameInfo {
        DWORD flags;
        HANDLE rootDirectory;
        DWORD fileNameLength;
        WCHAR fileName[1];
    };
    const int wideLength = ::MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    if (wideLength <= 1) return false;
    std::vector<WCHAR> wide(static_cast<size_t>(wideLength));
    ::MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), wideLength);
    const DWORD fullLength = ::GetFullPathNameW(wide.data(), 0, nullptr, nullptr);
    if (fullLength == 0) return false;
    std::vector<WCHAR> full(fullLength);
    const DWORD nameLength = ::GetFullPathNameW(wide.data(), fullLength, full.data(), nullptr);
    if (nameLength == 0 || nameLength >= fullLength) return false;
    std::vector<BYTE> buffer(sizeof(RenameInfo) + nameLength * sizeof(WCHAR));
    auto* info = reinterpret_cast<RenameInfo*>(buffer.data());
    info->flags = kReplaceIfExists | kPosixSemantics | kIgnoreReadOnly;
    info->fileNameLength = nameLength * sizeof(WCHAR);
    std::copy(full.begin(), full.begin() + nameLength, info->fileName);
    UniqueFile temp(::CreateFileA(tempPath.c_str(), DELETE | SYNCHRONIZE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                  nullptr));
    return temp && ::SetFileInformationByHandle(temp.get(), kFileRenameInfoEx, info,
                                                static_cast<DWORD>(buffer.size())) != FALSE;
}

// The system's replace, or the test's stand-in; the error as GetLastError.
DWORD CallReplaceFile(const std::string& path, const std::string& tempPath)
{
    const bool replaced =
        g_replaceFile ? g_replaceFile(path.c_str(), tempPath.c_str())
                      : ::ReplaceFileA(path.c_str(), tempPath.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                                       nullptr, nullptr) != FALSE;
    return replaced ? ERROR_SUCCESS : ::GetLastError();
}

// The usual reason why a file just written cannot be renamed is another
// program reading it without delete sharing (a virus scanner): a copy of it
// can be, and takes the name in one step. False, with no copy left, otherwise.
bool MoveCopyIntoPlace(const std::string& path, const std::string& tempPath)
{
    char copyPath[MAX_PATH] = {};
    if (::GetTempFileNameA(PathParent(path).c_str(), kTempPrefix, 0, copyPath) == 0) return false;
    // Unbuffered: onto the disk before it takes the name, as the first one.
    bool moved = ::CopyFileExA(tempPath.c_str(), copyPath, nullptr, nullptr, nullptr, COPY_FILE_NO_BUFFERING) != FALSE;
    if (moved) CopyAccessList(tempPath, copyPath);
    moved = moved && ::MoveFileExA(copyPath, path.c_str(), MOVEFILE_WRITE_THROUGH);
    if (!moved) {
        RemoveTemporaryFile(copyPath);
        return false;
    }
    // (Held, it stays until a later rewrite finds it stale.)
    RemoveTemporaryFile(tempPath);
    return true;
}

// ReplaceFile's documented outcomes. The original is gone on 1176 and the new
// content only in the temporary file: it is moved into place (deleting it
// would lose the file), or a copy of it, or, where neither can be, the content
// is written anew under the name. On 1177 the original has been moved to
// another name (with no backup name given, one of the replace's own) and the
// new content is still in the temporary file: it goes as 1176, so that the
// name ends holding the old content or the new, never nothing. A file found
// under the name all the same (another copy's, made in the meantime) is left
// as it is, and the failure reported. 1175 and a sharing violation are a
// refusal that the in-place write may get round.
Outcome ReplaceOriginal(const std::string& path, const std::string& tempPath, bool& tempIsOnlyCopy)
{
    const DWORD error = CallReplaceFile(path, tempPath);
    switch (error) {
    case ERROR_SUCCESS:
        return Outcome::Done;
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
        // (Attributes that cannot be read are still a file under the name.)
        if (::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES ||
            ::GetLastError() != ERROR_FILE_NOT_FOUND) {
            Log("Unable to replace %s with its new content (%lu).\n", path, error);
            return Outcome::Failed;
        }
        // The old content stays under a name of the replace's own, which the
        // program is not told.
        Log("The replace moved %s away and left its new content aside (%lu).\n", path, error);
        [[fallthrough]];
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT: {
        if (::MoveFileExA(tempPath.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) return Outcome::Done;
        const DWORD moveError = ::GetLastError();
        if (MoveCopyIntoPlace(path, tempPath)) return Outcome::Done;
        // (Not where the original turns out to be still there after all.)
        tempIsOnlyCopy = ::GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES;
        KVCustomMessages::GetInstance().DebugLog(
            "The new content of %s is kept in %s: it could not be moved into place (%lu).\n", path.c_str(),
            tempPath.c_str(), static_cast<unsigned long>(moveError));
        // With no file under the name the in-place write makes one, while the
        // temporary file stays: a kill in the middle still leaves it whole,
        // and the removal of stale temporary files then takes nothing that
        // exists nowhere else.
        return tempIsOnlyCopy ? Outcome::TryInPlace : Outcome::Failed;
    }
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return Outcome::TryInPlace;
    default:
        Log("Unable to replace %s with its new content (%lu).\n", path, error);
        return Outcome::Failed;
    }
}

// The temporary file, carrying the original's attributes, takes its place. A
// read-only original: first the rename that ignores the attribute. Where the
// system has none, neither a rename nor ReplaceFile takes a read-only file's
// place: the attribute then goes for the moment and comes back with the
// others after the swap (a kill in that moment leaves it off).
Outcome Swap(const std::string& path, const std::string& tempPath, DWORD attributes, bool& tempIsOnlyCopy)
{
    const bool systemReplace = !ReplaceLeavesAGap() || g_replaceFile;
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        if (RenameOverReadOnly(path, tempPath, systemReplace)) return Outcome::Done;
        ::SetFileAttributesA(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    }
    if (systemReplace) return ReplaceOriginal(path, tempPath, tempIsOnlyCopy);
    if (RenameOverOriginal(path, tempPath)) return Outcome::Done;
    Log("Unable to rename the new content over %s (%lu).\n", path, ::GetLastError());
    return Outcome::Failed;
}

// The temporary file, written and put in the original's place. Failed, with
// the original untouched, when the new content cannot be written there (a full
// disk) or the replace fails; TryInPlace only where no temporary file can be
// made or the replace is refused for sharing.
Outcome ReplaceThroughTemporaryFile(const std::string& path, const std::function<bool(FILE*)>& write)
{
    char tempPath[MAX_PATH] = {};
    if (::GetTempFileNameA(PathParent(path).c_str(), kTempPrefix, 0, tempPath) == 0) return Outcome::TryInPlace;
    std::unique_ptr<FILE, FileCloser> stream(std::fopen(tempPath, "w"));
    if (!stream) {
        RemoveTemporaryFile(tempPath);
        return Outcome::TryInPlace;
    }
    if (!WriteAndClose(std::move(stream), write)) {
        RemoveTemporaryFile(tempPath);
        Log("Unable to write the new content of %s: the file is left as it was.\n", path);
        return Outcome::Failed;
    }
    Outcome outcome = Outcome::Failed;
    bool tempIsOnlyCopy = false;
    WIN32_FILE_ATTRIBUTE_DATA original{};
    if (::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &original)) {
        if (!CanBeReplaced(path)) {
            outcome = Outcome::TryInPlace;
        } else {
            CopyAccessList(path, tempPath);
            GiveOriginalsTimeAndAttributes(tempPath, original);
            outcome = Swap(path, tempPath, original.dwFileAttributes, tempIsOnlyCopy);
            // ReplaceFile gives the result the original's attributes of the
            // moment (read-only taken off); a failed swap leaves the original.
            if (FileExists(path)) RestoreAttributes(path, original.dwFileAttributes);
        }
    } else if (::GetLastError() == ERROR_FILE_NOT_FOUND) {
        outcome = ::MoveFileExA(tempPath, path.c_str(), MOVEFILE_WRITE_THROUGH) ? Outcome::Done : Outcome::Failed;
        if (outcome == Outcome::Failed) Log("Unable to create %s (%lu).\n", path, ::GetLastError());
    } else {
        Log("Unable to read the attributes of %s (%lu).\n", path, ::GetLastError());
    }
    // The temporary file stays only where it holds the only copy of the new
    // content (a 1176, or a 1177 that took the original away, whose move and
    // copy failed).
    if (outcome != Outcome::Done && !tempIsOnlyCopy) RemoveTemporaryFile(tempPath);
    return outcome;
}

// Written from the start of the file as it is, with the file's own rights and
// attributes, then cut at the end of the new content. Needs no right on the
// folder, and shares reading and writing with whoever holds the file open.
bool WriteInPlace(const std::string& path, const std::function<bool(FILE*)>& write)
{
    UniqueFile file(::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file.get()), _O_TEXT | _O_WRONLY);
    if (fd == -1) return false;
    const HANDLE handle = file.release();  // owned by fd from here
    std::unique_ptr<FILE, FileCloser> stream(_fdopen(fd, "w"));
    if (!stream) {
        _close(fd);
        return false;
    }
    return WriteAndClose(std::move(stream), write, handle);
}

std::mutex& RewriteLock()
{
    static std::mutex lock;
    return lock;
}

}  // namespace

bool RewriteFileWhole(const std::string& path, const std::function<bool(FILE*)>& write)
{
    std::lock_guard<std::mutex> guard(RewriteLock());
    RemoveStaleTemporaryFiles(PathParent(path));
    switch (ReplaceThroughTemporaryFile(path, write)) {
    case Outcome::Done:
        return true;
    case Outcome::Failed:
        return false;
    case Outcome::TryInPlace:
        break;
    }
    if (WriteInPlace(path, write)) return true;
    Log("Unable to write the new content of %s in place.\n", path);
    return false;
}

void SetReplaceFileForTests(ReplaceFileCall replace)
{
    std::lock_guard<std::mutex> guard(RewriteLock());
    g_replaceFile = std::move(replace);
}

void SetReadOnlyRenameForTests(ReplaceFileCall rename)
{
    std::lock_guard<std::mutex> guard(RewriteLock());
    g_readOnlyRename = std::move(rename);
}

bool RewriteFileWhole(const std::string& path, const std::string& content)
{
    return RewriteFileWhole(path, [&](FILE* file) {
        return std::fwrite(content.data(), 1, content.size(), file) == content.size();
    });
}
