// varnok-extract: opens a payment-list envelope and writes its list files.

#include "CryptoCheck.h"
#include "ExtractCommand.h"
#include "Interruption.h"
#include "Terminal.h"

#include <QCoreApplication>

#include <cstdio>

// Installs the interruption cleanup first, so that on POSIX any thread started later inherits the
// blocked signals, then keeps the console on UTF-8 until main returns. Progress shows only when
// stderr is a terminal. Parsing either ends the run with its exit code or leads to the crypto
// check, plain extraction or encrypted extraction.
int main(int argc, char* argv[])
{
    varnok::RemoveTemporaryFilesOnInterruption();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varnok-extract"));

    const varnok::Utf8Console utf8Console;
    QTextStream out(stdout);
    QTextStream err(stderr);
    varnok::Console console{out, err, varnok::IsTerminal(stderr)};

    varnok::ExtractOptions options;
    if (const std::optional<int> exitCode = varnok::ParseExtractArguments(QCoreApplication::arguments(), options, console))
        return *exitCode;
    if (options.checkCrypto)
        return varnok::RunCryptoCheck(console);
    return options.plain ? varnok::RunExtract(options, console) : varnok::RunEncryptedExtract(options, console);
}
