// The build without OpenSSL: a key "read" is a readable key file, whatever
// the password; decryption is only what the control file supplies.

#include "StandIn.h"

namespace standin {

class HeldKey {};

Code KeyBackend::Read(const std::string& keyFile, const std::string&, HeldKey*& key,
                      std::string& ownerName)
{
    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(keyFile, bytes) || bytes.empty())
        return kKeyFileUnreadable;
    ownerName.clear();
    key = new HeldKey;
    return kOk;
}

void KeyBackend::Release(HeldKey*& key)
{
    delete key;
    key = nullptr;
}

Code KeyBackend::Decrypt(const HeldKey&, const unsigned char*, std::uint32_t,
                         std::vector<unsigned char>&)
{
    return kNotSupported;
}

}  // namespace standin
