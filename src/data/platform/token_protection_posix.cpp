/*
 * Protects a token on POSIX with AES-256-GCM under a random per-user key kept in a file. protect
 * loads or creates the key, encrypts under a fresh random nonce and stores prefix plus Base64 of
 * nonce, ciphertext and tag; unprotect reverses this, and the tag check makes any altered blob or
 * wrong key fail. The key folder comes from XDG_CONFIG_HOME, then HOME, then a relative folder.
 */
#include "data/token_protection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "common/base64.h"
#include "data/platform/file_io.h"

namespace easelry::data {

namespace fs = std::filesystem;

namespace {

// The key length AES-256 needs; a key file of any other size is not used.
constexpr std::size_t kKeyBytes = 32;
// Twelve bytes is the nonce length GCM takes without extra hashing.
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;

// Each call reads the key file again; the only state kept is the folder.
class KeyFileProtector final : public TokenProtector {
public:
    explicit KeyFileProtector(fs::path dir) : dir_(std::move(dir)) {}

    Result<std::string> protect(std::string_view plain) const override {
        // Passing true makes a key when none is usable, so the first protect sets up the key file.
        auto key = load_key(true);
        if (!key) return key.error();
        unsigned char nonce[kNonceBytes];
        if (RAND_bytes(nonce, sizeof nonce) != 1) return Error("No random bytes for the token nonce");
        // GCM adds no padding, so the ciphertext is exactly as long as the plain text.
        std::string cipher(plain.size(), '\0');
        unsigned char tag[kTagBytes];
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int len = 0;
        // The chain stops at the first failing step; the context is freed below whether or not it
        // was made.
        bool ok = ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                  EVP_EncryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key->data()),
                                     nonce) == 1 &&
                  EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(cipher.data()), &len,
                                    reinterpret_cast<const unsigned char*>(plain.data()),
                                    static_cast<int>(plain.size())) == 1 &&
                  EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(cipher.data()) + len, &len) == 1 &&
                  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagBytes, tag) == 1;
        EVP_CIPHER_CTX_free(ctx);
        if (!ok) return Error("Protecting the token failed");
        // Stored layout: 12 nonce bytes, the ciphertext, then the 16 tag bytes.
        std::string blob(reinterpret_cast<const char*>(nonce), kNonceBytes);
        blob += cipher;
        blob.append(reinterpret_cast<const char*>(tag), kTagBytes);
        return std::string(kKeyFilePrefix) + base64_encode(blob);
    }

    Result<std::string> unprotect(std::string_view stored) const override {
        if (!stored.starts_with(kKeyFilePrefix)) return Error("The token is not in the protected form");
        auto blob = base64_decode(stored.substr(kKeyFilePrefix.size()));
        // 28 bytes is the least a blob can hold, which is what an empty token encrypts to.
        if (!blob || blob->size() < kNonceBytes + kTagBytes) return Error("The protected token is damaged");
        // No key is made here: a new key could never open a token protected under an earlier one.
        auto key = load_key(false);
        if (!key) return key.error();
        const auto* bytes = reinterpret_cast<const unsigned char*>(blob->data());
        std::size_t cipher_len = blob->size() - kNonceBytes - kTagBytes;
        std::string plain(cipher_len, '\0');
        unsigned char tag[kTagBytes];
        // The tag is the last 16 bytes of the blob; the nonce, its first 12, is passed to the init
        // call directly.
        std::copy(bytes + kNonceBytes + cipher_len, bytes + blob->size(), tag);
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int len = 0;
        // The tag must be set before the final call, which is where GCM checks it; a mismatch
        // there fails the whole unprotect.
        bool ok = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                  EVP_DecryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key->data()),
                                     bytes) == 1 &&
                  EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &len, bytes + kNonceBytes,
                                    static_cast<int>(cipher_len)) == 1 &&
                  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagBytes, tag) == 1 &&
                  EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()) + len, &len) == 1;
        EVP_CIPHER_CTX_free(ctx);
        if (!ok) return Error("The token cannot be unprotected for this user");
        return plain;
    }

private:
    Result<std::string> load_key(bool create) const {
        fs::path file = dir_ / "token.key";
        auto existing = read_whole_file(file);
        // A missing, unreadable or wrongly sized file all fall through to making a new key.
        if (existing && existing->size() == kKeyBytes) return *existing;
        if (!create) return Error("The token key of this user is missing");
        std::error_code ec;
        fs::create_directories(dir_, ec);
        if (ec) return os_error(ec).with_context("Creating the token key folder");
        ::chmod(dir_.c_str(), 0700);
        unsigned char key[kKeyBytes];
        if (RAND_bytes(key, sizeof key) != 1) return Error("No random bytes for the token key");
        // A new key only replaces a missing or malformed one; written 0600 from the start.
        fs::path tmp = dir_ / "token.key.tmp";
        // The key goes to a side file first; O_TRUNC empties any side file left from an earlier
        // try.
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return os_error_from_errno(errno).with_context("Creating the token key");
        // A single write call must take all 32 bytes, and fsync must succeed, before the key is
        // put in place.
        bool written = ::write(fd, key, sizeof key) == static_cast<ssize_t>(sizeof key) && ::fsync(fd) == 0;
        ::close(fd);
        if (!written) return Error("Writing the token key failed");
        // rename replaces token.key in one step, so a reader sees either the whole old file or the
        // whole new key.
        if (::rename(tmp.c_str(), file.c_str()) != 0)
            return os_error_from_errno(errno).with_context("Storing the token key");
        return std::string(reinterpret_cast<const char*>(key), kKeyBytes);
    }

    fs::path dir_;
};

}  // namespace

fs::path default_key_dir() {
    // An empty variable counts as unset, so the next choice is tried.
    if (auto xdg = environment_variable("XDG_CONFIG_HOME"); xdg && !xdg->empty()) return fs::path(*xdg) / "easelry";
    if (auto home = environment_variable("HOME"); home && !home->empty())
        return fs::path(*home) / ".config" / "easelry";
    // With neither variable set, the folder is relative to the current working folder.
    return fs::path(".easelry");
}

std::unique_ptr<TokenProtector> make_key_file_protector(const fs::path& key_dir) {
    return std::make_unique<KeyFileProtector>(key_dir);
}

const TokenProtector& default_token_protector() {
    // Built on first call, so the key folder is fixed by the environment at that moment.
    static KeyFileProtector protector(default_key_dir());
    return protector;
}

}  // namespace easelry::data
