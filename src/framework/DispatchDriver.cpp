#include "framework/DispatchDriver.h"

#include <utility>
#include <vector>

namespace {

std::wstring Widen(const std::string& text)
{
    if (text.empty()) return std::wstring();
    const int size = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(size > 0 ? size : 0, L'\0');
    if (size > 0)
        ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], size);
    return wide;
}

std::string Narrow(const wchar_t* text)
{
    if (text == nullptr || *text == L'\0') return std::string();
    const int size = ::WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return std::string();
    std::string narrow(size - 1, '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text, -1, &narrow[0], size, nullptr, nullptr);
    return narrow;
}

}  // namespace

CVariant::CVariant(CVariant&& other) noexcept
{
    m_value = other.m_value;  // a bitwise move: the source gives up what it held
    ::VariantInit(&other.m_value);
}

CVariant& CVariant::operator=(CVariant&& other) noexcept
{
    if (this != &other) {
        ::VariantClear(&m_value);
        m_value = other.m_value;
        ::VariantInit(&other.m_value);
    }
    return *this;
}

CVariant CVariant::FromString(const std::string& text)
{
    CVariant v;
    const std::wstring wide = Widen(text);
    v.m_value.vt = VT_BSTR;
    v.m_value.bstrVal = ::SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    if (v.m_value.bstrVal == nullptr) v.m_value.vt = VT_EMPTY;
    return v;
}

CVariant CVariant::Omitted()
{
    CVariant v;
    v.m_value.vt = VT_ERROR;
    v.m_value.scode = DISP_E_PARAMNOTFOUND;
    return v;
}

HRESULT ClassIdFromText(const char* text, CLSID* clsid)
{
    *clsid = CLSID_NULL;
    if (text == nullptr) return E_INVALIDARG;
    std::wstring wide = Widen(text);
    if (!wide.empty() && wide[0] == L'{') return ::CLSIDFromString(&wide[0], clsid);
    return ::CLSIDFromProgID(wide.c_str(), clsid);
}

CDispatchDriver::CDispatchDriver(CDispatchDriver&& other) noexcept
    : m_dispatch(std::exchange(other.m_dispatch, nullptr)),
      m_autoRelease(other.m_autoRelease),
      m_lastError(other.m_lastError),
      m_lastErrorText(std::move(other.m_lastErrorText))
{
}

CDispatchDriver& CDispatchDriver::operator=(CDispatchDriver&& other) noexcept
{
    if (this != &other) {
        ReleaseDispatch();
        m_dispatch = std::exchange(other.m_dispatch, nullptr);
        m_autoRelease = other.m_autoRelease;
        m_lastError = other.m_lastError;
        m_lastErrorText = std::move(other.m_lastErrorText);
    }
    return *this;
}

HRESULT CDispatchDriver::Fail(HRESULT hr, std::string text)
{
    m_lastError = hr;
    m_lastErrorText = std::move(text);
    return hr;
}

HRESULT CDispatchDriver::CreateDispatch(const char* progId)
{
    ReleaseDispatch();
    CLSID clsid;
    HRESULT hr = ClassIdFromText(progId, &clsid);
    if (FAILED(hr)) return Fail(hr);

    IUnknown* unknown = nullptr;
    hr = ::CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&unknown));
    if (FAILED(hr)) return Fail(hr);

    IDispatch* dispatch = nullptr;
    hr = unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
    unknown->Release();
    if (FAILED(hr)) return Fail(hr);

    AttachDispatch(dispatch, true);
    return S_OK;
}

void CDispatchDriver::AttachDispatch(IDispatch* dispatch, bool autoRelease)
{
    ReleaseDispatch();
    m_dispatch = dispatch;
    m_autoRelease = autoRelease;
}

IDispatch* CDispatchDriver::DetachDispatch()
{
    return std::exchange(m_dispatch, nullptr);
}

void CDispatchDriver::ReleaseDispatch()
{
    IDispatch* dispatch = std::exchange(m_dispatch, nullptr);
    if (dispatch != nullptr && m_autoRelease) dispatch->Release();
}

HRESULT CDispatchDriver::Invoke(DISPID id, WORD flags, VARIANT* result, std::initializer_list<const VARIANT*> args)
{
    if (m_dispatch == nullptr) return Fail(E_POINTER, "no object");

    // IDispatch takes its arguments last first. The copies are shallow: the
    // callee only reads them, and the caller's CVariants still own the values.
    std::vector<VARIANTARG> reversed(args.size());
    size_t i = args.size();
    for (const VARIANT* arg : args) reversed[--i] = *arg;
    DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), nullptr,
                         static_cast<UINT>(reversed.size()), 0};

    EXCEPINFO info = {};
    UINT argError = 0;
    CVariant ignored;
    VARIANT* out = result != nullptr ? result : ignored.get();
    HRESULT hr = m_dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, out, &info, &argError);
    if (hr == DISP_E_EXCEPTION) {
        // The server explains itself in EXCEPINFO, possibly only after a
        // deferred fill-in; its own code is the more useful one.
        if (info.pfnDeferredFillIn != nullptr) info.pfnDeferredFillIn(&info);
        std::string text = Narrow(info.bstrDescription);
        // The call failed whatever the server put there: a code that is not a
        // failure (0, or a success code) leaves DISP_E_EXCEPTION itself.
        HRESULT code = hr;
        if (FAILED(info.scode))
            code = info.scode;
        else if (info.wCode != 0)
            code = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_DISPATCH, info.wCode);
        ::SysFreeString(info.bstrSource);
        ::SysFreeString(info.bstrDescription);
        ::SysFreeString(info.bstrHelpFile);
        return Fail(code, std::move(text));
    }
    if (FAILED(hr)) return Fail(hr);
    return hr;
}

HRESULT CDispatchDriver::InvokeForObject(DISPID id, WORD flags, CDispatchDriver& target,
                                         std::initializer_list<const VARIANT*> args)
{
    target.ReleaseDispatch();
    CVariant result;
    HRESULT hr = Invoke(id, flags, result.get(), args);
    if (FAILED(hr)) return hr;

    VARIANT* v = result.get();
    if (v->vt == VT_EMPTY || v->vt == VT_NULL) return S_FALSE;
    if (v->vt == VT_DISPATCH) {
        if (v->pdispVal == nullptr) return S_FALSE;
        target.AttachDispatch(v->pdispVal, true);
        v->vt = VT_EMPTY;  // the reference now belongs to target
        return S_OK;
    }
    if (v->vt == VT_UNKNOWN) {
        if (v->punkVal == nullptr) return S_FALSE;
        IDispatch* dispatch = nullptr;
        hr = v->punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
        if (FAILED(hr)) return Fail(hr, "the result is no automation object");
        target.AttachDispatch(dispatch, true);
        return S_OK;
    }
    return Fail(DISP_E_TYPEMISMATCH, "the result is no object");
}
