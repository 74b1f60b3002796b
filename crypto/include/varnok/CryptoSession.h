#pragma once

#include <varnok/EnvelopeDecryptor.h>

#include <QString>

#include <memory>

namespace varnok {

// What a press of the key button did.
enum class KeyButtonOutcome {
    Discarded,  // the library held a key; it was released
    Read,       // a key was read
    NotRead,    // the library's dialog was cancelled or the key could not be read
};

// The window's crypto state and the routines that drive the crypto library:
// loading and initialising it on demand, reading and discarding the private
// key, its settings dialog, decrypting envelopes and the release at close.
// Every call goes through the library's table of entry points and none is made
// while no table is held.
class CryptoSession : public EnvelopeDecryptor {
public:
    CryptoSession();
    ~CryptoSession() override;
    CryptoSession(const CryptoSession&) = delete;
    CryptoSession& operator=(const CryptoSession&) = delete;

    bool CryptoLoaded() const;
    bool CryptoInitialized() const;
    bool PrivateKeyRead() const;

    // Loads the library from "iit64" when not yet loaded, initialises and
    // configures it. Returns the error text, empty on success; succeeds at
    // most once per run and returns empty at once afterwards.
    QString InitCrypto();

    // After the library file could not be loaded: the full paths tried and
    // why each failed, one per line; empty otherwise.
    QString LoadFailureDetail() const;
    // While the library is loaded: the full path of its file; empty otherwise.
    QString LoadedLibraryPath() const;

    // The key button: asks the library whether it holds a key; if so, releases
    // it, else lets the library read one through its own dialogs.
    KeyButtonOutcome PressReadKey();

    // Opens the library's own settings dialog. Does nothing when the library
    // is not initialised.
    void ShowLibrarySettings();

    // The release at window close: a held key is released, then the library is
    // unloaded if it was loaded. Idempotent.
    void ReleaseAtClose();

    QString DevelopData(const QByteArray& enveloped, QByteArray& decrypted) override;

private:
    bool ReadKey();
    void DiscardKey();

    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace varnok
