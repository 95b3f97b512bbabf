#include "notify/Dispatch.h"

#include "branding/KVCustomMessages.h"
#include "control/SystemQueries.h"
#include "notify/AlertQueueStore.h"
#include "notify/DispatchRules.h"
#include "notify/OutlookAutomation.h"
#include "framework/ThreadName.h"

#include <process.h>

#include <atomic>
#include <cstring>
#include <string>

namespace {

// Message IDs of the catalogue used here.
constexpr int kMsgOutlookCaption = 32;
constexpr int kMsgAskCloseOutlook = 33;
constexpr int kMsgClosingOutlook = 34;
constexpr int kMsgRestartingOutlook = 35;
constexpr int kMsgCloseFailed = 36;

// 1 while no warning box of code 446 is open. The dispatcher claims it (1 -> 0)
// in one step before it starts the warning thread: two "446" texts that come
// before the first thread has run must not both open a box.
std::atomic<int> g_closeFailedIdle{1};

std::string CatalogueText(int id)
{
    KVCustomMessages& messages = KVCustomMessages::GetInstance();
    std::string text;
    messages.GetMessage(id, text);
    return messages.ExpandPlaceholders(text);
}

char* CopyToHeap(const std::string& text)
{
    char* buffer = new char[text.size() + 1]();
    std::memcpy(buffer, text.data(), text.size());
    return buffer;
}

}  // namespace

int DispatchServiceMessage(const char* text, DWORD length)
{
    return DispatchServiceMessageWith(text, length, DispatchOptions());
}

int DispatchServiceMessageWith(const char* text, DWORD length, const DispatchOptions& options)
{
    const ServiceMessageKind kind = ClassifyServiceMessage(text, length);
    if (kind == ServiceMessageKind::Ignored) return 1;

    CSectionGuard guard(&AlertLock());
    switch (kind) {
    case ServiceMessageKind::AskCloseOutlook: {
        // The caption is looked up here, not for every text: alerts never need it.
        const std::string caption = CatalogueText(kMsgOutlookCaption);
        const int answer = TimedMessageBox(nullptr, CatalogueText(kMsgAskCloseOutlook), caption,
                                           MB_OKCANCEL | MB_ICONINFORMATION, options.permissionTimeoutMs);
        // Cancel, or no answer in time (0): Outlook stays as it is.
        if (answer == IDOK) {
            AlertQueueStore().PushNotice(CatalogueText(kMsgClosingOutlook));
            COutlookAutomation().CloseOutlook();
        }
        break;
    }
    case ServiceMessageKind::RestartOutlook:
        AlertQueueStore().PushNotice(CatalogueText(kMsgRestartingOutlook));
        COutlookAutomation().RestartOutlook();
        break;
    case ServiceMessageKind::CloseFailed: {
        int idle = 1;
        if (!g_closeFailedIdle.compare_exchange_strong(idle, 0)) break;  // a warning box is open: dropped
        char* warning = CopyToHeap(CatalogueText(kMsgCloseFailed));
        if (_beginthread(&ShowOutlookCloseFailed, 0, warning) == static_cast<uintptr_t>(-1)) {
            delete[] warning;
            g_closeFailedIdle = 1;
        }
        break;
    }
    case ServiceMessageKind::Alert:
        AlertQueueStore().PushAlert(AlertText(text));
        break;
    case ServiceMessageKind::Ignored:
        break;
    }
    return 1;
}

void __cdecl ShowOutlookCloseFailed(void* text)
{
    NameThisThread(L"Outlook warning");
    // The flag was claimed by the dispatcher; it is given back when the box closes.
    char* buffer = static_cast<char*>(text);
    const std::string warning(buffer);
    delete[] buffer;
    ::MessageBoxA(nullptr, warning.c_str(), CatalogueText(kMsgOutlookCaption).c_str(), MB_OK | MB_ICONEXCLAMATION);
    g_closeFailedIdle = 1;
}

bool IsOutlookCloseFailedShowing()
{
    return g_closeFailedIdle.load() == 0;
}
