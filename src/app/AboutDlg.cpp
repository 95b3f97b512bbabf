#include "app/AboutDlg.h"

#include <objbase.h>
#include <wincodec.h>

#include <algorithm>

#include "framework/DisplaySettings.h"
#include "resource.h"

namespace {

// Releases a COM interface pointer at the end of the scope.
template <class T>
class ComPtr {
public:
    ~ComPtr() {
        if (m_p) m_p->Release();
    }
    T** operator&() { return &m_p; }
    T* operator->() const { return m_p; }
    T* get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

// COM for the calling thread for the scope, where it was not yet (the
// program's main thread has it already; a thread in another mode keeps its own).
class ComScope {
public:
    ComScope() : m_hr(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(m_hr)) ::CoUninitialize();
    }

private:
    HRESULT m_hr;
};

}  // namespace

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX) {}

UINT ChooseAboutPicture(UINT dpi) {
    if (dpi >= 192) return IDB_ABOUT_200;
    if (dpi >= 144) return IDB_ABOUT_150;
    return IDB_ABOUT;
}

UniqueGdiObject LoadAboutPicture(UINT resourceId) {
    HMODULE self = ::GetModuleHandleA(nullptr);
    HRSRC found = ::FindResourceA(self, MAKEINTRESOURCEA(resourceId), MAKEINTRESOURCEA(10));  // RT_RCDATA
    const DWORD bytes = found ? ::SizeofResource(self, found) : 0;
    auto* data = found ? static_cast<BYTE*>(::LockResource(::LoadResource(self, found))) : nullptr;
    if (!data || !bytes) return UniqueGdiObject();

    // The imaging component is brought up only here: most runs never open
    // the box, and its libraries would cost every run their memory.
    ComScope com;
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICFormatConverter> converter;
    UINT width = 0, height = 0;
    if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                  reinterpret_cast<void**>(&factory))) ||
        FAILED(factory->CreateStream(&stream)) || FAILED(stream->InitializeFromMemory(data, bytes)) ||
        FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand, &decoder)) ||
        FAILED(decoder->GetFrame(0, &frame)) || FAILED(factory->CreateFormatConverter(&converter)) ||
        FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat24bppBGR, WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom)) ||
        FAILED(converter->GetSize(&width, &height)) || !width || !height || width > 8192 || height > 8192) {
        return UniqueGdiObject();
    }

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top-down, as the decoder writes
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    UniqueGdiObject bitmap(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap || !bits) return UniqueGdiObject();
    const UINT stride = (width * 3 + 3) & ~3u;
    if (FAILED(converter->CopyPixels(nullptr, stride, stride * height, static_cast<BYTE*>(bits))))
        return UniqueGdiObject();
    return bitmap;
}

BOOL CAboutDlg::OnInitDialog() {
    // The template's one control, the picture (ID -1 as a WORD in the template).
    HWND picture = ::GetWindow(m_hWnd, GW_CHILD);
    if (!picture) return TRUE;
    m_picture = LoadAboutPicture(ChooseAboutPicture(GetTaskbarDpi()));
    if (m_picture)
        ::SendMessageA(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_picture.get()));

    // Dialog units follow the font, whose proportions differ from system to
    // system: the area can come out a few pixels short of the picture.
    BITMAP shown{};
    auto bmp = reinterpret_cast<HBITMAP>(::SendMessageA(picture, STM_GETIMAGE, IMAGE_BITMAP, 0));
    if (!bmp || !::GetObjectA(bmp, sizeof(shown), &shown)) return TRUE;
    RECT area{};
    ::GetClientRect(picture, &area);
    const int growX = std::max(0, static_cast<int>(shown.bmWidth - area.right));
    const int growY = std::max(0, static_cast<int>(shown.bmHeight - area.bottom));
    if (growX || growY) {
        RECT box{}, control{};
        ::GetWindowRect(m_hWnd, &box);
        ::GetWindowRect(picture, &control);
        ::SetWindowPos(picture, nullptr, 0, 0, control.right - control.left + growX,
                       control.bottom - control.top + growY, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, box.right - box.left + growX, box.bottom - box.top + growY,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return TRUE;
}
