/*
 * Builds, once per process, a self-signed P-256 key and certificate for the fake television and
 * returns both as PEM text.
 */
#include "fake_tv/d2d_cert.h"

#include <memory>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace easelry::fake_tv {

namespace {

std::string bio_text(BIO* bio) {
    char* data = nullptr;
    // The pointer refers into the BIO's own buffer, so the text is copied out before the caller
    // frees the BIO.
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

D2dCert make_cert() {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    if (!key) throw std::runtime_error("fake TV: could not make a key");
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    // The version field counts from zero, so 2 makes an X.509 v3 certificate.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // Validity starts an hour back so a client whose clock runs slightly behind still sees the
    // certificate as valid; it ends a year ahead.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600L * 24 * 365);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("fake-tv"), -1, -1, 0);
    // Issuer equal to subject, signed with the certificate's own key, is what makes it
    // self-signed.
    X509_set_issuer_name(cert.get(), name);
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) throw std::runtime_error("fake TV: could not sign");

    std::unique_ptr<BIO, decltype(&BIO_free)> cert_bio(BIO_new(BIO_s_mem()), BIO_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> key_bio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_X509(cert_bio.get(), cert.get());
    // The null cipher arguments write the private key unencrypted, so it loads without a
    // passphrase.
    PEM_write_bio_PrivateKey(key_bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    return D2dCert{bio_text(cert_bio.get()), bio_text(key_bio.get())};
}

}  // namespace

const D2dCert& d2d_cert() {
    // The static is initialised once, even with concurrent first calls; if make_cert throws, the
    // next call tries again.
    static const D2dCert cert = make_cert();
    return cert;
}

}  // namespace easelry::fake_tv
