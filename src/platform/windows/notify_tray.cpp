/*
 * Puts tray icons in the Windows notification area and turns the shell's callbacks on them into
 * click and menu callbacks. The host lazily creates one hidden window and stores itself in the
 * window's user data. window_proc then finds the target tray by icon number and hands it the
 * event, or shows every tray again when the taskbar is recreated. Each tray keeps its menu and
 * tooltip locally, adds itself with NIM_ADD in show(), and asks for version 4 callbacks, which
 * decide how the message is decoded. Icon numbers count up from 1 and are never reused, and the
 * host removes its trays before destroying their window.
 */
#include "platform/windows/notify_tray.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "platform/windows/wide_text.h"

namespace tarvo::platform {

namespace {

// This is the callback message every icon is registered with, and the value notify_message()
// reports.
constexpr UINT kNotifyMessage = WM_APP + 2;
const wchar_t kWindowClass[] = L"TarvoTrayWindow";

void warn(const std::string& text) { std::fprintf(stderr, "tray: %s\n", text.c_str()); }

// A menu label shown as it is: "&" would mark a shortcut letter and a tab
// would start shortcut text.
std::wstring menu_label(const std::string& text) {
  std::wstring out;
  for (wchar_t c : win::to_wide_lossy(text)) {
    if (c == L'&') out += L"&&";
    else if (c == L'\t' || c == L'\r' || c == L'\n') out += L' ';
    else out += c;
  }
  return out;
}

// The tooltip fits the notification's 128 characters with its zero, not
// ending in half a surrogate pair.
void copy_tooltip(wchar_t (&tip)[128], const std::string& text) {
  std::wstring wide = win::to_wide_lossy(text);
  std::size_t n = std::min<std::size_t>(wide.size(), 127);
  // Keeps up to 127 UTF-16 units plus the terminator. When the cut would end on a high surrogate,
  // it backs off one unit to 126.
  if (n < wide.size() && n > 0 && wide[n - 1] >= 0xD800 && wide[n - 1] <= 0xDBFF) --n;
  std::wmemcpy(tip, wide.data(), n);
  tip[n] = L'\0';
}

// A PNG as an icon of the small-icon size. Windows reads PNG images in icon
// resources, and scales them to the size asked for.
HICON icon_from_png(const std::vector<unsigned char>& png) {
  static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // Anything without the PNG signature gives nullptr, which create() reports as a warning.
  if (png.size() < sizeof signature || std::memcmp(png.data(), signature, sizeof signature) != 0) return nullptr;
  int size = ::GetSystemMetrics(SM_CXSMICON);
  // Both dimensions use the small-icon width metric. The resulting icon is owned by the
  // NotifyTray, which destroys it.
  return ::CreateIconFromResourceEx(const_cast<BYTE*>(png.data()), static_cast<DWORD>(png.size()), TRUE, 0x00030000,
                                    size, size, LR_DEFAULTCOLOR);
}

// Held through a shared_ptr so a callback keeps them alive even if the tray it came from is
// destroyed meanwhile.
struct Handlers {
  std::function<void(const std::string&)> on_menu;
  std::function<void(const TrayClick&)> on_click;
};

class NotifyTray final : public Tray {
 public:
  NotifyTray(std::string id, HWND window, UINT icon_id, HICON icon, Handlers handlers)
      : id_(std::move(id)),
        window_(window),
        icon_id_(icon_id),
        icon_(icon),
        handlers_(std::make_shared<Handlers>(std::move(handlers))) {}

  ~NotifyTray() override {
    // Only an icon that show() actually added is removed from the shell.
    if (shown_) {
      NOTIFYICONDATAW data = base();
      ::Shell_NotifyIconW(NIM_DELETE, &data);
    }
    if (icon_) ::DestroyIcon(icon_);
  }

  const std::string& id() const override { return id_; }
  UINT icon_id() const { return icon_id_; }

  Result<void> set_menu(const std::vector<TrayMenuItem>& menu) override {
    // Only stored; show_menu reads it when the menu opens, so changes take effect on the next
    // open.
    menu_ = menu;
    return {};
  }

  Result<void> set_tooltip(const std::string& tooltip) override {
    tooltip_ = tooltip;
    // Before the first show() the text is only stored, and show() uses it.
    if (!shown_) return {};
    NOTIFYICONDATAW data = base();
    data.uFlags = NIF_TIP | NIF_SHOWTIP;
    copy_tooltip(data.szTip, tooltip_);
    if (!::Shell_NotifyIconW(NIM_MODIFY, &data)) return err("the tray icon's tooltip could not be set");
    return {};
  }

