#pragma once

// Runs the three steps on one envelope, from its file into a fresh output
// folder, and checks that nothing appears outside that folder.

#include "varnok/EnvelopeSteps.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <cstdlib>

namespace varnok::fuzz {

class CountingTable : public ListTableSink {
public:
    void SetRowCount(int) override {}
    void AddEntry(const ListEntry&) override {}
};

inline void RunJob(const QByteArray& envelope)
{
    // Output on a memory file system where there is one: the job makes its
    // files durable at the end, which costs nothing there.
    static QTemporaryDir root(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/varnok-fuzz-XXXXXX")
                                                                        : QDir::tempPath() + QStringLiteral("/varnok-fuzz-XXXXXX"));
    if (!root.isValid())
        std::abort();
    const QString input = root.filePath(QStringLiteral("env.xml"));
    const QString output = root.filePath(QStringLiteral("out"));
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly) || file.write(envelope) != envelope.size())
            std::abort();
    }
    QDir(output).removeRecursively();
    QDir(root.path()).mkdir(QStringLiteral("out"));

    EnvelopeWorkspace workspace;
    UnpackLimits limits;
    limits.description = qint64(16) << 20;
    limits.list = qint64(8) << 20;
    limits.allLists = qint64(32) << 20;
    limits.inMemory = qint64(64) << 10;
    workspace.SetUnpackLimits(limits);
    EnvelopeHeader header;
    CountingTable table;
    ExtractSummary summary;
    try {
        if (workspace.OpenEnvelope(input, true, nullptr, header).isEmpty() && workspace.LoadDescription(table).isEmpty())
            workspace.ExtractLists({output, true, input}, summary);
    } catch (const ConversionError&) {
    }
    const QStringList beside = QDir(root.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    if (beside != QStringList({QStringLiteral("env.xml"), QStringLiteral("out")}))
        std::abort();
}

}  // namespace varnok::fuzz
