#include "data/platform/file_io.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwctype>
#include <optional>
#include <system_error>

#include <fmt/format.h>
#include <fmt/xchar.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "common/utf8.h"

namespace easelry::data {

namespace fs = std::filesystem;

namespace {
Error last_error(DWORD code = GetLastError()) {
    return os_error(std::error_code(static_cast<int>(code), std::system_category()));
}
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

Status write_all(HANDLE h, std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(h, data, chunk, &written, nullptr)) return last_error();
        if (written == 0) return Error("failed to write whole buffer", ErrorKind::Other);
        data += written;
        left -= written;
    }
    return success();
}

HANDLE handle_of(const FileHandle& file) { return reinterpret_cast<HANDLE>(file.native()); }

// Opened shared with every other reader, writer, rename and delete.
Result<FileHandle> open_shared(const fs::path& path, DWORD access, DWORD disposition) {
    HANDLE h = CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return last_error();
    return FileHandle(reinterpret_cast<std::intptr_t>(h));
}

}  // namespace

Status append_to_file(const fs::path& path, std::string_view bytes) {
    auto file = open_shared(path, FILE_APPEND_DATA, OPEN_ALWAYS);
    if (!file) return file.error();
    return write_all(handle_of(*file), bytes);
}

Result<bool> write_new_file_at_once(const fs::path&, std::string_view, Flush) { return false; }

Result<OpenFolder> OpenFolder::open(const fs::path& dir) {
    // A folder opens only with backup semantics; no access is asked for.
    HANDLE h = CreateFileW(dir.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return last_error();
    return OpenFolder(FileHandle(reinterpret_cast<std::intptr_t>(h)));
}

// NTFS journals its names itself, and every file here is written flushed.
Status OpenFolder::flush_names() { return success(); }
Status OpenFolder::flush_file_system() { return success(); }

Status replace_file(const fs::path& from, const fs::path& to) {
    // The replace flag is documented for files only; a folder (a collection's rename)
    // moves without it.
    DWORD attributes = GetFileAttributesW(from.c_str());
    DWORD flags = MOVEFILE_WRITE_THROUGH;
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        flags |= MOVEFILE_REPLACE_EXISTING;
    if (!MoveFileExW(from.c_str(), to.c_str(), flags)) return last_error();
    return success();
}

Status remove_file(const fs::path& path) {
    // Renamed to a name of its own first: an open handle elsewhere then keeps only that
    // name busy until it closes.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 8; ++attempt) {
        fs::path aside = path;
        aside += fmt::format(L".deleting-{}-{}", GetCurrentProcessId(), counter.fetch_add(1));
        if (MoveFileExW(path.c_str(), aside.c_str(), 0)) {
            if (DeleteFileW(aside.c_str())) return success();
            Error e = last_error();
            MoveFileExW(aside.c_str(), path.c_str(), 0);
            return e;
        }
        DWORD err = GetLastError();
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return last_error(err);
        if (err != ERROR_ALREADY_EXISTS && err != ERROR_FILE_EXISTS) break;
    }
    if (!DeleteFileW(path.c_str())) return last_error();
    return success();
}

Status FileHandle::close() {
    if (native_ == kNone) return success();
    if (!CloseHandle(reinterpret_cast<HANDLE>(std::exchange(native_, kNone)))) return last_error();
    return success();
}

Result<ReadOnlyFile> ReadOnlyFile::open(const fs::path& path) {
    auto handle = open_shared(path, GENERIC_READ, OPEN_EXISTING);
    if (!handle) return handle.error();
    return ReadOnlyFile(std::move(*handle));
}

Result<std::size_t> ReadOnlyFile::read(char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(handle_of(handle_), buffer + done, chunk, &got, nullptr)) return last_error();
        if (got == 0) break;
        done += got;
    }
    return done;
}

Result<std::uint64_t> ReadOnlyFile::size() const {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle_of(handle_), &size)) return last_error();
    return static_cast<std::uint64_t>(size.QuadPart);
}

