#pragma once
// Run-time settings shared by the main thread and the worker threads.
//
// Thread rules: the four flags are read and written by several threads with no
// lock, so each is an atomic value. The texts and ports are written only while
// the configuration loads (before any worker thread exists) and read afterwards;
// lastAlertText is written by the alert display thread alone.
#include <atomic>
#include <string>

struct TraySettings {
    std::string webConsoleProtocol;
    std::string lastAlertText;
    int startModule = 602;
    int httpPort = 6060;
    int httpsPort = 6061;
    std::atomic<bool> monitorService{true};
    std::atomic<bool> ipcAlertStatus{true};
    std::atomic<bool> showTray{true};
    std::atomic<bool> clientOnServer{false};
};
