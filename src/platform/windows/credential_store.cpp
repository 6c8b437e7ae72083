#include "platform/windows/credential_store.h"

#include <windows.h>
#include <wincred.h>

#include <cstring>
#include <memory>

#include "platform/windows/wide_text.h"

namespace tarvo::platform {
namespace {

// The Credential Manager's own limit on a blob, in bytes.
constexpr std::size_t kMaxBlobBytes = 2560;

const wchar_t kComment[] = L"Tarvo Desktop credential store 1";

// The names the page sees for the errors Windows reports on bad input; any
// other code is reported by its number.
std::string windows_error(DWORD code) {
  switch (code) {
    case ERROR_BAD_USERNAME: return "Windows ERROR_BAD_USERNAME";
    case ERROR_INVALID_FLAGS: return "Windows ERROR_INVALID_FLAGS";
    case ERROR_INVALID_PARAMETER: return "Windows ERROR_INVALID_PARAMETER";
    case ERROR_NO_SUCH_LOGON_SESSION: return "Windows ERROR_NO_SUCH_LOGON_SESSION";
    default: return "Windows error code " + std::to_string(code);
  }
}

Error to_error(DWORD code) {
  // Without a logon session the user has no credential store at all.
  if (code == ERROR_NO_SUCH_LOGON_SESSION)
    return err("Couldn't access platform secure storage: " + windows_error(code));
  return err("Platform secure storage failure: " + windows_error(code));
}

// A text the Windows API reads up to its first zero: a zero inside would
// name a shorter entry.
Result<std::wstring> wide_attribute(const char* name, const std::string& text) {
  if (text.find('\0') != std::string::npos)
    return err(std::string("Attribute ") + name + " is invalid: cannot contain a NUL character");
  auto wide = win::to_wide(text);
  if (!wide) return err(std::string("Attribute ") + name + " is invalid: not UTF-8 encoded");
  return std::move(*wide);
}

Result<std::wstring> target_name(const SecretEntry& entry) {
  if (entry.target.empty()) return err("Attribute target is invalid: cannot be empty");
  return wide_attribute("target", entry.target);
}

struct CredentialFree {
  void operator()(CREDENTIALW* c) const { ::CredFree(c); }
};

}  // namespace

Result<std::optional<std::string>> CredentialManagerStore::get(const SecretEntry& entry) {
  TRY(target, target_name(entry));
  CREDENTIALW* raw = nullptr;
  if (!::CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &raw)) {
    DWORD code = ::GetLastError();
    if (code == ERROR_NOT_FOUND) return std::optional<std::string>{};
    return to_error(code);
  }
  std::unique_ptr<CREDENTIALW, CredentialFree> credential(raw);
  std::size_t bytes = credential->CredentialBlobSize;
  if (bytes % 2 != 0) return err("Data is not UTF-8 encoded");
  std::wstring wide(bytes / 2, L'\0');
  if (bytes) std::memcpy(wide.data(), credential->CredentialBlob, bytes);
  auto text = win::from_wide(wide);
  if (!text) return err("Data is not UTF-8 encoded");
  return std::optional<std::string>(std::move(*text));
}

Result<void> CredentialManagerStore::set(const SecretEntry& entry, const std::string& secret) {
  TRY(target, target_name(entry));
  TRY(user, wide_attribute("username", entry.account));
  // The secret may hold zeros: the blob has a length of its own.
  auto blob = win::to_wide(secret);
  if (!blob) return err("Attribute password is invalid: not UTF-8 encoded");
  std::size_t bytes = blob->size() * sizeof(wchar_t);
  if (bytes > kMaxBlobBytes)
    return err("Attribute 'password encoded as UTF-16' is longer than platform limit of " +
               std::to_string(kMaxBlobBytes) + " chars");

  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = target.data();
  credential.UserName = user.data();
  credential.Comment = const_cast<wchar_t*>(kComment);
  credential.CredentialBlobSize = static_cast<DWORD>(bytes);
  credential.CredentialBlob = bytes ? reinterpret_cast<BYTE*>(blob->data()) : nullptr;
  credential.Persist = CRED_PERSIST_ENTERPRISE;
  // Writing over an existing generic credential replaces it.
  if (!::CredWriteW(&credential, 0)) return to_error(::GetLastError());
  return {};
}

Result<void> CredentialManagerStore::remove(const SecretEntry& entry) {
  TRY(target, target_name(entry));
  if (!::CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0)) {
    DWORD code = ::GetLastError();
    if (code != ERROR_NOT_FOUND) return to_error(code);
  }
  return {};
}

}  // namespace tarvo::platform
