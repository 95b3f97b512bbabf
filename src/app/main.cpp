// The tray program's entry point and its process-wide objects.
#include "alerts/AlertStore.h"
#include "app/AppObjects.h"
#include "app/SystemTray.h"
#include "app/TrayApp.h"
#include "notify/AlertQueueStore.h"
#include "notify/MsgWnd.h"
#include "notify/OleScope.h"

namespace {

// The worker threads are never stopped: they run until the process ends, and
// may still call the tray icon or the popup while static objects are being
// destroyed. So both objects live for the whole process, and what their
// destruction would do (the icon removed from the notification area, the
// popup's window destroyed) is done by a guard at the object's place in the
// destruction order. A late call from a worker thread then finds an object
// without icon or window, which it handles like a refused change.
template <typename T>
class CProcessObject {
public:
    CProcessObject() : m_object(*new T) {}
    ~CProcessObject() { Retire(m_object); }
    T& get() { return m_object; }

private:
    static void Retire(CSystemTray& tray) {
        tray.DeleteTrayIcon();
        tray.DestroyWindow();
    }
    static void Retire(CMsgWnd& popup) { popup.DestroyWindow(); }
    T& m_object;
};

}  // namespace

// Process-wide objects, constructed in this order before WinMain and retired in
// the reverse order when the process ends normally.
CProcessObject<CSystemTray> theTray;  // 1: empty, no icon yet
CProcessObject<CMsgWnd> thePopup;     // 2: its hidden window is created
CTrayApp theApp;                      // 3
// 4: the alert queue and the last alert text, made here and never destroyed:
// pipe threads and the alert display thread may reach them while the process ends.
static const bool theAlertQueueReady = (AlertQueueStore(), AlertLock(), true);
COleScope theOleScope;                // 5: OleInitialize on the main thread

CSystemTray& TheTray() { return theTray.get(); }
CMsgWnd& ThePopup() { return thePopup.get(); }

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    (void)theAlertQueueReady;
    const int code = AfxWinMain(instance);
    // Alert lines that a refused history write kept in memory get one last
    // try: the display thread's next try by time would come too late.
    TheAlertStore().WritePendingHistory();
    return code;
}
