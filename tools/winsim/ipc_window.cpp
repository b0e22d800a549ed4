/*
 * Serves a client's batches through window messages. OpenIpcWindow registers the message and
 * creates the window, WindowProc passes matching messages to AnswerExchange, and that maps the
 * client's buffer and hands AnswerBatch a pointer into it. The window keeps the address of the
 * caller's IpcWindow, so that object must not move or die before CloseIpcWindow. Its standIn must
 * be set before the first exchange, and the opening thread must pump messages.
 */
#include "tools/winsim/ipc_window.h"

#include <cstdint>

namespace {

// Zero until the first OpenIpcWindow; shared by all windows here.
UINT ipcMessage = 0;

void Tell(const IpcWindow& ipc, const std::string& what) {
    if (ipc.onError) {
        ipc.onError(what);
    }
}

// One exchange: the atom in wParam names the client's buffer, the batch starts lParam bytes
// into it. The answer is the stand-in's (1: processed), 0 when the buffer cannot be reached.
LRESULT AnswerExchange(IpcWindow& ipc, WPARAM wParam, LPARAM lParam) {
    if (ipc.beforeAnswer) {
        ipc.beforeAnswer();
    }
    wchar_t name[260];
    if (GlobalGetAtomNameW(static_cast<ATOM>(wParam), name, 260) == 0) {
        Tell(ipc, "no atom " + std::to_string(wParam));
        return 0;
    }
    const HANDLE mapping = OpenFileMappingW(FILE_MAP_WRITE, FALSE, name);
    if (mapping == nullptr) {
        Tell(ipc, "cannot open the shared buffer");
        return 0;
    }
    LRESULT answer = 0;
    if (auto* view = static_cast<std::uint8_t*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0))) {
        // The client sends no size, so the mapped region's size, in whole pages, is the limit.
        // With 0x8000 bytes mapped, lParam 0x7FF0 leaves AnswerBatch 16 bytes, and 0x8000 is
        // refused.
        MEMORY_BASIC_INFORMATION region{};
        VirtualQuery(view, &region, sizeof region);
        const std::size_t size = region.RegionSize;
        // The sign is tested first, since a negative offset would turn into a huge size_t in the
        // cast.
        if (lParam >= 0 && static_cast<std::size_t>(lParam) < size) {
            answer = static_cast<LRESULT>(
                AnswerBatch(*ipc.standIn, view + lParam, size - static_cast<std::size_t>(lParam)));
        } else {
            Tell(ipc, "batch start outside the shared buffer");
        }
        UnmapViewOfFile(view);
    } else {
        Tell(ipc, "cannot map the shared buffer");
    }
    CloseHandle(mapping);
    return answer;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* ipc = reinterpret_cast<IpcWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // WM_NULL is 0 too, so an unregistered message must not match it.
    if (ipc != nullptr && message == ipcMessage && message != 0) {
        return AnswerExchange(*ipc, wParam, lParam);
    }
    if (ipc != nullptr && message == WM_CLOSE) {
        CloseIpcWindow(*ipc);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

bool OpenIpcWindow(IpcWindow& ipc, const std::wstring& className, const std::wstring& title,
                   std::string& error) {
    if (ipcMessage == 0) {
        ipcMessage = RegisterWindowMessageW(L"FsasmLib:IPC");
    }
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className.c_str();
    // An existing class is accepted, so a window can be opened again after closing.
    if (ipcMessage == 0 ||
        (RegisterClassW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)) {
        error = "cannot register the window class or message";
        return false;
    }
    // A top-level window, never shown: the client finds it by its class.
    ipc.window =
        CreateWindowExW(0, className.c_str(), title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                        CW_USEDEFAULT, 320, 200, nullptr, nullptr, windowClass.hInstance, &ipc);
    if (ipc.window == nullptr) {
        error = "cannot create the window";
        return false;
    }
    return true;
}

void CloseIpcWindow(IpcWindow& ipc) {
    if (ipc.window != nullptr) {
        const HWND window = ipc.window;
        // DestroyWindow calls WindowProc before it returns; with both links cleared first, those
        // last messages get default handling, and a repeated close does nothing.
        ipc.window = nullptr;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
    }
}
