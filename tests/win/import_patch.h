#pragma once
// Puts a function of the test program's own in place of a system function it
// imports, by rewriting the entries of the program's import address table
// (the product's code is linked into the test program, and every call it makes
// to a system DLL goes through that table). For tests only: Wine grants every
// access right, so what the program asks for can only be seen by recording the
// calls themselves.
#include "framework/Win.h"

#include <cstring>
#include <vector>

namespace kvimport_test {

// Every import address table entry of `module` for the function named
// `function`, whichever DLL it is imported from.
inline std::vector<void**> FindImportSlots(HMODULE module, const char* function)
{
    std::vector<void**> slots;
    BYTE* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return slots;
    for (auto* dll = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); dll->Name;
         ++dll) {
        // The names come from the lookup table; the bound table holds addresses only.
        if (dll->OriginalFirstThunk == 0) continue;
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + dll->OriginalFirstThunk);
        auto* addresses = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++addresses) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0)
                slots.push_back(reinterpret_cast<void**>(&addresses->u1.Function));
        }
    }
    return slots;
}

inline void WriteSlot(void** slot, void* value)
{
    DWORD previous = 0;
    ::VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &previous);
    *slot = value;
    ::VirtualProtect(slot, sizeof(void*), previous, &previous);
}

// One imported function replaced in the test program for the object's life.
// `original` receives the system's function, for the replacement to call.
class CImportPatch {
public:
    template <typename Fn>
    CImportPatch(const char* function, Fn replacement, Fn* original)
    {
        for (void** slot : FindImportSlots(::GetModuleHandleA(nullptr), function)) {
            m_slots.push_back({slot, *slot});
            *original = reinterpret_cast<Fn>(*slot);
            WriteSlot(slot, reinterpret_cast<void*>(replacement));
        }
    }
    CImportPatch(const CImportPatch&) = delete;
    CImportPatch& operator=(const CImportPatch&) = delete;
    ~CImportPatch()
    {
        for (const Slot& s : m_slots) WriteSlot(s.slot, s.original);
    }

    // The program imports the function: the replacement is in place.
    bool Patched() const { return !m_slots.empty(); }

private:
    struct Slot {
        void** slot;
        void* original;
    };
    std::vector<Slot> m_slots;
};

}  // namespace kvimport_test
