#pragma once
// The process-wide objects that the start-up steps, the menu commands and the
// worker threads share. They are defined in main.cpp in their fixed order.
class CSystemTray;
class CMsgWnd;

CSystemTray& TheTray();
CMsgWnd& ThePopup();