  // Adds the icon to the notification area (again, after Explorer restarted).
  bool show() {
    NOTIFYICONDATAW data = base();
    data.uFlags = NIF_MESSAGE | NIF_TIP | NIF_SHOWTIP | (icon_ ? NIF_ICON : 0);
    data.uCallbackMessage = kNotifyMessage;
    data.hIcon = icon_;
    copy_tooltip(data.szTip, tooltip_);
    // On failure shown_ keeps its old value. The host's TaskbarCreated handler calls this again
    // for every tray.
    if (!::Shell_NotifyIconW(NIM_ADD, &data)) return false;
    shown_ = true;
    // Version 4 notifications name the icon and the event in lParam and
    // send WM_CONTEXTMENU for the menu; without it the older form is used.
    data.uVersion = NOTIFYICON_VERSION_4;
    // Re-requested on every show(), so a rebuilt taskbar that refuses version 4 switches the icon
    // to the older decoding.
    version4_ = ::Shell_NotifyIconW(NIM_SETVERSION, &data) != FALSE;
    return true;
  }

  bool version4() const { return version4_; }

  // One notification from the shell: `event` is the mouse message or
  // WM_CONTEXTMENU; `anchor` where a menu opens.
  void notify(UINT event, POINT anchor) {
    auto handlers = handlers_;  // a handler may replace the menu or the tray
    auto click = [&](MouseButton button, ButtonState state, bool twice) {
      if (handlers->on_click) handlers->on_click(TrayClick{button, state, twice});
    };
    switch (event) {
      // Double clicks are reported as a down event with twice set.
      case WM_LBUTTONDOWN: return click(MouseButton::left, ButtonState::down, false);
      case WM_LBUTTONUP: return click(MouseButton::left, ButtonState::up, false);
      case WM_LBUTTONDBLCLK: return click(MouseButton::left, ButtonState::down, true);
      case WM_MBUTTONDOWN: return click(MouseButton::middle, ButtonState::down, false);
      case WM_MBUTTONUP: return click(MouseButton::middle, ButtonState::up, false);
      case WM_MBUTTONDBLCLK: return click(MouseButton::middle, ButtonState::down, true);
      case WM_RBUTTONDOWN: return click(MouseButton::right, ButtonState::down, false);
      case WM_RBUTTONDBLCLK: return click(MouseButton::right, ButtonState::down, true);
      case WM_RBUTTONUP:
        click(MouseButton::right, ButtonState::up, false);
        // In version 4 the shell sends WM_CONTEXTMENU after this, so opening the menu here too
        // would show it twice.
        if (!version4_) show_menu(anchor);
        return;
      case WM_CONTEXTMENU: return show_menu(anchor);
      default: return;
    }
  }

 private:
  // The shell identifies an icon by this window and uID pair, so every call starts from it.
  NOTIFYICONDATAW base() const {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window_;
    data.uID = icon_id_;
    return data;
  }

  void show_menu(POINT anchor) {
    if (menu_.empty()) return;
    // The copy keeps the chosen command tied to the items that were shown, even if a callback
    // changes menu_ while the menu is open. Command 0 means nothing was chosen, so items are
    // numbered from 1.
    std::vector<TrayMenuItem> items = menu_;  // the ids as they were when shown
    HMENU menu = ::CreatePopupMenu();
    if (!menu) return;
    for (std::size_t i = 0; i < items.size(); ++i)
      ::AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(i + 1), menu_label(items[i].text).c_str());
    // The menu closes on a click elsewhere only while our window is in front.
    ::SetForegroundWindow(window_);
    UINT flags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON |
                 (::GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN);
    // The posted WM_NULL is the usual step that lets a notification-area menu close properly after
    // TrackPopupMenuEx returns.
    auto chosen = static_cast<std::size_t>(::TrackPopupMenuEx(menu, flags, anchor.x, anchor.y, window_, nullptr));
    ::PostMessageW(window_, WM_NULL, 0, 0);
    ::DestroyMenu(menu);
    // A value out of range is ignored.
    if (chosen == 0 || chosen > items.size()) return;
    // Nothing after the callback touches members, since on_menu may destroy this tray.
    auto handlers = handlers_;
    if (handlers->on_menu) handlers->on_menu(items[chosen - 1].id);
  }

  std::string id_;
  HWND window_;
  UINT icon_id_;
  HICON icon_;
  std::shared_ptr<Handlers> handlers_;
  std::vector<TrayMenuItem> menu_;
  std::string tooltip_;
  bool shown_ = false;
  bool version4_ = false;
};

}  // namespace

struct NotifyTrayHost::Impl {
  HWND window = nullptr;
  UINT taskbar_created = 0;
  // Icon numbers start at 1, so 0 never names a tray and can mean "none".
  UINT next_icon_id = 1;
  std::vector<std::unique_ptr<NotifyTray>> trays;

  NotifyTray* by_icon(UINT icon_id) {
    for (auto& tray : trays)
      if (tray->icon_id() == icon_id) return tray.get();
    return nullptr;
  }

