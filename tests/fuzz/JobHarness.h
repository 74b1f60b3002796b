#pragma once

// Runs the three steps on one envelope, from its file into a fresh output
// folder, and checks that nothing appears outside that folder, that every
// list name read is one Windows and Linux both hold, and that unpacking the
// lists ahead changes nothing that is shown or written.

#include "varnok/EnvelopeSteps.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

namespace varnok::fuzz {

// Every list name of a table that was read must be one both Windows and
// Linux hold as written, and no two may land in one file; checked here in
// words of their own rather than through the core's rule.
class CheckingTable : public ListTableSink {
public:
    void SetRowCount(int) override {}
    void AddEntry(const ListEntry& entry) override
    {
        // An entry cut short by a conversion error carries no name.
        if (!entry.sumHundredths)
            return;
        const QString& name = entry.fileName;
        if (!HoldableEverywhere(name))
            std::abort();
        QString resolved = name;
        while (resolved.endsWith(QLatin1Char('.')) || resolved.endsWith(QLatin1Char(' ')))
            resolved.chop(1);
        if (!keys_.insert(resolved.toCaseFolded()).second)
            std::abort();
    }

private:
    static bool HoldableEverywhere(const QString& name)
    {
        if (name.isEmpty() || name.toUtf8().size() > 255 || name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
            return false;
        for (const uint c : name.toUcs4()) {
            if (c < 0x20 || (c >= 0x7F && c < 0xA0) || QStringView(u"<>:\"/\\|?*").contains(QChar(char16_t(c < 0x10000 ? c : 0))) ||
                c == 0x2028 || c == 0x2029 || c == 0x3164 || c == 0xFFA0 || c == 0x115F || c == 0x1160 || (c >= 0x200B && c <= 0x200F) ||
                (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
                return false;
        }
        QString stem = name.section(QLatin1Char('.'), 0, 0).toUpper();
        while (stem.endsWith(QLatin1Char(' ')))
            stem.chop(1);
        static const QStringList devices = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"), QStringLiteral("NUL"),
                                            QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
        if (devices.contains(stem))
            return false;
        if (stem.size() == 4 && (stem.startsWith(QStringLiteral("COM")) || stem.startsWith(QStringLiteral("LPT"))) &&
            ((stem.at(3) >= QLatin1Char('0') && stem.at(3) <= QLatin1Char('9')) || stem.at(3) == QChar(0xB9) || stem.at(3) == QChar(0xB2) || stem.at(3) == QChar(0xB3)))
            return false;
        return !std::all_of(name.begin(), name.end(), [](QChar c) { return c == QLatin1Char('.') || c.isSpace(); });
    }

    std::set<QString> keys_;
};

// What one run of the job showed and left: each step's message, with the
// output folder's path in it as "<out>", and every file written.
struct JobOutcome {
    QStringList messages;
    std::map<QString, QByteArray> files;
    bool operator==(const JobOutcome& other) const { return messages == other.messages && files == other.files; }
};

inline void CollectFiles(const QString& folder, const QString& prefix, std::map<QString, QByteArray>& files)
{
    const QDir dir(folder);
    for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (entry.isDir() && !entry.isSymLink()) {
            CollectFiles(entry.filePath(), prefix + entry.fileName() + QLatin1Char('/'), files);
            continue;
        }
        QFile file(entry.filePath());
        files[prefix + entry.fileName()] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
}

// The job into `output`, with the lists unpacked at step 4 or ahead, during
// step 3.
inline JobOutcome RunOnce(const QString& input, const QString& output, bool ahead)
{
    QDir(output).removeRecursively();
    QDir().mkdir(output);
    EnvelopeWorkspace workspace;
    UnpackLimits limits;
    limits.description = qint64(16) << 20;
    limits.list = qint64(8) << 20;
    limits.allLists = qint64(32) << 20;
    limits.inMemory = qint64(64) << 10;
    workspace.SetUnpackLimits(limits);
    if (ahead)
        workspace.UnpackListsAhead(output);
    EnvelopeHeader header;
    CheckingTable table;
    ExtractSummary summary;
    JobOutcome outcome;
    try {
        outcome.messages << workspace.OpenEnvelope(input, true, nullptr, header);
        if (outcome.messages.back().isEmpty())
            outcome.messages << workspace.LoadDescription(table);
        if (outcome.messages.back().isEmpty())
            outcome.messages << workspace.ExtractLists({output, true, input}, summary);
    } catch (const ConversionError&) {
        outcome.messages << QStringLiteral("ConversionError");
    }
    outcome.messages.replaceInStrings(output, QStringLiteral("<out>"));
    CollectFiles(output, {}, outcome.files);
    return outcome;
}

// Runs the job twice, with the lists unpacked at step 4 and ahead: both must
// show and write the same.
inline void RunJob(const QByteArray& envelope)
{
    // Output on a memory file system where there is one: the job makes its
    // files durable at the end, which costs nothing there.
    static QTemporaryDir root(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/varnok-fuzz-XXXXXX")
                                                                        : QDir::tempPath() + QStringLiteral("/varnok-fuzz-XXXXXX"));
    if (!root.isValid())
        std::abort();
    const QString input = root.filePath(QStringLiteral("env.xml"));
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly) || file.write(envelope) != envelope.size())
            std::abort();
    }
    const JobOutcome atStep4 = RunOnce(input, root.filePath(QStringLiteral("out")), false);
    const JobOutcome ahead = RunOnce(input, root.filePath(QStringLiteral("ahead")), true);
    if (!(atStep4 == ahead))
        std::abort();
    const QStringList beside = QDir(root.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    if (beside != QStringList({QStringLiteral("ahead"), QStringLiteral("env.xml"), QStringLiteral("out")}))
        std::abort();
}

}  // namespace varnok::fuzz
