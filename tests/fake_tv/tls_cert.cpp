/*
 * Makes TLS identities for the fake television with OpenSSL: a fresh P-256 key, a certificate
 * built by new_certificate and extended by add_extension, and a SHA-256 signature. The three
 * makers differ in who signs and which extensions they add: a bare self-signed certificate, a
 * self-signed CA, or a server certificate signed by such a CA, which is read back from its PEM.
 * identity_of turns each result into PEM text plus a fingerprint, and every failure that check
 * sees throws std::runtime_error.
 */
#include "fake_tv/tls_cert.h"

#include <atomic>
#include <memory>
#include <stdexcept>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace easelry::fake_tv {

namespace {

// One deleter for each OpenSSL type held in a unique_ptr here; each overload calls that type's
// free.
struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
};

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("fake TV certificate: ") + what);
}

// Copies the memory BIO's whole content; the data stays owned by the BIO, so the copy is made
// before the BIO is freed.
std::string bio_text(BIO* bio) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(length));
}

std::unique_ptr<X509, Free> new_certificate(EVP_PKEY* key, const std::string& common_name) {
    std::unique_ptr<X509, Free> cert(X509_new());
    check(cert != nullptr, "certificate");
    // The version field is zero-based, so 2 makes an X.509 v3 certificate, which is the version
    // that carries extensions.
    X509_set_version(cert.get(), 2);
    // Shared by every certificate made in the process, so each one gets its own serial number,
    // starting at 1.
    static std::atomic<long> serial{1};
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
    // Valid from an hour in the past, so a clock slightly behind still accepts it, until a year
    // from now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600L * 24 * 365);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name.c_str()),
                               -1, -1, 0);
    return cert;
}

void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Passing the issuer and subject here lets "hash" compute the subject key identifier from the
    // certificate's key.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    check(ext != nullptr, "extension");
    // X509_add_ext stores its own copy, so the extension is freed here.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

std::unique_ptr<EVP_PKEY, Free> read_key(const std::string& pem) {
    std::unique_ptr<BIO, Free> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    // No password callback is given, so an encrypted key PEM fails to read and throws.
    std::unique_ptr<EVP_PKEY, Free> key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    check(key != nullptr, "read key");
    return key;
}

std::unique_ptr<X509, Free> read_certificate(const std::string& pem) {
    std::unique_ptr<BIO, Free> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    std::unique_ptr<X509, Free> cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    check(cert != nullptr, "read certificate");
    return cert;
}

TlsIdentity identity_of(X509* cert, EVP_PKEY* key) {
    TlsIdentity identity;
    std::unique_ptr<BIO, Free> cert_bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_X509(cert_bio.get(), cert) == 1, "write certificate");
    identity.certificate_pem = bio_text(cert_bio.get());
    std::unique_ptr<BIO, Free> key_bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_PrivateKey(key_bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "write key");
    identity.private_key_pem = bio_text(key_bio.get());

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The fingerprint is taken over the DER certificate. Each byte becomes two lowercase hex
    // digits (0xa5 gives "a5"), so the text is 64 characters with no separators.
    check(X509_digest(cert, EVP_sha256(), digest, &length) == 1, "digest");
    static constexpr char kHex[] = "0123456789abcdef";
    for (unsigned int i = 0; i < length; ++i) {
        identity.certificate_sha256.push_back(kHex[digest[i] >> 4]);
        identity.certificate_sha256.push_back(kHex[digest[i] & 0x0f]);
    }
    return identity;
}

}  // namespace

TlsIdentity make_self_signed_identity(const std::string& common_name) {
    std::unique_ptr<EVP_PKEY, Free> key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key");
    auto cert = new_certificate(key.get(), common_name);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get()));
    check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "sign");
    return identity_of(cert.get(), key.get());
}

TlsIdentity make_test_ca(const std::string& common_name) {
    std::unique_ptr<EVP_PKEY, Free> key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key");
    auto cert = new_certificate(key.get(), common_name);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get()));
    // A critical CA:TRUE together with keyCertSign lets this certificate sign the ones that
    // make_identity_signed_by makes.
    add_extension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(cert.get(), cert.get(), NID_subject_key_identifier, "hash");
    check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "sign");
    return identity_of(cert.get(), key.get());
}

TlsIdentity make_identity_signed_by(const TlsIdentity& ca, const std::string& host) {
    auto ca_cert = read_certificate(ca.certificate_pem);
    auto ca_key = read_key(ca.private_key_pem);
    std::unique_ptr<EVP_PKEY, Free> key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key");
    auto cert = new_certificate(key.get(), host);
    // The issuer name is copied from the CA, and the extensions below are built with the CA as
    // issuer.
    X509_set_issuer_name(cert.get(), X509_get_subject_name(ca_cert.get()));
    add_extension(cert.get(), ca_cert.get(), NID_basic_constraints, "CA:FALSE");
    add_extension(cert.get(), ca_cert.get(), NID_ext_key_usage, "serverAuth");
    // The host becomes a DNS subjectAltName, which is the name that hostname checks compare
    // against.
    add_extension(cert.get(), ca_cert.get(), NID_subject_alt_name, "DNS:" + host);
    check(X509_sign(cert.get(), ca_key.get(), EVP_sha256()) > 0, "sign");
    return identity_of(cert.get(), key.get());
}

std::string certificate_der(const std::string& certificate_pem) {
    auto cert = read_certificate(certificate_pem);
    unsigned char* der = nullptr;
    // With a null output pointer, i2d_X509 allocates the buffer itself, and OPENSSL_free releases
    // it after the copy.
    int length = i2d_X509(cert.get(), &der);
    check(length > 0, "DER");
    std::string out(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return out;
}

}  // namespace easelry::fake_tv