  static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // Messages sent during CreateWindowExW, before the user data is set, find no self and go to
    // DefWindowProcW.
    auto* self = reinterpret_cast<Impl*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && message == kNotifyMessage) {
      // Version 4: lParam holds the event and the icon, wParam the anchor.
      // Older: wParam is the icon, lParam the event, the anchor the cursor.
      UINT icon_id = static_cast<UINT>(HIWORD(lparam));
      NotifyTray* tray = self->by_icon(icon_id);
      POINT anchor{};
      if (tray && tray->version4()) {
        // The coordinates are cast to short so negative positions on monitors left of or above the
        // primary one keep their sign.
        anchor = POINT{static_cast<short>(LOWORD(wparam)), static_cast<short>(HIWORD(wparam))};
        tray->notify(LOWORD(lparam), anchor);
      } else if ((tray = self->by_icon(static_cast<UINT>(wparam)))) {
        ::GetCursorPos(&anchor);
        tray->notify(static_cast<UINT>(lparam), anchor);
      }
      // The message is consumed even when no tray matches.
      return 0;
    }
    // taskbar_created stays 0 when registration failed, and the non-zero check then turns
    // re-adding off.
    if (self && self->taskbar_created && message == self->taskbar_created) {
      for (auto& tray : self->trays) tray->show();
      return 0;
    }
    return ::DefWindowProcW(hwnd, message, wparam, lparam);
  }

  Result<void> ensure_window() {
    // Only the first call creates the window, so the window and its thread come from the host's
    // first create().
    if (window) return {};
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = window_proc;
    cls.hInstance = instance;
    cls.lpszClassName = kWindowClass;
    // An existing class from an earlier host in this process is accepted.
    if (!::RegisterClassExW(&cls) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
      return err("the tray icon could not be created: " + win::error_text(::GetLastError()));
    ::SetLastError(ERROR_SUCCESS);
    // The window is zero-sized and never shown. WS_EX_TOOLWINDOW keeps it off the taskbar, and
    // being top-level lets it receive the TaskbarCreated broadcast.
    window = ::CreateWindowExW(WS_EX_TOOLWINDOW, kWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance,
                               nullptr);
    if (!window) {
      DWORD code = ::GetLastError();
      return err(std::string("the tray icon could not be created: ") +
                 (code ? win::error_text(code) : std::string("no window could be made")));
    }
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    taskbar_created = ::RegisterWindowMessageW(L"TaskbarCreated");
    return {};
  }
};

NotifyTrayHost::NotifyTrayHost() : impl_(std::make_unique<Impl>()) {}

NotifyTrayHost::~NotifyTrayHost() {
  // The trays go first so each destructor's NIM_DELETE still names a live window.
  impl_->trays.clear();
  if (impl_->window) ::DestroyWindow(impl_->window);
}

Result<Tray*> NotifyTrayHost::create(TrayOptions options) {
  if (options.id.empty()) return err("a tray icon needs an id");
  // Ids must be non-empty and unique.
  if (find(options.id)) return err("a tray icon with the id `" + options.id + "` exists already");
  TRY_VOID(impl_->ensure_window());

  HICON icon = nullptr;
  if (!options.icon_png.empty()) {
    icon = icon_from_png(options.icon_png);
    // An unreadable image is only a warning; the icon is still added, without a picture.
    if (!icon) warn("tray icon " + options.id + " shown without an image: the image could not be read");
  }
  auto tray = std::make_unique<NotifyTray>(options.id, impl_->window, impl_->next_icon_id, icon,
                                           Handlers{std::move(options.on_menu), std::move(options.on_click)});
  TRY_VOID(tray->set_menu(options.menu));
  // The tray is not shown yet, so this only stores the text for show() to use.
  TRY_VOID(tray->set_tooltip(options.tooltip));
  // On failure the unique_ptr destroys the tray and its icon, and the icon number is not used up.
  if (!tray->show()) return err("the tray icon could not be created");
  ++impl_->next_icon_id;
  impl_->trays.push_back(std::move(tray));
  return static_cast<Tray*>(impl_->trays.back().get());
}

Tray* NotifyTrayHost::find(const std::string& id) {
  for (auto& tray : impl_->trays)
    if (tray->id() == id) return tray.get();
  return nullptr;
}

void* NotifyTrayHost::native_window() const { return impl_->window; }

unsigned NotifyTrayHost::notify_message() const { return kNotifyMessage; }

unsigned NotifyTrayHost::native_icon_id(const std::string& id) {
  // Every tray the host creates is a NotifyTray, so the cast matches what find returns. An unknown
  // id gives 0.
  auto* tray = static_cast<NotifyTray*>(find(id));
  return tray ? tray->icon_id() : 0;
}

}  // namespace tarvo::platform
