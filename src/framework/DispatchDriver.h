#pragma once
// Late-bound automation: an IDispatch pointer that releases itself, created
// from a ProgID or attached to an object obtained elsewhere, and invoked by
// dispatch ID. Nothing here throws: every call answers an HRESULT, and a
// failure that the server explained (DISP_E_EXCEPTION) leaves the server's
// own code and description in LastError()/LastErrorText().
//
// Thread rules: one driver belongs to the apartment (thread) that made it.
#include "framework/Win.h"

#include <oleauto.h>

#include <initializer_list>
#include <string>

// A VARIANT that clears itself.
class CVariant {
public:
    CVariant() { ::VariantInit(&m_value); }
    ~CVariant() { ::VariantClear(&m_value); }
    CVariant(const CVariant&) = delete;
    CVariant& operator=(const CVariant&) = delete;
    CVariant(CVariant&& other) noexcept;
    CVariant& operator=(CVariant&& other) noexcept;

    // A BSTR made from an ANSI text.
    static CVariant FromString(const std::string& text);
    // An optional argument left out: VT_ERROR with DISP_E_PARAMNOTFOUND.
    static CVariant Omitted();

    VARIANT* get() { return &m_value; }
    const VARIANT* get() const { return &m_value; }
    VARIANT* put() { ::VariantClear(&m_value); return &m_value; }

private:
    VARIANT m_value;
};

// The class-ID lookup of a server name: a text that begins with a brace is a
// CLSID in registry form, any other text a ProgID.
HRESULT ClassIdFromText(const char* text, CLSID* clsid);

class CDispatchDriver {
public:
    CDispatchDriver() = default;
    ~CDispatchDriver() { ReleaseDispatch(); }
    CDispatchDriver(const CDispatchDriver&) = delete;
    CDispatchDriver& operator=(const CDispatchDriver&) = delete;
    CDispatchDriver(CDispatchDriver&& other) noexcept;
    CDispatchDriver& operator=(CDispatchDriver&& other) noexcept;

    // Creates an object of the server named by progId (a ProgID or "{CLSID}")
    // and keeps its IDispatch. A local server that already runs and has
    // registered its class answers with its own object; otherwise it is
    // started. Any previous object is released first.
    HRESULT CreateDispatch(const char* progId);

    // Takes over a reference the caller obtained. With autoRelease false the
    // driver only borrows it.
    void AttachDispatch(IDispatch* dispatch, bool autoRelease = true);
    // Hands the reference back to the caller (who then releases it).
    IDispatch* DetachDispatch();
    void ReleaseDispatch();

    IDispatch* GetDispatch() const { return m_dispatch; }
    explicit operator bool() const { return m_dispatch != nullptr; }

    // Calls member id with flags DISPATCH_METHOD or DISPATCH_PROPERTYGET. The
    // arguments are given in the member's own order (first argument first).
    // result may be null when the caller does not want it.
    HRESULT Invoke(DISPID id, WORD flags, VARIANT* result, std::initializer_list<const VARIANT*> args = {});

    // Invoke for a member whose result is an object: on success the object is
    // attached to target. S_FALSE, with target empty, when the member answered
    // no object (VT_EMPTY, VT_NULL or a null dispatch pointer).
    HRESULT InvokeForObject(DISPID id, WORD flags, CDispatchDriver& target,
                            std::initializer_list<const VARIANT*> args = {});

    // What the last failing call reported: its HRESULT (for DISP_E_EXCEPTION
    // the server's own code when it gave one) and a text, possibly empty.
    HRESULT LastError() const { return m_lastError; }
    const std::string& LastErrorText() const { return m_lastErrorText; }

private:
    HRESULT Fail(HRESULT hr, std::string text = std::string());

    IDispatch* m_dispatch = nullptr;
    bool m_autoRelease = true;
    HRESULT m_lastError = S_OK;
    std::string m_lastErrorText;
};
