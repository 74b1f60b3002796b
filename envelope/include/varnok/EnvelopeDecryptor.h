#pragma once

#include <QByteArray>
#include <QString>

namespace varnok {

// Decrypts an envelope that came encrypted for the branch. The envelope core
// declares it; the crypto library binding implements it.
class EnvelopeDecryptor {
public:
    virtual ~EnvelopeDecryptor() = default;

    // Hands the enveloped bytes to the crypto library and, on success, puts
    // the decrypted bytes (possibly none) into `decrypted`. Returns the error
    // text, empty on success: the library's own description of its failure,
    // or a message of ours when the library cannot be called at all.
    virtual QString DevelopData(const QByteArray& enveloped, QByteArray& decrypted) = 0;
};

}  // namespace varnok
