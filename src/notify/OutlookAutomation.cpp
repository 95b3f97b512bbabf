#include "notify/OutlookAutomation.h"

#include "branding/KVCustomMessages.h"
#include "framework/DispatchDriver.h"
#include "notify/OleScope.h"

#include <cstdarg>
#include <cstdio>

const char* const kOutlookProgId = "Outlook.Application";

namespace {

// One line to standard output (flushed: the service's log collector and the
// tests read it while we run) and the same line to the debug log.
void Report(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

void Report(const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fputs(line, stdout);
    std::fflush(stdout);
    KVCustomMessages::GetInstance().DebugLog("%s", line);
}

unsigned long Code(HRESULT hr)
{
    return static_cast<unsigned long>(hr);
}

// A member call that failed: the sequence stops here.
void ReportCallFailed(const char* member, const CDispatchDriver& object)
{
    const std::string& text = object.LastErrorText();
    Report("Outlook %s() failed w/error 0x%08lx%s%s\n", member, Code(object.LastError()),
           text.empty() ? "" : ": ", text.c_str());
}

}  // namespace

void COutlookAutomation::CloseOutlook()
{
    COleScope ole;

    CLSID clsid;
    ClassIdFromText(kOutlookProgId, &clsid);  // a failure leaves CLSID_NULL, which nothing answers to

    CDispatchDriver application;
    IUnknown* active = nullptr;
    const HRESULT activeResult = ::GetActiveObject(clsid, nullptr, &active);
    if (SUCCEEDED(activeResult)) {
        IDispatch* dispatch = nullptr;
        const HRESULT queryResult = active->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
        active->Release();
        if (SUCCEEDED(queryResult)) {
            Report("Succeeded attaching quitting outlook dispatch object 0x%08lx\n", Code(queryResult));
            application.AttachDispatch(dispatch, true);
            if (FAILED(application.Invoke(OutlookDispid::ApplicationQuit, DISPATCH_METHOD, nullptr)))
                ReportCallFailed("Quit", application);
            return;
        }
    } else {
        Report("Error while getting active object 0x%08lx\n", Code(activeResult));
    }

    // Not registered as the active object (or not answering as an automation
    // object): creating one reaches a running Outlook through its class
    // object, or starts one, and that one is told to quit.
    const HRESULT created = application.CreateDispatch(kOutlookProgId);
    if (FAILED(created)) {
        Report("#### The error CreateDispatch() failed w/error 0x%08lx ####::\n", Code(created));
        return;
    }
    Report("#### Before Quitting ####::\n");
    if (FAILED(application.Invoke(OutlookDispid::ApplicationQuit, DISPATCH_METHOD, nullptr)))
        ReportCallFailed("Quit", application);
    Report("#### After Quitting ####::\n");
}

void COutlookAutomation::RestartOutlook()
{
    COleScope ole;

    CDispatchDriver application;
    const HRESULT created = application.CreateDispatch(kOutlookProgId);
    if (FAILED(created)) {
        Report("CreateDispatch() failed w/error 0x%08lx\n", Code(created));
        return;
    }

    // Each object lives in its own driver, so an early return releases
    // everything obtained so far.
    CDispatchDriver nameSpace;
    const CVariant mapi = CVariant::FromString("MAPI");
    HRESULT hr = application.InvokeForObject(OutlookDispid::ApplicationGetNamespace, DISPATCH_METHOD, nameSpace, {mapi.get()});
    if (FAILED(hr)) return ReportCallFailed("GetNamespace", application);
    if (hr == S_FALSE) return Report("Outlook GetNamespace() answered no namespace\n");

    const CVariant omitted = CVariant::Omitted();
    hr = nameSpace.Invoke(OutlookDispid::NameSpaceLogon, DISPATCH_METHOD, nullptr,
                          {omitted.get(), omitted.get(), omitted.get(), omitted.get()});
    if (FAILED(hr)) return ReportCallFailed("Logon", nameSpace);

    CDispatchDriver folders;
    hr = nameSpace.InvokeForObject(OutlookDispid::NameSpaceFolders, DISPATCH_PROPERTYGET, folders);
    if (FAILED(hr)) return ReportCallFailed("Folders", nameSpace);
    if (hr == S_FALSE) return Report("Outlook Folders answered no collection\n");

    CDispatchDriver folder;
    hr = folders.InvokeForObject(OutlookDispid::FoldersGetFirst, DISPATCH_METHOD, folder);
    if (FAILED(hr)) return ReportCallFailed("GetFirst", folders);
    // No top-level folder: there is nothing to open a window on.
    if (hr == S_FALSE) return Report("Outlook has no top-level folder to display\n");

    if (FAILED(folder.Invoke(OutlookDispid::FolderDisplay, DISPATCH_METHOD, nullptr)))
        ReportCallFailed("Display", folder);
}
