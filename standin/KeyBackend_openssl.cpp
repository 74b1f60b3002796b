// The key and the decryption through OpenSSL: a password-protected PKCS#12
// file, CMS EnvelopedData in DER.

#include "StandIn.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <memory>
#include <utility>

namespace standin {

namespace {

// Deleters that let each OpenSSL object be freed by its own free function when its unique_ptr
// goes, on every early return.
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct Pkcs12Free {
    void operator()(PKCS12* p12) const { PKCS12_free(p12); }
};
struct CmsFree {
    void operator()(CMS_ContentInfo* cms) const { CMS_ContentInfo_free(cms); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct X509Free {
    void operator()(X509* certificate) const { X509_free(certificate); }
};

using PrivateKeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using CertificatePtr = std::unique_ptr<X509, X509Free>;

}  // namespace

// Owns the parsed private key and its certificate; Read creates it on the heap and Release deletes
// it, so both OpenSSL objects are freed together.
class HeldKey {
public:
    HeldKey(PrivateKeyPtr key, CertificatePtr certificate)
        : key_(std::move(key)), certificate_(std::move(certificate)) {}

    EVP_PKEY* Key() const { return key_.get(); }
    X509* Certificate() const { return certificate_.get(); }

private:
    PrivateKeyPtr key_;
    CertificatePtr certificate_;
};

namespace {

std::string CommonName(X509* certificate)
{
    if (certificate == nullptr)
        return {};
    // The buffer starts zeroed so a subject without a common name yields an empty string; a longer
    // name is cut to fit the 256 bytes with its terminator.
    char name[256] = {};
    X509_NAME_get_text_by_NID(X509_get_subject_name(certificate), NID_commonName, name,
                              sizeof name);
    return name;
}

// OpenSSL is to leave no exit handler in the process: where it is linked into
// this library (Windows), the library is unloaded long before the process
// ends. Called before any other use of OpenSSL.
void InitialiseOpenssl()
{
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

}  // namespace

Code KeyBackend::Read(const std::string& keyFile, const std::string& password, HeldKey*& key,
                      std::string& ownerName)
{
    InitialiseOpenssl();
    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(keyFile, bytes) || bytes.empty())
        return kKeyFileUnreadable;
    // d2i_PKCS12 advances the pointer it is handed, so a separate cursor is passed in place of
    // bytes.data() itself.
    const unsigned char* cursor = bytes.data();
    std::unique_ptr<PKCS12, Pkcs12Free> p12(
        d2i_PKCS12(nullptr, &cursor, static_cast<long>(bytes.size())));
    if (!p12) {
        // Clearing the error queue keeps this failure from showing up in a later OpenSSL call on
        // the same thread.
        ERR_clear_error();
        return kKeyNotOpened;
    }
    EVP_PKEY* parsedKey = nullptr;
    X509* parsedCertificate = nullptr;
    const int parsed =
        PKCS12_parse(p12.get(), password.c_str(), &parsedKey, &parsedCertificate, nullptr);
    // Both results are owned at once, before the check, so whatever PKCS12_parse did set is freed
    // on the failure path too.
    PrivateKeyPtr privateKey(parsedKey);
    CertificatePtr certificate(parsedCertificate);
    // A wrong password and a file without a private key both give kKeyNotOpened.
    if (parsed != 1 || !privateKey) {
        ERR_clear_error();
        return kKeyNotOpened;
    }
    ownerName = CommonName(certificate.get());
    key = new HeldKey(std::move(privateKey), std::move(certificate));
    return kOk;
}

void KeyBackend::Release(HeldKey*& key)
{
    delete key;
    key = nullptr;
}

Code KeyBackend::Decrypt(const HeldKey& key, const unsigned char* enveloped,
                         std::uint32_t length, std::vector<unsigned char>& plain)
{
    InitialiseOpenssl();
    if (length == 0)
        return kNotEnvelopedData;
    std::unique_ptr<BIO, BioFree> in(BIO_new_mem_buf(enveloped, static_cast<int>(length)));
    if (!in || length > 0x7FFFFFFFu)
        return kOutOfMemory;
    std::unique_ptr<CMS_ContentInfo, CmsFree> cms(d2i_CMS_bio(in.get(), nullptr));
    // Only enveloped-data is accepted; well-formed CMS of another type gets the same code as bytes
    // that do not parse.
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_enveloped) {
        ERR_clear_error();
        return kNotEnvelopedData;
    }
    std::unique_ptr<BIO, BioFree> out(BIO_new(BIO_s_mem()));
    if (!out)
        return kOutOfMemory;
    // The certificate lets CMS_decrypt pick this key's recipient entry; CMS_BINARY keeps the
    // content bytes unchanged instead of converting line ends.
    if (CMS_decrypt(cms.get(), key.Key(), key.Certificate(), nullptr, out.get(), CMS_BINARY) !=
        1) {
        ERR_clear_error();
        return kCannotDecrypt;
    }
    char* data = nullptr;
    const long size = BIO_get_mem_data(out.get(), &data);
    // The memory BIO keeps ownership of data, so its bytes are copied into plain before out frees
    // them.
    plain.assign(data, data + (size > 0 ? size : 0));
    return kOk;
}

}  // namespace standin
