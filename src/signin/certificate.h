#pragma once
// The service's TLS certificate: the one given (--cert, --key), or one made on the first start
// in the state folder (self-signed, an EC P-256 key in a file of mode 0600) and taken again on
// every later start. Clients that cannot check it against an authority check its SHA-256
// fingerprint, which the service prints.

#include <string>

namespace tg::signin {

struct CertificateFiles {
    std::string Cert;  // PEM
    std::string Key;   // PEM
};

// The files in stateDir ("signin-cert.pem", "signin-key.pem"), made when neither is there.
// *made tells whether they were made now. False with the reason when they cannot be made or
// only one of the two is there.
bool EnsureCertificate(const std::string& stateDir, CertificateFiles* files, bool* made, std::string* why);

// "AB:CD:..." (32 bytes in uppercase hex, colon-separated, as `openssl x509 -fingerprint
// -sha256` writes it) of the certificate in the PEM file; empty with the reason when it cannot
// be read.
std::string CertificateFingerprint(const std::string& certFile, std::string* why);

}  // namespace tg::signin
