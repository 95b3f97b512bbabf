// The automation driver against a server that raises an exception
// (DISP_E_EXCEPTION) and explains it in EXCEPINFO as it likes.
#include <gtest/gtest.h>

#include "framework/DispatchDriver.h"

namespace {

// An object whose every call raises an exception with the given codes. Lives
// on the stack of the test; its reference count is not used for its lifetime.
class ExceptionRaiser : public IDispatch {
public:
    ExceptionRaiser(SCODE scode, WORD wCode) : m_scode(scode), m_wCode(wCode) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_refs; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO* info,
                                     UINT*) override
    {
        if (info != nullptr) {
            info->wCode = m_wCode;
            info->scode = m_scode;
            info->bstrDescription = ::SysAllocString(L"raised");
        }
        return DISP_E_EXCEPTION;
    }

private:
    SCODE m_scode;
    WORD m_wCode;
    ULONG m_refs = 1;
};

}  // namespace

TEST(DispatchDriverTest, RaisedExceptionIsAFailureWhateverCodeTheServerGives)
{
    const struct {
        const char* name;
        SCODE scode;
        WORD wCode;
        HRESULT expected;
    } cases[] = {
        {"failure code", E_ACCESSDENIED, 0, E_ACCESSDENIED},
        {"no code", 0, 0, DISP_E_EXCEPTION},
        {"success code", S_FALSE, 0, DISP_E_EXCEPTION},
        {"custom success code", MAKE_HRESULT(SEVERITY_SUCCESS, FACILITY_ITF, 0x200), 0, DISP_E_EXCEPTION},
        {"word code", 0, 7, MAKE_HRESULT(SEVERITY_ERROR, FACILITY_DISPATCH, 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExceptionRaiser server(c.scode, c.wCode);
        CDispatchDriver driver;
        driver.AttachDispatch(&server, false);
        CVariant result;
        const HRESULT hr = driver.Invoke(1, DISPATCH_METHOD, result.get());
        EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
        EXPECT_EQ(hr, c.expected) << std::hex << hr;
        EXPECT_EQ(driver.LastError(), c.expected);
        EXPECT_EQ(driver.LastErrorText(), "raised");
        CDispatchDriver target;
        EXPECT_TRUE(FAILED(driver.InvokeForObject(1, DISPATCH_PROPERTYGET, target)));
        EXPECT_FALSE(target);
    }
}
