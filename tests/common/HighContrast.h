#pragma once
// The user's high-contrast choice and the system's colours, changed by a test
// and put back as they were when its scope ends. Header only.
#include "framework/Win.h"

#include <cstring>
#include <initializer_list>
#include <vector>

namespace kvtest {

// The HighContrast "Flags" value, text whose bit 0 is "on" ("127" on, "126"
// every option but that one): where the program reads the user's choice,
// since Wine's SPI_GETHIGHCONTRAST answers "off" whatever it is and cannot be
// switched on. Put back (or deleted) when the scope ends, and that announced.
class HighContrastFlags {
public:
    HighContrastFlags() {
        ::RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Accessibility\\HighContrast", 0, nullptr, 0,
                          KEY_ALL_ACCESS, nullptr, &m_key, nullptr);
        DWORD type = 0, size = sizeof(m_saved) - 1;
        m_had = m_key && ::RegQueryValueExA(m_key, "Flags", nullptr, &type, reinterpret_cast<BYTE*>(m_saved),
                                            &size) == ERROR_SUCCESS && type == REG_SZ;
    }
    ~HighContrastFlags() {
        if (!m_key) return;
        if (m_had) Set(m_saved);
        else ::RegDeleteValueA(m_key, "Flags");
        ::RegCloseKey(m_key);
        Announce();
    }
    HighContrastFlags(const HighContrastFlags&) = delete;
    HighContrastFlags& operator=(const HighContrastFlags&) = delete;

    bool Set(const char* flags) {
        return m_key && ::RegSetValueExA(m_key, "Flags", 0, REG_SZ, reinterpret_cast<const BYTE*>(flags),
                                         static_cast<DWORD>(std::strlen(flags) + 1)) == ERROR_SUCCESS;
    }
    // What the system sends every top-level window when the choice changed.
    static void Announce() {
        DWORD_PTR result = 0;
        ::SendMessageTimeoutA(HWND_BROADCAST, WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, 0, SMTO_ABORTIFHUNG, 2000,
                              &result);
    }

private:
    HKEY m_key = nullptr;
    bool m_had = false;
    char m_saved[32] = {};
};

// Some of the system's colours (COLOR_... elements), put back as they were
// when the scope ends.
class SystemColours {
public:
    SystemColours(std::initializer_list<int> elements) : m_elements(elements) {
        for (int e : m_elements) m_saved.push_back(::GetSysColor(e));
    }
    ~SystemColours() { ::SetSysColors(static_cast<int>(m_elements.size()), m_elements.data(), m_saved.data()); }
    SystemColours(const SystemColours&) = delete;
    SystemColours& operator=(const SystemColours&) = delete;

    // One colour for each element, in the order given when the scope began.
    bool Set(std::initializer_list<COLORREF> colours) {
        const std::vector<COLORREF> values(colours);
        return values.size() == m_elements.size() &&
               ::SetSysColors(static_cast<int>(values.size()), m_elements.data(), values.data()) != FALSE;
    }

private:
    std::vector<int> m_elements;
    std::vector<COLORREF> m_saved;
};

}  // namespace kvtest
