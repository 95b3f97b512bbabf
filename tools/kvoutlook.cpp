// kvoutlook: a stand-in for the Outlook automation server, for tests and the
// demo. A local COM server that answers the few members the tray program
// calls, by their dispatch IDs, and records every call in a file.
//
//   kvoutlook --register [OPTIONS]   register it as ProgID "Outlook.Application"
//                                    (HKLM\Software\Classes),
//                                    started by COM with OPTIONS; then exit
//   kvoutlook --unregister           remove that registration; then exit
//   kvoutlook [OPTIONS]              run it by hand (as an Outlook already running)
//
// OPTIONS:
//   --log=PATH       append one line per event to PATH: "<pid> <event>"
//   --empty-folders  the Folders collection holds no folder (GetFirst answers nothing)
//   --fail=MEMBER    MEMBER (Quit, GetNamespace, Logon, Folders, GetFirst, Display)
//                    fails with an automation exception
//   --no-rot         stay out of the running object table (GetActiveObject finds nothing)
//   --linger=MS      end after MS milliseconds without a call (default 30000)
//
// Events recorded: "start embedding=0|1 rot=0|1", one line per call
// ("Object.Member kind args", args "MAPI" quoted, "omitted" for a left-out
// optional argument, failing calls end in " -> failed"), "<Object> released"
// when the last reference to a namespace, collection or folder goes, and "exit".
//
// Registering it replaces a real Outlook's registration until --unregister.
#include "framework/Handles.h"

#include <ole2.h>
#include <oleauto.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// {D52F86A8-E939-4FE0-8101-563782A1B6A4}
const CLSID CLSID_OutlookStandIn = {0xd52f86a8, 0xe939, 0x4fe0, {0x81, 0x01, 0x56, 0x37, 0x82, 0xa1, 0xb6, 0xa4}};
const char* const kClsidText = "{D52F86A8-E939-4FE0-8101-563782A1B6A4}";
const char* const kProgId = "Outlook.Application";
// Machine-wide: Wine's class lookup does not see per-user classes
// (HKCU\Software\Classes), so a per-user registration would not be found.
const HKEY kClassesRoot = HKEY_LOCAL_MACHINE;

struct Options {
    std::string logPath;
    std::string failMember;
    bool emptyFolders = false;
    bool noRot = false;
    bool embedding = false;
    DWORD lingerMs = 30000;
    std::string serverArgs;  // the options again, for the registration
};
Options g_options;
std::atomic<DWORD> g_lastCall{0};

