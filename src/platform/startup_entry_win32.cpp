/*
 * Keeps the startup entry as a string value of a Run key in the current user's hive, using the
 * Windows registry API behind the RegistryKey interface so registry_values.cpp does the
 * formatting. RunKeyStore opens or creates the key and wraps it in Win32RegistryKey, which owns
 * the handle for the lifetime of the StartupValues built on it. Names are converted to UTF-16
 * before each call.
 */
#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <vector>

#include "common/utf8.h"
#include "data/platform/file_io.h"
#include "platform/registry_values.h"
#include "platform/startup_entry.h"

namespace easelry::platform {

namespace {

Error registry_error(LSTATUS code) {
    Error error = os_error(std::error_code(static_cast<int>(code), std::system_category()));
    // Only a missing key or value is marked NotFound, which sync_startup_entry relies on when it
    // deletes an absent entry.
    if (code == ERROR_FILE_NOT_FOUND) error.kind = ErrorKind::NotFound;
    return error;
}

std::wstring wide(std::string_view text) {
    std::u16string units = utf8_to_utf16(text);
    // wchar_t is 16 bits on Windows, so the units copy across one for one.
    return std::wstring(units.begin(), units.end());
}

// read_registry_value: a 2048-byte buffer first, grown to the size the system asks for.
Result<RegistryValue> read_registry_value(HKEY key, std::string_view name) {
    std::wstring wname = wide(name);
    std::vector<BYTE> buffer(2048);
    for (;;) {
        DWORD type = 0;
        DWORD size = static_cast<DWORD>(buffer.size());
        LSTATUS status = RegQueryValueExW(key, wname.c_str(), nullptr, &type, buffer.data(), &size);
        // On ERROR_MORE_DATA, size holds the needed byte count and the loop retries, which also
        // covers a value that grows again between calls.
        if (status == ERROR_MORE_DATA) {
            buffer.resize(size);
            continue;
        }
        if (status != ERROR_SUCCESS) return registry_error(status);
        // Type numbers of 12 and above are refused rather than passed on.
        if (type >= kRegTypeLimit) return registry_error(ERROR_BAD_FILE_TYPE);
        // Only the size bytes the system filled in are kept, not the whole buffer.
        return RegistryValue{type, std::string(reinterpret_cast<const char*>(buffer.data()), size)};
    }
}

// write_registry_string and its kin: the value's bytes as they are.
Status write_registry_value(HKEY key, std::string_view name, const RegistryValue& value) {
    LSTATUS status =
        RegSetValueExW(key, wide(name).c_str(), 0, value.type, reinterpret_cast<const BYTE*>(value.data.data()),
                       static_cast<DWORD>(value.data.size()));
    if (status != ERROR_SUCCESS) return registry_error(status);
    return success();
}

class Win32RegistryKey final : public RegistryKey {
public:
    explicit Win32RegistryKey(HKEY key) : key_(key) {}
    // The key owns its handle and closes it once; copying is deleted so two objects never close
    // the same handle.
    ~Win32RegistryKey() override { RegCloseKey(key_); }
    Win32RegistryKey(const Win32RegistryKey&) = delete;
    Win32RegistryKey& operator=(const Win32RegistryKey&) = delete;

    Result<RegistryValue> read_value(std::string_view name) override { return read_registry_value(key_, name); }

    Status write_value(std::string_view name, const RegistryValue& value) override {
        return write_registry_value(key_, name, value);
    }

    Status delete_value(std::string_view name) override {
        LSTATUS status = RegDeleteValueW(key_, wide(name).c_str());
        if (status != ERROR_SUCCESS) return registry_error(status);
        return success();
    }

private:
    HKEY key_;
};

class RunKeyStore final : public StartupEntryStore {
public:
    explicit RunKeyStore(std::string subkey) : subkey_(wide(subkey)) {}

    Result<std::unique_ptr<StartupValues>> open(bool create) override {
        HKEY key = nullptr;
        // Reading opens with KEY_READ and never creates the key, so a missing Run key reads as no
        // entry; only writing creates it.
        LSTATUS status = create ? RegCreateKeyExW(HKEY_CURRENT_USER, subkey_.c_str(), 0, nullptr,
                                                  REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr)
                                : RegOpenKeyExW(HKEY_CURRENT_USER, subkey_.c_str(), 0, KEY_READ, &key);
        if (status != ERROR_SUCCESS) return registry_error(status);
        return make_registry_startup_values(std::make_unique<Win32RegistryKey>(key));
    }

    Result<std::string> executable_path() override {
        auto path = data::executable_path();
        if (!path) return path.error();
        return path_text(*path);
    }

private:
    std::wstring subkey_;
};

}  // namespace

std::unique_ptr<StartupEntryStore> make_run_key_store(std::string subkey) {
    return std::make_unique<RunKeyStore>(std::move(subkey));
}

std::unique_ptr<StartupEntryStore> default_startup_entry_store() { return make_run_key_store(std::string(kRunKey)); }

}  // namespace easelry::platform

#endif
