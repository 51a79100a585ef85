/*
 * Keeps a self-signed P-256 certificate and its private key as two PEM files in a state directory,
 * and prints a certificate's SHA-256 fingerprint. EnsureCertificate accepts an existing pair,
 * refuses half a pair, and otherwise builds everything in memory before it writes the key and then
 * the certificate. OpenSSL objects and files are held in Owned pointers, so an early return
 * releases them.
 */
#include "signin/certificate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>

namespace tg::signin {

namespace {

// unique_ptr skips its deleter for null, so fclose is not called when an open failed.
struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
    void operator()(BIGNUM* p) const { BN_free(p); }
    void operator()(FILE* p) const { std::fclose(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, Free>;

// lstat does not follow links, so a dangling link counts as present.
bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// A new file of the given mode, never one that is there already (nor through a link).
Owned<FILE> CreateFile(const std::string& path, mode_t mode) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "w");
    // A failed fdopen leaves the descriptor with the caller; after success fclose closes it.
    if (!f) close(fd);
    return Owned<FILE>(f);
}

// The certificate is passed as both issuer and subject because it signs itself. X509_add_ext
// stores a copy, so ext still frees its own.
bool AddExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    Owned<X509_EXTENSION> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

}  // namespace

bool EnsureCertificate(const std::string& stateDir, CertificateFiles* files, bool* made, std::string* why) {
    files->Cert = stateDir + "/signin-cert.pem";
    files->Key = stateDir + "/signin-key.pem";
    *made = false;
    const bool haveCert = Exists(files->Cert), haveKey = Exists(files->Key);
    // An existing pair is taken by presence alone; neither file is opened here.
    if (haveCert && haveKey) return true;
    if (haveCert != haveKey) {
        *why = "only one of " + files->Cert + " and " + files->Key + " is there: remove it to have both made anew";
        return false;
    }
    Owned<EVP_PKEY> key(EVP_EC_gen("P-256"));
    Owned<X509> cert(X509_new());
    Owned<BIGNUM> serial(BN_new());
    // The chain stops at the first failure. Version value 2 means X.509 v3, which extensions
    // require; validity starts an hour back to tolerate clocks running behind.
    bool ok = key && cert && serial && BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
              BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())) &&
              X509_set_version(cert.get(), 2) == 1 && X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) &&
              X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 3600) &&
              X509_set_pubkey(cert.get(), key.get()) == 1;
    if (ok) {
        // This name belongs to the certificate and is edited in place. Signing comes last because
        // the signature covers every field and extension set before it.
        X509_NAME* name = X509_get_subject_name(cert.get());
        ok = X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                        reinterpret_cast<const unsigned char*>("tianjin-signin"), -1, -1, 0) == 1 &&
             X509_set_issuer_name(cert.get(), name) == 1 &&
             AddExtension(cert.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1") &&
             AddExtension(cert.get(), NID_basic_constraints, "critical,CA:FALSE") &&
             X509_sign(cert.get(), key.get(), EVP_sha256()) > 0;
    }
    if (!ok) {
        *why = "cannot make a certificate (OpenSSL failed)";
        return false;
    }
    // The key first, so that a certificate is never there without its key.
    Owned<FILE> keyFile = CreateFile(files->Key, 0600);
    // The flush brings out buffered write errors while the file can still be removed.
    if (!keyFile || PEM_write_PrivateKey(keyFile.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
        std::fflush(keyFile.get()) != 0) {
        *why = "cannot write " + files->Key;
        unlink(files->Key.c_str());
        return false;
    }
    keyFile.reset();
    Owned<FILE> certFile = CreateFile(files->Cert, 0644);
    if (!certFile || PEM_write_X509(certFile.get(), cert.get()) != 1 || std::fflush(certFile.get()) != 0) {
        *why = "cannot write " + files->Cert;
        unlink(files->Cert.c_str());
        // A key left alone would make the next call stop at the half-pair check.
        unlink(files->Key.c_str());
        return false;
    }
    *made = true;
    return true;
}

std::string CertificateFingerprint(const std::string& certFile, std::string* why) {
    Owned<FILE> f(std::fopen(certFile.c_str(), "re"));
    Owned<X509> cert(f ? PEM_read_X509(f.get(), nullptr, nullptr, nullptr) : nullptr);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (!cert || X509_digest(cert.get(), EVP_sha256(), md, &n) != 1) {
        *why = "cannot read a certificate from " + certFile;
        return "";
    }
    std::string out;
    // Room for a colon, two hex digits and the terminator; 32 digest bytes give 95 characters.
    char b[4];
    for (unsigned int i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, i ? ":%02X" : "%02X", md[i]);
        out += b;
    }
    return out;
}

}  // namespace tg::signin
