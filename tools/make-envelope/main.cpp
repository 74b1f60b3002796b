// make-envelope: builds a plain payment-list envelope from a folder of list files.

#include "ListFolder.h"

#include <varnok/EnvelopeBuilder.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

namespace {

// Pairs a command-line option with the EnvelopeModel field it fills, through a pointer to member.
// One table therefore both registers the options and copies their values into the model.
struct HeaderOption {
    const char* name;
    QString varnok::EnvelopeModel::*value;
    const char* description;
};

const HeaderOption kHeaderOptions[] = {
    {"id", &varnok::EnvelopeModel::id, "Envelope identifier in the exchange system."},
    {"okvy_code", &varnok::EnvelopeModel::okvy_code, "Code of the sending body."},
    {"okvy_name", &varnok::EnvelopeModel::okvy_name, "Name of the sending body."},
    {"date_cr", &varnok::EnvelopeModel::date_cr, "Creation date, DDMMYYYY."},
    {"MFO_filia", &varnok::EnvelopeModel::MFO_filia, "MFO code of the bank branch."},
    {"filia_num", &varnok::EnvelopeModel::filia_num, "Number of the bank branch."},
    {"filia_name", &varnok::EnvelopeModel::filia_name, "Name of the bank branch."},
    {"full_sum", &varnok::EnvelopeModel::full_sum, "Total sum (default: the lists' sums added up)."},
    {"full_lines", &varnok::EnvelopeModel::full_lines, "Recipient count (default: the lists' counts added up)."},
};

// Prints to stderr with the program's prefix and returns exit status 1, which main returns
// directly.
int Fail(const QString& message)
{
    std::fprintf(stderr, "make-envelope: %s\n", qUtf8Printable(message));
    return 1;
}

// Reads each signature file whole, as raw bytes. The first unreadable file stops the loop with its
// reason, and the signatures read before it stay in the list.
QString ReadSignatures(const QStringList& paths, QList<QByteArray>& signatures)
{
    for (const QString& path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return path + QStringLiteral(": ") + file.errorString();
        signatures.append(file.readAll());
    }
    return {};
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("make-envelope"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VARNOK_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Builds a plain payment-list envelope: the header from the options, one list per file of LISTDIR "
        "(packed with gzip and base64), and the given signatures."));
    parser.addHelpOption();
    parser.addVersionOption();
    // Each header option takes a value, and the loop further down reads them back under the same
    // names.
    for (const HeaderOption& option : kHeaderOptions)
        parser.addOption({QString::fromLatin1(option.name), QString::fromLatin1(option.description),
                          QStringLiteral("text")});
    const QCommandLineOption manifestOption(
        QStringLiteral("manifest"),
        QStringLiteral("Lines \"file_name;branch_num;branch_sum;branch_lines;date_pay\" naming the lists in "
                       "order. Without it every file of LISTDIR is a list, in name order, with sum 0."),
        QStringLiteral("file"));
    const QCommandLineOption signatureOption(QStringLiteral("signature"),
                                             QStringLiteral("A signature file for \"ecp_list\" (repeatable)."),
                                             QStringLiteral("file"));
    const QCommandLineOption encodingOption(QStringLiteral("encoding"),
                                            QStringLiteral("Document encoding: UTF-8 or windows-1251."),
                                            QStringLiteral("name"), QStringLiteral("UTF-8"));
    const QCommandLineOption lineLengthOption(QStringLiteral("line-length"),
                                              QStringLiteral("Base64 line length; 0 for one line."),
                                              QStringLiteral("n"), QStringLiteral("76"));
    parser.addOptions({manifestOption, signatureOption, encodingOption, lineLengthOption});
    parser.addPositionalArgument(QStringLiteral("LISTDIR"), QStringLiteral("Folder holding the list files."));
    parser.addPositionalArgument(QStringLiteral("OUTPUT"), QStringLiteral("The envelope file to write."));
    // process handles help, version and parse errors by printing and ending the program itself, so
    // the code below runs only after a successful parse.
    parser.process(app);

    const QStringList positional = parser.positionalArguments();
    // Exit status 2 marks wrong usage, separate from the 1 that Fail returns.
    if (positional.size() != 2) {
        std::fputs(qUtf8Printable(parser.helpText()), stderr);
        return 2;
    }

    varnok::EnvelopeModel model;
    // Header options that were not given leave their field as an empty text.
    for (const HeaderOption& option : kHeaderOptions)
        model.*option.value = parser.value(QString::fromLatin1(option.name));
    // The encoding name is passed on as typed; it is not checked here.
    model.encoding = parser.value(encodingOption).toLatin1();
    bool lineLengthOk = false;
    // toInt fails on non-numeric text and negative lengths are refused, so 0 (one line) is the
    // smallest accepted value.
    model.base64LineLength = parser.value(lineLengthOption).toInt(&lineLengthOk);
    if (!lineLengthOk || model.base64LineLength < 0)
        return Fail(QStringLiteral("--line-length takes a whole number, 0 or more"));

    // The header must already be filled, because date_cr becomes the date_pay of every list when
    // no manifest is given.
    if (QString error = varnok::ReadListFolder(positional[0], parser.value(manifestOption), model.date_cr, model.lists);
        !error.isEmpty())
        return Fail(error);
    if (QString error = ReadSignatures(parser.values(signatureOption), model.signatures); !error.isEmpty())
        return Fail(error);
    // Totals are added up only after the lists are read. An explicit --full_sum or --full_lines is
    // written unchanged, even if it disagrees with the lists.
    if (!parser.isSet(QStringLiteral("full_sum")))
        model.full_sum = varnok::TotalSumText(model.lists);
    if (!parser.isSet(QStringLiteral("full_lines")))
        model.full_lines = varnok::TotalLinesText(model.lists);

    QByteArray envelope;
    // Errors from BuildEnvelope arrive as std::exception and are reported through Fail with their
    // own text.
    try {
        envelope = varnok::BuildEnvelope(model);
    } catch (const std::exception& e) {
        return Fail(QString::fromUtf8(e.what()));
    }

    // QSaveFile writes to a temporary file and replaces OUTPUT only on commit, so a failed run
    // leaves an existing file as it was. A short write also counts as failure.
    QSaveFile output(positional[1]);
    if (!output.open(QIODevice::WriteOnly) || output.write(envelope) != envelope.size() || !output.commit())
        return Fail(positional[1] + QStringLiteral(": ") + output.errorString());
    return 0;
}
