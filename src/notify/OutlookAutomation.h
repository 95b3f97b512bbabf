#pragma once
// Microsoft Outlook driven through its automation interface (late-bound
// IDispatch calls by dispatch ID), for the service's Outlook backup.
//
// Neither operation reports to its caller. Marker and diagnostic lines go to
// standard output and to the debug log. A failing automation call ends the
// sequence, is reported there, and everything obtained is released.
//
// Thread rules: runs on the calling thread, which gets an OLE apartment for
// the duration of each call. The service-message dispatcher calls it under
// its handler lock, so never twice at once.
class COutlookAutomation {
public:
    // Makes the running Outlook quit. When none is registered as the active
    // object, one is created (or attached to) through automation and told to
    // quit.
    void CloseOutlook();
    // Starts Outlook (or attaches to the running one), logs on to its MAPI
    // namespace and opens a window on its first top-level folder.
    void RestartOutlook();
};

// The ProgID of the automation server.
extern const char* const kOutlookProgId;

// Dispatch IDs of the Outlook object model members used.
namespace OutlookDispid {
constexpr long ApplicationQuit = 0x113;
constexpr long ApplicationGetNamespace = 0x110;
constexpr long NameSpaceLogon = 0x2105;
constexpr long NameSpaceFolders = 0x2103;
constexpr long FoldersGetFirst = 0x56;
constexpr long FolderDisplay = 0x3104;
}  // namespace OutlookDispid