void Record(const std::string& event)
{
    if (g_options.logPath.empty()) return;
    UniqueFile file(::CreateFileA(g_options.logPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    const std::string line = std::to_string(::GetCurrentProcessId()) + " " + event + "\n";
    DWORD written = 0;
    ::WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

std::string Narrow(BSTR text)
{
    if (text == nullptr) return std::string();
    const int size = ::WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return std::string();
    std::string narrow(size - 1, '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text, -1, &narrow[0], size, nullptr, nullptr);
    return narrow;
}

std::string DescribeArgument(const VARIANT& v)
{
    if (v.vt == VT_BSTR) return "\"" + Narrow(v.bstrVal) + "\"";
    if (v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND) return "omitted";
    return "vt=" + std::to_string(v.vt);
}

enum class Kind { Application, NameSpace, Folders, Folder };

const char* KindName(Kind kind)
{
    switch (kind) {
    case Kind::Application: return "Application";
    case Kind::NameSpace: return "NameSpace";
    case Kind::Folders: return "Folders";
    case Kind::Folder: return "Folder";
    }
    return "?";
}

struct Member {
    Kind kind;
    DISPID id;
    const wchar_t* name;
};

// The dispatch IDs of the Outlook object model.
const Member kMembers[] = {
    {Kind::Application, 0x113, L"Quit"},
    {Kind::Application, 0x110, L"GetNamespace"},
    {Kind::NameSpace, 0x2105, L"Logon"},
    {Kind::NameSpace, 0x2103, L"Folders"},
    {Kind::Folders, 0x56, L"GetFirst"},
    {Kind::Folder, 0x3104, L"Display"},
};

const Member* FindMember(Kind kind, DISPID id)
{
    for (const Member& m : kMembers)
        if (m.kind == kind && m.id == id) return &m;
    return nullptr;
}

class StandInObject final : public IDispatch {
public:
    explicit StandInObject(Kind kind) : m_kind(kind) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (out == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --m_refs;
        if (left == 0) {
            if (m_kind != Kind::Application) Record(std::string(KindName(m_kind)) + " released");
            delete this;
        }
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        HRESULT hr = S_OK;
        for (UINT i = 0; i < count; ++i) {
            ids[i] = DISPID_UNKNOWN;
            if (i == 0)
                for (const Member& m : kMembers)
                    if (m.kind == m_kind && _wcsicmp(m.name, names[0]) == 0) ids[0] = m.id;
            if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* exception, UINT*) override
    {
        g_lastCall = ::GetTickCount();
        const Member* member = FindMember(m_kind, id);
        char unknown[64];
        std::snprintf(unknown, sizeof unknown, "dispid=0x%lx", static_cast<unsigned long>(id));
        const std::string memberName = member != nullptr ? Narrow(const_cast<BSTR>(member->name)) : unknown;

        std::string event = std::string(KindName(m_kind)) + "." + memberName;
        event += (flags & DISPATCH_PROPERTYGET) && !(flags & DISPATCH_METHOD) ? " get" : " method";
        // Arguments come last first; record them first first.
        const UINT argCount = params != nullptr ? params->cArgs : 0;
        for (UINT i = argCount; i-- > 0;) event += " " + DescribeArgument(params->rgvarg[i]);

        if (member == nullptr) {
            Record(event + " -> unknown member");
            return DISP_E_MEMBERNOTFOUND;
        }
        if (_stricmp(g_options.failMember.c_str(), memberName.c_str()) == 0) {
            Record(event + " -> failed");
            if (exception != nullptr) {
                std::memset(exception, 0, sizeof *exception);
                exception->bstrSource = ::SysAllocString(L"Outlook stand-in");
                exception->bstrDescription = ::SysAllocString(L"The operation failed (stand-in).");
                exception->scode = E_FAIL;
            }
            return DISP_E_EXCEPTION;
        }
        Record(event);
        if (result != nullptr) ::VariantInit(result);

        switch (id) {
        case 0x113:  // Quit: end once the answer is out
            ::PostQuitMessage(0);
            return S_OK;
        case 0x110:  // GetNamespace("MAPI")
            if (argCount != 1 || params->rgvarg[0].vt != VT_BSTR) return DISP_E_BADPARAMCOUNT;
            return Answer(result, Kind::NameSpace);
        case 0x2105:  // Logon(4 optional)
            return argCount <= 4 ? S_OK : DISP_E_BADPARAMCOUNT;
        case 0x2103:  // Folders
            return Answer(result, Kind::Folders);
        case 0x56:  // GetFirst: Nothing when the collection is empty
            if (g_options.emptyFolders) {
                if (result != nullptr) {
                    result->vt = VT_DISPATCH;
                    result->pdispVal = nullptr;
                }
                return S_OK;
            }
            return Answer(result, Kind::Folder);
        case 0x3104:  // Display
            return S_OK;
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    static HRESULT Answer(VARIANT* result, Kind kind)
    {
        if (result == nullptr) return S_OK;
        result->vt = VT_DISPATCH;
        result->pdispVal = new StandInObject(kind);  // one reference, the caller's
        return S_OK;
    }

    std::atomic<ULONG> m_refs{1};
    Kind m_kind;
};

// Outlook runs once: every CreateInstance answers the one application.
class Factory final : public IClassFactory {
public:
    explicit Factory(IDispatch* application) : m_application(application) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *out = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }   // lives on main()'s stack
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override
    {
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        g_lastCall = ::GetTickCount();
        return m_application->QueryInterface(riid, out);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    IDispatch* m_application;
};

bool SetKeyDefault(HKEY root, const std::string& path, const std::string& value)
{
    HKEY raw = nullptr;
    if (::RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &raw, nullptr) != ERROR_SUCCESS)
        return false;
    UniqueRegKey key(raw);
    return ::RegSetValueExA(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}

int Register()
{
    char exe[MAX_PATH];
    ::GetModuleFileNameA(nullptr, exe, MAX_PATH);
    const std::string clsidKey = std::string("Software\\Classes\\CLSID\\") + kClsidText;
    const std::string command = std::string("\"") + exe + "\"" + g_options.serverArgs;
    const bool ok = SetKeyDefault(kClassesRoot, std::string("Software\\Classes\\") + kProgId, "Outlook stand-in") &&
                    SetKeyDefault(kClassesRoot, std::string("Software\\Classes\\") + kProgId + "\\CLSID", kClsidText) &&
                    SetKeyDefault(kClassesRoot, clsidKey, "Outlook stand-in") &&
                    SetKeyDefault(kClassesRoot, clsidKey + "\\ProgID", kProgId) &&
                    SetKeyDefault(kClassesRoot, clsidKey + "\\LocalServer32", command);
    return ok ? 0 : 1;
}

int Unregister()
{
    // The ProgID only when it names us: never remove someone else's.
    HKEY raw = nullptr;
    const std::string progIdClsid = std::string("Software\\Classes\\") + kProgId + "\\CLSID";
    if (::RegOpenKeyExA(kClassesRoot, progIdClsid.c_str(), 0, KEY_READ, &raw) == ERROR_SUCCESS) {
        UniqueRegKey key(raw);
        char value[64] = {};
        DWORD size = sizeof value - 1;
        const bool ours = ::RegQueryValueExA(key.get(), nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
                          _stricmp(value, kClsidText) == 0;
        key.reset();
        if (ours) ::RegDeleteTreeA(kClassesRoot, (std::string("Software\\Classes\\") + kProgId).c_str());
    }
    ::RegDeleteTreeA(kClassesRoot, (std::string("Software\\Classes\\CLSID\\") + kClsidText).c_str());
    return 0;
}

void CALLBACK CheckLinger(HWND, UINT, UINT_PTR, DWORD)
{
    if (::GetTickCount() - g_lastCall.load() >= g_options.lingerMs) ::PostQuitMessage(0);
}

int Serve()
{
    if (FAILED(::OleInitialize(nullptr))) return 1;
    g_lastCall = ::GetTickCount();

    StandInObject* application = new StandInObject(Kind::Application);
    Factory factory(application);
    DWORD classCookie = 0;
    HRESULT hr = ::CoRegisterClassObject(CLSID_OutlookStandIn, &factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &classCookie);
    if (FAILED(hr)) {
        Record("start failed: class registration 0x" + std::to_string(static_cast<unsigned long>(hr)));
        application->Release();
        ::OleUninitialize();
        return 1;
    }
    DWORD rotCookie = 0;
    const bool inRot = !g_options.noRot &&
                       SUCCEEDED(::RegisterActiveObject(application, CLSID_OutlookStandIn, ACTIVEOBJECT_STRONG, &rotCookie));
    Record(std::string("start embedding=") + (g_options.embedding ? "1" : "0") + " rot=" + (inRot ? "1" : "0"));

    const UINT_PTR timer = ::SetTimer(nullptr, 0, 200, &CheckLinger);
    MSG msg;
    while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    ::KillTimer(nullptr, timer);

    if (inRot) ::RevokeActiveObject(rotCookie, nullptr);
    ::CoRevokeClassObject(classCookie);
    ::CoDisconnectObject(application, 0);
    application->Release();
    Record("exit");
    ::OleUninitialize();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    enum class Mode { Serve, Register, Unregister } mode = Mode::Serve;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        bool serverOption = true;
        if (std::strncmp(arg, "--log=", 6) == 0) {
            g_options.logPath = arg + 6;
        } else if (std::strcmp(arg, "--empty-folders") == 0) {
            g_options.emptyFolders = true;
        } else if (std::strncmp(arg, "--fail=", 7) == 0) {
            g_options.failMember = arg + 7;
        } else if (std::strcmp(arg, "--no-rot") == 0) {
            g_options.noRot = true;
        } else if (std::strncmp(arg, "--linger=", 9) == 0) {
            g_options.lingerMs = static_cast<DWORD>(std::strtoul(arg + 9, nullptr, 10));
        } else if (_stricmp(arg, "-Embedding") == 0 || _stricmp(arg, "/Embedding") == 0) {
            g_options.embedding = true;
            serverOption = false;
        } else if (std::strcmp(arg, "--register") == 0) {
            mode = Mode::Register;
            serverOption = false;
        } else if (std::strcmp(arg, "--unregister") == 0) {
            mode = Mode::Unregister;
            serverOption = false;
        } else {
            std::fprintf(stderr, "kvoutlook: unknown option %s\n", arg);
            return 2;
        }
        if (serverOption) g_options.serverArgs += std::string(" \"") + arg + "\"";
    }
    switch (mode) {
    case Mode::Register: return Register();
    case Mode::Unregister: return Unregister();
    case Mode::Serve: break;
    }
    return Serve();
}
