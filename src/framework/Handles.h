#pragma once
// Owning wrappers for system handles: one small template, one alias per kind.
// Keep "empty is NULL" and "empty is INVALID_HANDLE_VALUE" apart. Closing keeps
// GetLastError() as it was, so a caller can still read the failing call's code.
#include "framework/Win.h"

#include <utility>

template <typename T>
struct NullIsEmpty {
    static T Empty() { return T{}; }
};

struct InvalidHandleIsEmpty {
    static HANDLE Empty() { return INVALID_HANDLE_VALUE; }
};

template <typename T, auto Close, typename Traits = NullIsEmpty<T>>
class UniqueAny {
public:
    UniqueAny() = default;
    explicit UniqueAny(T value) : m_value(value) {}
    UniqueAny(const UniqueAny&) = delete;
    UniqueAny& operator=(const UniqueAny&) = delete;
    UniqueAny(UniqueAny&& other) noexcept : m_value(other.release()) {}
    UniqueAny& operator=(UniqueAny&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~UniqueAny() { reset(); }

    T get() const { return m_value; }
    explicit operator bool() const { return m_value != Traits::Empty(); }
    T release() { return std::exchange(m_value, Traits::Empty()); }
    void reset(T value = Traits::Empty()) {
        if (m_value != Traits::Empty()) {
            const DWORD err = ::GetLastError();
            Close(m_value);
            ::SetLastError(err);
        }
        m_value = value;
    }
    T* put() { reset(); return &m_value; }

private:
    T m_value = Traits::Empty();
};

namespace kvdetail {
inline void CloseHandleFn(HANDLE h) { ::CloseHandle(h); }
inline void CloseScFn(SC_HANDLE h) { ::CloseServiceHandle(h); }
inline void CloseKeyFn(HKEY h) { ::RegCloseKey(h); }
inline void DestroyMenuFn(HMENU h) { ::DestroyMenu(h); }
inline void DeleteObjectFn(HGDIOBJ h) { ::DeleteObject(h); }
inline void DestroyIconFn(HICON h) { ::DestroyIcon(h); }
}  // namespace kvdetail

using UniqueHandle = UniqueAny<HANDLE, &kvdetail::CloseHandleFn>;                         // NULL is empty
using UniqueFile = UniqueAny<HANDLE, &kvdetail::CloseHandleFn, InvalidHandleIsEmpty>;     // files, snapshots, pipes
using UniqueScHandle = UniqueAny<SC_HANDLE, &kvdetail::CloseScFn>;
using UniqueRegKey = UniqueAny<HKEY, &kvdetail::CloseKeyFn>;
using UniqueMenu = UniqueAny<HMENU, &kvdetail::DestroyMenuFn>;
using UniqueGdiObject = UniqueAny<HGDIOBJ, &kvdetail::DeleteObjectFn>;
