#pragma once

// The work of varnok-extract, kept out of main() so that it can be driven
// with any streams.

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <optional>

namespace varnok {

class EnvelopeDecryptor;

enum ExitCode {
    kExitSuccess = 0,
    kExitFailure = 1,
    kExitUsage = 2
};

struct ExtractOptions {
    QString envelopePath;
    QString outDirectory;
    bool saveSignatures = false;  // the "data" sub-folder option
    bool json = false;
    bool plain = true;         // the envelope is not encrypted
    bool checkCrypto = false;  // only check the crypto library; no envelope
};

struct Console {
    QTextStream& out;
    QTextStream& err;
    bool showProgress = false;  // stderr is a terminal
};

// Reads the command line (the program name first) into `options` and makes a
// missing output folder (one level). Returns nothing when the work is to run;
// otherwise the exit code, after printing the help (--help) or the version
// (--version), both kExitSuccess, or the usage error (kExitUsage).
std::optional<int> ParseExtractArguments(const QStringList& arguments, ExtractOptions& options, Console& console);

// Opens, loads and extracts the envelope as the wizard's steps 2 to 4 do and
// prints what the window would show. A failure prints the step's message on
// stderr after the program's name and gives kExitFailure. `decryptor` serves encrypted envelopes.
int RunExtract(const ExtractOptions& options, Console& console, EnvelopeDecryptor* decryptor = nullptr);

// The same for an encrypted envelope, as the window does it: initialises the
// crypto library from "iit64", lets it read the private key through its own
// prompts, decrypts and extracts, then releases the key and the library.
int RunEncryptedExtract(const ExtractOptions& options, Console& console);

}  // namespace varnok