Result<NewFile> NewFile::create(const fs::path& path) {
    auto handle = open_shared(path, GENERIC_WRITE, CREATE_ALWAYS);
    if (!handle) return handle.error();
    return NewFile(std::move(*handle));
}

Result<NewFile> NewFile::create_new(const fs::path& path) {
    auto handle = open_shared(path, GENERIC_WRITE, CREATE_NEW);
    if (!handle) return handle.error();
    return NewFile(std::move(*handle));
}

Status NewFile::write(std::string_view bytes) { return write_all(handle_of(handle_), bytes); }

Status NewFile::finish() {
    if (!FlushFileBuffers(handle_of(handle_))) return last_error();  // closed with the object
    return handle_.close();
}

bool metadata_readable(const fs::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    return GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) != 0;
}

Result<fs::path> executable_path() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return last_error();
        if (n < buffer.size()) {
            buffer.resize(n);
            return fs::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::optional<std::string> environment_variable(const char* name) {
    std::wstring wname(name, name + std::strlen(name));
    std::wstring value(256, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        DWORD n = GetEnvironmentVariableW(wname.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (n == 0) {
            // Zero is both "not set" and "set to the empty text".
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        if (n < value.size()) {
            value.resize(n);
            return path_text(fs::path(value));
        }
        value.resize(n);  // n is the size needed, terminator included
    }
}

unsigned long process_id() { return GetCurrentProcessId(); }

std::string path_identity(const fs::path& path) {
    std::error_code ec;
    fs::path abs = fs::absolute(path, ec);
    std::wstring wide = (ec ? path : abs).lexically_normal().wstring();
    for (auto& c : wide) c = static_cast<wchar_t>(std::towlower(c));
    return path_text(fs::path(wide));
}

namespace {
// Whether a folder entry with these attributes and reparse tag is a link. Only tags that
// stand for another path count: a cloud file's placeholder is a reparse point too.
bool is_link_entry(const WIN32_FIND_DATAW& found) {
    return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(found.dwReserved0);
}
}  // namespace

bool is_link(const fs::path& path) {
    // The standard library here takes no reparse point for a link: the folder's own
    // entry tells.
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW(path.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return is_link_entry(found);
}

Status list_folder(const fs::path& dir, const std::function<bool(const fs::path::string_type&)>& wanted_file,
                   std::vector<FolderEntry>& entries) {
    // The folder's own entries carry the attributes and reparse tags: a junction or a
    // link is known without opening it.
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW((dir / L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) return last_error();
    do {
        fs::path::string_type name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const bool link = is_link_entry(found);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (link) {
                // A link that leads to no folder is left out, as a broken one is.
                auto target = read_file_metadata(dir / name);
                if (!target || !target->is_directory) continue;
            }
            entries.push_back(
                FolderEntry{std::move(name), link ? FolderEntry::Kind::LinkedFolder : FolderEntry::Kind::Folder, {}});
        } else if (wanted_file(name)) {
            // Read through a handle, links followed: the folder's own copy of size and time
            // can lag behind a file still being written. A broken link reads nothing.
            auto metadata = read_file_metadata(dir / name);
            if (!metadata || metadata->is_directory) continue;
            entries.push_back(FolderEntry{std::move(name),
                                          link ? FolderEntry::Kind::LinkedFile : FolderEntry::Kind::File, *metadata});
        }
    } while (FindNextFileW(search, &found));
    const DWORD code = GetLastError();
    FindClose(search);
    if (code != ERROR_NO_MORE_FILES) return last_error(code);
    return success();
}

void for_each_file_name(const fs::path& dir, const std::function<void(std::string_view)>& visit) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        bool directory = it->is_directory(type_ec);  // links followed
        if (!type_ec && !directory) visit(path_text(it->path().filename()));
    }
}

}  // namespace easelry::data
